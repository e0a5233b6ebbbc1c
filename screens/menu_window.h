// The full-screen window that hosts one list: frame and title, the list, the page counter, the
// thumbnail preview at the right edge and the popup menu of its window type.
#pragma once
#include <SDL/SDL.h>

#include <memory>
#include <string>

#include "ui/window.h"

class ListMenu;
class ListItem;
struct EmuInfo;

class MenuWindow : public QuorixWindow {
  public:
    static constexpr int kThumbW = 160;
    static constexpr int kThumbH = 150;
    static constexpr int kThumbY = (164 - kThumbH) / 2 + 38;
    static constexpr int kStripW = 20;  // the collapsed preview's width at the right edge
    static constexpr Uint32 kThumbDelayMs = 500;
    static constexpr int kSlideSteps = 20;

    MenuWindow(int titleId, int type, EmuInfo* emu);
    // The root window, with its list ready-made; the window owns it.
    MenuWindow(int titleId, int type, ListMenu* menu);
    // Custom-emulator and folder windows, without a title text.
    MenuWindow(int type, EmuInfo* emu);
    ~MenuWindow() override;

    int handleInput() override;
    void draw(SDL_Surface* target) override;
    void onHide() override;
    void onShow() override;
    void saveState(cJSON* state) override;
    int restoreState(cJSON* state) override;
    void tick() override;
    std::string focusText() const override;

    ListMenu* menu() const { return mMenu.get(); }
    // Whether the hosted list's rows are text rows, the only ones that name games and carry
    // actions; the carousels and the settings, device and test pages keep rows of their own.
    bool hostsTextRows() const;
    EmuInfo* emu() const { return mEmu; }
    void setPath(const std::string& path) { mPath = path; }
    void setSearchString(const std::string& text) { mSearch = text; }
    void takeSnapshot();
    static Uint32 thumbTimerCallback(Uint32 interval, void* param);

    bool previewEnabled() const { return mPreviewEnabled; }
    bool previewCollapsed() const { return mPreviewCollapsed; }
    SDL_Surface* thumb() const { return mThumb; }
    const std::string& thumbPath() const { return mThumbPath; }
    bool thumbTimerRunning() const { return mThumbTimer != 0; }
    // The title the frame shows: the search text, the title text, the restored path or the logo.
    std::string titleText() const;

  private:
    // The row at index as a text row, or null when the list holds rows of another kind.
    ListItem* rowAt(int index) const;
    void openPopupMenu();
    void stopThumbTimer();
    void slidePreview(bool opening);
    bool coveredByAnother() const;
    // A custom emulator's list, which opens on its folder's kept position; only an unsearched
    // list leaves its position there.
    bool takesFolderPosition() const;

    std::unique_ptr<ListMenu> mMenu;
    int mSavedPos = 0, mSavedStart = 0, mSavedEnd = 0;
    bool mFavouritesChanged = false;
    bool mPreviewEnabled = false;
    std::string mThumbPath;
    SDL_Surface* mThumb = nullptr;
    bool mPreviewCollapsed = true;
    SDL_Surface* mSnapshot = nullptr;
    std::string mPendingThumbPath;
    EmuInfo* mEmu = nullptr;
    std::string mPath;
    std::string mDisplayPath;
    std::string mSearch;
    SDL_TimerID mThumbTimer = nullptr;
};

// Frees an SDL surface given as an untyped pointer.
void freeSurface(void* surface);

// The root window when nothing was restored: the main navigation carousel.
QuorixWindow* makeRootWindow();
