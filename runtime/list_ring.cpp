/*
 * Keeps a ring that is known only by its head pointer, with no tail pointer or stored count.
 * Adding and removing therefore walk to the last node first, because its link must be changed
 * whenever the head changes. Walks end on meeting the head again, never on null, so every node
 * must stay linked into the ring. Callers must keep the returned head, as the old one may no
 * longer be first or may be freed.
 */
#include "runtime/list_ring.h"

namespace {

CListNode* lastNode(CListNode* list) {
    CListNode* n = list;
    while (n->next != list) n = n->next;
    return n;
}

CListNode* singleton(void* element) {
    CListNode* node = new CListNode{element, nullptr};
    node->next = node;
    return node;
}

CListNode* insertSorted(CListNode* list, void* element, CListCompare cmp, bool refuseEqual) {
    if (!list) return singleton(element);
    // Starting prev at the last node lets an insertion before the head close the ring without a
    // special case.
    CListNode* prev = lastNode(list);
    CListNode* at = list;
    do {
        int order = cmp(element, at->element);
        // In a ring 10, 20, 30 with a numeric compare, a new 20 gives 1 against 10 and 0 against
        // 20, so it lands before the old 20, or is refused when refuseEqual is set.
        if (order < 1) {
            if (refuseEqual && order == 0) return list;
            prev->next = new CListNode{element, at};
            return at == list ? prev->next : list;
        }
        prev = at;
        at = at->next;
    } while (at != list);
    prev->next = new CListNode{element, list};
    return list;
}

}  // namespace

CListNode* clist_append(CListNode* list, void* element) {
    if (!list) return singleton(element);
    CListNode* last = lastNode(list);
    last->next = new CListNode{element, list};
    return list;
}

CListNode* clist_prepend(CListNode* list, void* element) {
    if (!list) return singleton(element);
    CListNode* last = lastNode(list);
    last->next = new CListNode{element, list};
    // Same link as in clist_append; only the returned head makes the new node first instead of
    // last.
    return last->next;
}

CListNode* clist_insertSorted(CListNode* list, void* element, CListCompare cmp) {
    return insertSorted(list, element, cmp, false);
}

CListNode* clist_insertSortedUnique(CListNode* list, void* element, CListCompare cmp) {
    return insertSorted(list, element, cmp, true);
}

CListNode* clist_remove(CListNode* list, CListNode* node) {
    if (!list || !node) return list;
    CListNode* prev = lastNode(list);
    CListNode* at = list;
    do {
        if (at == node) {
            if (at->next == at) {
                delete at;
                return nullptr;
            }
            prev->next = at->next;
            // The new head is read before the delete, since at may be the head itself.
            CListNode* head = at == list ? at->next : list;
            delete at;
            return head;
        }
        prev = at;
        at = at->next;
    } while (at != list);
    return list;
}

int clist_count(CListNode* list) {
    if (!list) return 0;
    int n = 0;
    CListNode* at = list;
    do {
        n++;
        at = at->next;
    } while (at != list);
    return n;
}

CListNode* clist_nth(CListNode* list, int n) {
    if (!list || n < 0) return nullptr;
    CListNode* at = list;
    for (int i = 0; i < n; i++) {
        at = at->next;
        // Back at the head means n is too large: with three nodes, n = 2 gives the last and n = 3
        // gives null.
        if (at == list) return nullptr;
    }
    return at;
}

void clist_forEach(CListNode* list, CListVisit visit) {
    if (!list || !visit) return;
    CListNode* at = list;
    do {
        CListNode* next = at->next;
        visit(at->element);
        at = next;
    } while (at != list);
}

void clist_free(CListNode* list, CListVisit visit) {
    if (!list) return;
    CListNode* at = list;
    do {
        CListNode* next = at->next;
        if (visit) visit(at->element);
        delete at;
        at = next;
    } while (at != list);
}
