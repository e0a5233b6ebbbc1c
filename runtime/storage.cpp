#include "runtime/storage.h"

int isSDCardMounted() {
    return 0;
}
int setupSDCard() {
    return 0;
}
int getSwapSize() {
    return 1;
}
int setupSwapFile() {
    return -1;
}
