// Pinyin initials of names, for searching games by the first letters of their syllables.
#pragma once

void initPinyinMap();
