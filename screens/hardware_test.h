// The factory test page: six rows (five tests and the stress run) with their verdicts.
#pragma once
#include <SDL/SDL.h>

#include <string>
#include <vector>

#include "ui/text_menu.h"

// One row of the page; it carries no action.
class HardwareTestItem {
  public:
    // Loads the icon from iconPath when one is given.
    HardwareTestItem(const char* name, const char* iconPath);
    ~HardwareTestItem();
    HardwareTestItem(const HardwareTestItem&) = delete;
    HardwareTestItem& operator=(const HardwareTestItem&) = delete;

    SDL_Surface* icon;
    std::string name;
};

enum HardwareTestRow {
    ROW_KEYS = 0,
    ROW_LCD = 1,
    ROW_SOUND = 2,
    ROW_USB_HOST = 3,
    ROW_SD_CARD = 4,
    ROW_STRESS = 5,
};

class HardwareTestMenu : public TextMenu {
  public:
    static constexpr int kRows = 5;
    HardwareTestMenu();
    ~HardwareTestMenu() override;

    // Loads the verdicts and adds the six rows.
    void fillItems();
    // Opens the row's test window (-1), or starts the stress run (3).
    int dowork() override;
    void draw(SDL_Surface* surface) override;
    void freeListItem() override;
    // The rows are HardwareTestItems.
    void* getItem(int index) override;
    int count() override { return (int)mTestItems.size(); }

    int stressRunSeconds() const { return mStressRunSeconds; }

  private:
    int startStressRun();
    std::vector<HardwareTestItem*> mTestItems;
    int mStressRunSeconds = 0;
};

const char* testResultText(int result);
SDL_Color testResultColor(int result);

// The page's list for the menu factory.
ListMenu* createHardwareTestMenu();
