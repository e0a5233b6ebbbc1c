// Drawing one five-row page of a text list, with plain rows and with highlighted search matches.
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "ui/skin.h"
#include "ui/text_menu.h"
#include "ui/window.h"

namespace {

// SDL on its dummy drivers, the list font, and a root of our own so that no console path of the
// machine is read.
bool setUp() {
    static bool ready = false;
    if (ready) return true;
    static char root[] = "/tmp/launcher-bench-XXXXXX";
    if (!mkdtemp(root)) return false;
    setenv("LAUNCHER_ROOT", root, 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0 || TTF_Init() < 0) return false;
    backSurface = SDL_CreateRGBSurface(0, 320, 240, 32, 0, 0, 0, 0);
    fontRegular = TTF_OpenFont("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 16);
    colorList = {230, 230, 230, 0};
    colorListSel = {255, 255, 255, 0};
    colorHighlight = {255, 200, 0, 0};
    colorRowNumber = {208, 228, 88, 0};
    ready = backSurface && fontRegular;
    return ready;
}

struct Row {
    const char* name;
    const char* initials;
};
// Chinese, Latin, mixed and long names, with the initials the database would hold.
const Row kRows[] = {
    {"\xe4\xb8\x89\xe5\x9b\xbd\xe5\xbf\x97 II", "sgz II"},
    {"Super Mario Bros. 3", "Super Mario Bros. 3"},
    {"\xe9\xad\x82\xe6\x96\x97\xe7\xbd\x97 Contra (Japan) [Rev 1]", "hdl Contra (Japan) [Rev 1]"},
    {"\xe8\xa1\x97\xe5\xa4\xb4\xe9\x9c\xb8\xe7\x8e\x8b\xe4\xba\x8c", "jtbwe"},
    {"Sangokushi Gaiden", "Sangokushi Gaiden"},
};

void drawPage(benchmark::State& state, const char* search) {
    if (!setUp()) {
        state.SkipWithError("SDL or the font did not come up");
        return;
    }
    struct PageList : TextMenu {
        PageList(const char* text) : TextMenu(false, 5) { mSearch = text; }
    } list(search);
    for (const Row& row : kRows) {
        ListItem* item = new ListItem(row.name, nullptr, nullptr, false);
        item->searchKey = row.initials;
        list.addItem(item);
    }
    list.next();
    for (auto _ : state) {
        list.draw(backSurface);
        benchmark::ClobberMemory();
    }
}

void BM_DrawPagePlain(benchmark::State& state) {
    drawPage(state, "");
}
void BM_DrawPageHighlighted(benchmark::State& state) {
    drawPage(state, "sg");
}

}  // namespace

BENCHMARK(BM_DrawPagePlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawPageHighlighted)->Unit(benchmark::kMicrosecond);
