#include "screens/actions.h"

#include <gtest/gtest.h>

#include "library/systems.h"
#include "screens/menu_window.h"
#include "screens/rom_list.h"
#include "tests/nav_fixture.h"

namespace {

class EmuActionTest : public NavFixture {
  protected:
    void SetUp() override {
        NavFixture::SetUp();
        loadBuiltinSystems();
    }
};

TEST_F(EmuActionTest, AFolderRowPushesTheSubFolderList) {
    root.write("/mnt/SDCARD/Roms/FC/Top.nes", "x");
    root.write("/mnt/SDCARD/Roms/FC/Hacks/One.nes", "x");
    root.write("/mnt/SDCARD/Roms/FC/Hacks/Two.nes", "x");
    EmuInfo* fc = &builtinSystems[SYSTEM_FC - 5];
    EmuAction folder(fc, "Hacks", fc->rompath + "/Hacks", fc->rompath + "/Hacks", SYSTEM_FC, false,
                     1);
    folder.dirName = "Hacks";
    EXPECT_FALSE(folder.canFavourite());
    testing::internal::CaptureStdout();
    int r = folder.dowork("Hacks");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, r);
    EXPECT_NE(std::string::npos, out.find("load dir Hacks, Hacks\n")) << out;
    ASSERT_EQ(1u, stack.size());
    auto* window = dynamic_cast<MenuWindow*>(stack.back().get());
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(SYSTEM_FC, window->type());
    EXPECT_EQ(fc, window->emu());
    auto* list = dynamic_cast<DBCachedTextMenu*>(window->menu());
    ASSERT_NE(nullptr, list);
    EXPECT_EQ("Hacks", list->ppath());
    EXPECT_EQ(2, list->count());
}

TEST_F(EmuActionTest, AGameRowCanBeAFavouriteAndKeepsItsFields) {
    EmuInfo* gba = &builtinSystems[SYSTEM_GBA - 5];
    EmuAction game(gba, "Title", "/roms/a.gba", "/imgs/a.png", SYSTEM_GBA, true, 0);
    EXPECT_TRUE(game.canFavourite());
    EXPECT_EQ(gba, game.emu);
    EXPECT_EQ("Title", game.label);
    EXPECT_EQ("/roms/a.gba", game.romPath);
    EXPECT_EQ("/imgs/a.png", game.imgPath);
    EXPECT_TRUE(game.detail);
    EXPECT_EQ("", game.dirName);
    EXPECT_EQ(SYSTEM_GBA, game.winType());
    EXPECT_TRUE(stack.empty());
}

}  // namespace
