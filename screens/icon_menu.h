// The horizontal icon carousel of the main navigation and the systems screen.
#pragma once
#include <string>

#include "runtime/list_ring.h"
#include "ui/list_menu.h"

// One icon of a carousel, owned by it.
class IconItem {
  public:
    // An icon labelled by a UI text.
    IconItem(int titleId, std::string focusIcon, std::string focusBg, std::string normalIcon,
             std::string normalBg, int windowType, void* data, int ownsData);
    // An icon labelled by a text of its own.
    IconItem(std::string label, std::string focusIcon, std::string focusBg, std::string normalIcon,
             std::string normalBg, int windowType, void* data, int ownsData);
    ~IconItem();
    IconItem(const IconItem&) = delete;
    IconItem& operator=(const IconItem&) = delete;

    const char* text() const;
    // The icon's picture and plate, decoded on first use and kept (with a failed load) until the
    // icon goes, so that a frame decodes nothing.
    SDL_Surface* icon(bool focused);
    SDL_Surface* plate(bool focused);

    std::string focusIcon, focusBg;    // drawn when the icon is the current one
    std::string normalIcon, normalBg;  // drawn otherwise
    std::string label;                 // empty when titleId labels the icon
    int titleId;
    void* data;    // the EmuInfo of a custom emulator (window type 24), else null
    int ownsData;  // data was malloc'd and is freed with the icon
    int windowType;

  private:
    enum { FOCUS_ICON, FOCUS_BG, NORMAL_ICON, NORMAL_BG, PICTURES };
    SDL_Surface* picture(int which);
    void forgetPictures();
    SDL_Surface* mPictures[PICTURES] = {};
    bool mLoaded[PICTURES] = {};
    std::string mThemeDir;  // the theme folder the pictures were loaded from
};

class IconMenu : public ListMenu {
  public:
    static constexpr int kCellW = 100;
    static constexpr int kCellH = 136;
    static constexpr int kCellX = 10;
    static constexpr int kLabelH = 18;
    static constexpr int kDotY = 192;

    IconMenu();
    ~IconMenu() override;

    int dowork() override;
    void* getItem(int index) override;
    void draw(SDL_Surface* surface) override;
    int count() override { return mCount; }

    // The carousel owns the icon from now on.
    void addItem(IconItem* item);
    void freeListItem();
    IconItem* iconAt(int index);

  private:
    CListNode* head = nullptr;
    int mCount = 0;
    bool drawn = false;
};
