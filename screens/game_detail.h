// The information page of one game or app of a list: thumbnail, row number, the name wrapped
// over up to four lines and the favourite mark. It slides in over a picture of the list, steps
// through the list's games with UP and DOWN and starts the game with A.
#pragma once
#include <SDL/SDL.h>

#include <string>
#include <vector>

#include "ui/window.h"

class ListMenu;
class ListItem;
struct EmuInfo;

class GameDetailWindow : public QuorixWindow {
  public:
    static constexpr int kThumbW = 160;
    static constexpr int kThumbH = 150;
    static constexpr size_t kLineBytes = 15;
    static constexpr int kMaxLines = 4;
    static constexpr int kSlideSteps = 20;

    // The empty page that a restore fills from the saved state.
    GameDetailWindow(int titleId, int type);
    GameDetailWindow(int titleId, int type, const std::string& name, const std::string& emuName,
                     const std::string& romPath, const std::string& thumbPath, int gameidx,
                     int gametype, bool favourite);
    ~GameDetailWindow() override;

    int handleInput() override;
    void draw(SDL_Surface* target) override;
    void onHide() override;
    void onShow() override;
    void saveState(cJSON* state) override;
    int restoreState(cJSON* state) override;
    void tick() override;
    void enterAnimation(SDL_Surface* back, void (*present)()) override;
    void leaveAnimation(SDL_Surface* back, void (*present)()) override;
    std::string focusText() const override { return mName; }

    void setGame(const std::string& name, const std::string& emuName, const std::string& romPath,
                 const std::string& thumbPath, int gameidx, int gametype, bool favourite);
    // Shows a row of the list below; false (and nothing changed) for a row that is no game.
    bool setGameFromItem(ListItem* item, int index);
    // The emulator of the row the page shows (borrowed), which A starts the game with; a page
    // restored from the saved windows has none and finds it from what was saved.
    void setEmulator(const EmuInfo* emu) { mEmu = emu; }
    void setSnapshot(SDL_Surface* surface);
    void wrapName();

    const std::string& name() const { return mName; }
    const std::string& romPath() const { return mRomPath; }
    const std::string& thumbPath() const { return mThumbPath; }
    const std::vector<std::string>& nameLines() const { return mNameLines; }
    int gameIndex() const { return mGameIdx; }
    int gameType() const { return mGameType; }
    bool favourite() const { return mFavourite; }
    ListMenu* parentMenu() const { return mParentMenu; }
    SDL_Surface* thumb() const { return mThumb; }
    SDL_Surface* starIcon() const { return mStartIcon; }

  private:
    // Moves the parent list's cursor a row at a time past folder rows; the game row reached,
    // or null.
    void step(bool down);
    int launch();
    // A restored page's emulator: the custom emulator of the saved label whose ROM folder holds
    // the game, or null (a built-in system's game).
    const EmuInfo* savedSearchEmulator() const;
    void loadImages();
    SDL_Surface* renderPage();

    std::string mName;
    std::string mEmuName;
    std::string mThumbPath;
    std::string mRomPath;
    std::vector<std::string> mNameLines;
    int mGameIdx = 0;
    int mGameType = 0;
    bool mFavourite = false;
    SDL_Surface* mThumb = nullptr;
    SDL_Surface* mStartIcon = nullptr;
    SDL_Surface* mSnapshot = nullptr;
    int mOpenedIdx = 0;
    bool mEnterPending = true;
    ListMenu* mParentMenu = nullptr;
    const EmuInfo* mEmu = nullptr;
};

// The windows "/tmp/state.json" can name: the detail page for its type, a list window for
// every other type.
QuorixWindow* makeRestoredWindow(int titleId, int type);
