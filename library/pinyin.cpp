#include "library/pinyin.h"

void initPinyinMap() {}
