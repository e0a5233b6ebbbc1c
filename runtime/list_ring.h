// A singly linked ring of untyped elements: the last node points back to the head, and the list
// is the pointer to its head (null when empty). The ring allocates and frees its nodes; the
// elements stay the caller's. Main thread only.
#pragma once

struct CListNode {
    void* element;
    CListNode* next;
};

// Orders a new element against a node's element: below 1 means the new one goes before it.
using CListCompare = int (*)(void* newElement, void* nodeElement);
using CListVisit = void (*)(void* element);

// Adds a node after the last one; a null list becomes a one-node ring. Returns the head.
CListNode* clist_append(CListNode* list, void* element);
// Adds a node before the head and returns it as the new head.
CListNode* clist_prepend(CListNode* list, void* element);
// Inserts before the first node for which cmp gives below 1, or after the last. Returns the head.
CListNode* clist_insertSorted(CListNode* list, void* element, CListCompare cmp);
// As clist_insertSorted, but an element for which cmp gives 0 at its place is refused: the list
// stays as it was and the element remains the caller's (clist_count tells whether it went in).
CListNode* clist_insertSortedUnique(CListNode* list, void* element, CListCompare cmp);
// Unlinks and frees node (not its element). Returns the head, which is the next node when the head
// was removed and null when the last node was; a node not in the list changes nothing.
CListNode* clist_remove(CListNode* list, CListNode* node);
int clist_count(CListNode* list);
// Node n counted from the head; null for a null list, a negative n or n of count or more.
CListNode* clist_nth(CListNode* list, int n);
void clist_forEach(CListNode* list, CListVisit visit);
// Calls visit (when given) with each element, then frees every node.
void clist_free(CListNode* list, CListVisit visit);
