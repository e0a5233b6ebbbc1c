// The SD card, the second partition of a system card and the swap file.
#pragma once

int isSDCardMounted();
int setupSDCard();
int getSwapSize();
int setupSwapFile();
