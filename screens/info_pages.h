// The pages the settings page opens: device information, languages and themes.
#pragma once
#include <SDL/SDL.h>

#include <string>
#include <vector>

#include "ui/lang.h"
#include "ui/text_menu.h"

struct ThemeInfo;

// One label and value of the device page. It carries no action.
class DeviceInfoRow : public ListItem {
  public:
    DeviceInfoRow(const std::string& label, const std::string& value);
    std::string label;
    std::string value;
};

// Model, serial, version, processor clock, memory and SD card space, read once when built.
class DeviceInfoMenu : public TextMenu {
  public:
    DeviceInfoMenu();
    ~DeviceInfoMenu() override;
    int dowork() override { return -1; }
    void draw(SDL_Surface* surface) override;
    void freeListItem() override;
    DeviceInfoRow* rowAt(int index) const;
};

// The languages; A makes the chosen one current and closes the page.
class LanguageMenu : public TextMenu {
  public:
    explicit LanguageMenu(const std::vector<LanguageListItem>& list);
    ~LanguageMenu() override;
    int dowork() override;

  private:
    std::vector<LanguageListItem> mLanguages;
};

// "Default" and the card's themes; A switches to the chosen one and closes the page.
class ThemeMenu : public TextMenu {
  public:
    ThemeMenu();
    ~ThemeMenu() override;
    int dowork() override;
};

// Makes theme (null: the built-in one) the theme in use: fonts, skin and music at once. A theme
// whose skin cannot be loaded gives way to the built-in theme. Returns false when even that failed.
bool switchTheme(const ThemeInfo* theme);
