#include "library/recent_list.h"

std::list<RecentItem> recentList;

// The recent list is kept from a later step on; until then there is nothing to load or save.
void loadRecentList() {}
void saveRecentList() {}
