#include "screens/actions.h"

#include <cstdio>

#include "ui/window.h"
#include "screens/menu_window.h"

EmuAction::EmuAction(EmuInfo* emu, const std::string& label, const std::string& romPath,
                     const std::string& imgPath, int winType, bool detail, int isDir)
    : Action(winType),
      emu(emu),
      imgPath(imgPath),
      romPath(romPath),
      label(label),
      detail(detail),
      isDir(isDir) {}

int EmuAction::dowork(const std::string& name) {
    if (isDir) {
        printf("load dir %s, %s\n", name.c_str(), dirName.c_str());
        MenuWindow* window = new MenuWindow(mWinType, emu);
        window->setPath(dirName);
        window->onShow();
        if (windowStack)
            windowStack->emplace_back(window);
        else
            delete window;
        return 0;
    }
    // Games start once launching is built.
    return -1;
}

int EmuAction::showDetail(ListItem*, int) {
    return -1;
}
