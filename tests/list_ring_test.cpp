/*
 * Checks a circular list whose handle is its head node, storing small integers directly in the
 * element pointers so that no payload needs allocating. ringOf builds a ring by appending,
 * contents reads it back by index, and the tests compare the result with literal vectors. Calls
 * that change the ring return the head to use from then on, so the old pointer must be replaced by
 * it.
 */
#include "runtime/list_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

void* el(intptr_t v) {
    return reinterpret_cast<void*>(v);
}
intptr_t val(void* e) {
    return reinterpret_cast<intptr_t>(e);
}

// Reads by index, so it does not prove that the last node links back to the head; tests that care
// check next themselves. A null list has count 0 and gives an empty vector.
std::vector<intptr_t> contents(CListNode* list) {
    std::vector<intptr_t> out;
    for (int i = 0; i < clist_count(list); i++) out.push_back(val(clist_nth(list, i)->element));
    return out;
}

CListNode* ringOf(std::vector<intptr_t> values) {
    CListNode* list = nullptr;
    for (intptr_t v : values) list = clist_append(list, el(v));
    return list;
}

// The narrowing to int keeps the sign because the values compared here are single digits.
int byValue(void* a, void* b) {
    return (int)(val(a) - val(b));
}

TEST(ListRing, AppendPrependAndTheRingCloses) {
    CListNode* list = clist_append(nullptr, el(2));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(list, list->next);
    list = clist_append(list, el(3));
    list = clist_prepend(list, el(1));
    EXPECT_EQ((std::vector<intptr_t>{1, 2, 3}), contents(list));
    EXPECT_EQ(list, list->next->next->next);
    clist_free(list, nullptr);
}

TEST(ListRing, NthAndCount) {
    CListNode* list = ringOf({1, 2, 3});
    EXPECT_EQ(3, clist_count(list));
    EXPECT_EQ(0, clist_count(nullptr));
    EXPECT_EQ(list, clist_nth(list, 0));
    EXPECT_EQ(nullptr, clist_nth(list, 3));
    EXPECT_EQ(nullptr, clist_nth(list, -1));
    EXPECT_EQ(nullptr, clist_nth(nullptr, 0));
    clist_free(list, nullptr);
}

TEST(ListRing, Remove) {
    const struct {
        std::vector<intptr_t> ring;
        int removeAt;  // -1: a node of another ring
        std::vector<intptr_t> expected;
    } cases[] = {
        {{1, 2}, 0, {2}}, {{1, 2, 3}, 1, {1, 3}}, {{1, 2, 3}, 2, {1, 2}},
        {{1}, 0, {}},     {{1, 2}, -1, {1, 2}},
    };
    for (const auto& c : cases) {
        CListNode* list = ringOf(c.ring);
        CListNode* stranger = clist_append(nullptr, el(9));
        CListNode* node = c.removeAt < 0 ? stranger : clist_nth(list, c.removeAt);
        list = clist_remove(list, node);
        EXPECT_EQ(c.expected, contents(list));
        if (list) {
            // Removing the head or the tail must relink the last node to the returned head: {1, 2}
            // without index 0 leaves 2 pointing at itself.
            EXPECT_EQ(list, clist_nth(list, clist_count(list) - 1)->next);
        }
        clist_free(list, nullptr);
        // Freed in every case, so clist_remove must leave a node it does not find in the ring
        // alone.
        clist_free(stranger, nullptr);
    }
}

TEST(ListRing, SortedInsertion) {
    const struct {
        std::vector<intptr_t> ring;
        intptr_t value;
        bool unique;
        std::vector<intptr_t> expected;
    } cases[] = {
        {{1, 2, 3}, 4, false, {1, 2, 3, 4}}, {{1, 2, 3}, 0, false, {0, 1, 2, 3}},
        {{1, 3}, 2, false, {1, 2, 3}},       {{1, 2, 3}, 2, true, {1, 2, 3}},
        {{1, 2, 3}, 2, false, {1, 2, 2, 3}}, {{}, 5, true, {5}},
    };
    for (const auto& c : cases) {
        CListNode* list = ringOf(c.ring);
        list = c.unique ? clist_insertSortedUnique(list, el(c.value), byValue)
                        : clist_insertSorted(list, el(c.value), byValue);
        EXPECT_EQ(c.expected, contents(list)) << c.value;
        clist_free(list, nullptr);
    }
}

TEST(ListRing, ForEachAndFreeVisitEveryElementFromTheHead) {
    // Static because the callbacks capture nothing.
    static std::vector<intptr_t> seen;
    seen.clear();
    CListNode* list = ringOf({4, 5, 6});
    clist_forEach(list, [](void* e) { seen.push_back(val(e)); });
    // Negated values tell the freeing pass from the visiting pass in one log.
    clist_free(list, [](void* e) { seen.push_back(-val(e)); });
    EXPECT_EQ((std::vector<intptr_t>{4, 5, 6, -4, -5, -6}), seen);
}

}  // namespace
