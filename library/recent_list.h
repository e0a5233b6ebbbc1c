// The recent-games list.
#pragma once

void loadRecentList();
void saveRecentList();
