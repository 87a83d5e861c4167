// Menu text with the generated font on a back-end without a device: a full
// menu page of rows (labels, fitted values with arrows, a centred title and
// the button prompts) per iteration, one frame of the menu controller on a
// page of 30 rows, one frame of the scrambling title band, and the font's load at start-up, which counts towards the
// first menu frame (0.5 s).
#include <benchmark/benchmark.h>

#include <cwchar>
#include <filesystem>

#include "frontend/menu/menu_controller.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/panels.h"
#include "frontend/menu/text_table.h"
#include "frontend/menu/title_band.h"
#include "platform/frame_clock.h"
#include "platform/local_input.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "render/texture_loader.h"

namespace {

namespace fs = std::filesystem;

// The generated content as the data folder, a recording renderer and the font.
class FontBench {
public:
    explicit FontBench(benchmark::State& state) {
        const fs::path game = fs::path(KESTRUNE_SOURCE_DIR) / "game";
        if (!fs::exists(game / "gfx/MenuFontHD.abc")) {
            state.SkipWithError("no generated content (run scripts/content)");
            return;
        }
        previous_ = fs::current_path();
        fs::current_path(game);
        facade_ = CreateRendererFacade(CreateRecordingBackend());
        BeginRenderFrame(facade_);
        LoadDefaultTexts();
        ok = CreateMenuFont() == TEXT_OK;
        if (!ok) state.SkipWithError("the menu font did not load");
    }
    ~FontBench() {
        if (previous_.empty()) return;
        DestroyMenuFont();
        DestroyRenderer(facade_);
        fs::current_path(previous_);
    }
    RendererFacade& Facade() { return facade_; }
    bool ok = false;

private:
    fs::path previous_;
    RendererFacade facade_;
};

void BM_MenuPageText(benchmark::State& state)
{
    FontBench bench(state);
    if (!bench.ok) return;
    size_t glyphs = 0;
    for (auto _ : state) {
        BeginRenderFrame(bench.Facade());
        BeginText();
        DrawText(320.0f, 60.0f, 0xFFEB7D20u, gTextTable[TEXT_OPTIONS], TEXT_CENTRE | TEXT_CENTRE_Y, 0.0f);
        for (int row = 0; row < 20; ++row) {
            const float y = 100.0f + 18.0f * float(row);
            DrawText(120.0f, y, row == 3 ? 0xFFEB7D20u : 0xFFEBEBEBu, gTextTable[82 + row], 0, 0.0f);
            DrawValueWithArrows(row == 3, 0xFFEBEB10u, 420.0f, y, gTextTable[row % 2 ? TEXT_ON : TEXT_OFF], 160.0f);
        }
        DrawText(620.0f, 460.0f, 0xFFEBEBEBu, gTextTable[529], TEXT_RIGHT, 0.0f);
        EndText();
        glyphs = gFrameVertices.size() / 6;
        benchmark::DoNotOptimize(gFrameVertices.data());
    }
    state.counters["glyphs"] = double(glyphs);
    state.counters["glyphs/s"] = benchmark::Counter(double(glyphs), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MenuPageText)->Unit(benchmark::kMicrosecond);

// A settings page of 30 rows: labels from the text table, on/off toggles and
// sliders in the value column.
int32_t gBenchSwitches[30];
int32_t gBenchLevels[30];
MENU_VALUE gBenchValues[30];
void CreateBenchPage(MENU_STATE* menu, MENU_PAGE*)
{
    for (int32_t i = 0; i < MENU_MAX_ROWS; ++i) {
        const int32_t row = AddMenuRowById(82 + i, i % 3 ? 3 : 0x13);
        MENU_ROW* r = menu->rows[row];
        if (i % 3) {
            r->draw = DrawToggleOnOffRow;
            r->data = &gBenchSwitches[i];
        } else {
            gBenchValues[i] = MENU_VALUE{&gBenchLevels[i], 0, 100, 5, 1};
            r->draw = DrawRangePercentRow;
            r->data = &gBenchValues[i];
        }
        r->handlers[MENU_HANDLER_UP] = MenuPrevSelectableRow;
        r->handlers[MENU_HANDLER_DOWN] = MenuNextSelectableRow;
    }
    menu->valueWidth = 110.0f;
}
MENU_PAGE gBenchPage = {.title = TEXT_OPTIONS, .flags = PAGE_CENTRE_X | PAGE_CENTRE_Y, .create = CreateBenchPage};

// One UpdateMenu per iteration on the page at rest, the cursor moving down
// every frame (input, a click, the rows and the value column drawn).
void BM_MenuControllerFrame(benchmark::State& state)
{
    FontBench bench(state);
    if (!bench.ok) return;
    gFrameDt = 1.0f / 60.0f;
    InitMenu(gMenu);
    ShowMenu(&gBenchPage);
    for (int frame = 0; frame < 4; ++frame) UpdateMenu(gMenu);
    for (auto _ : state) {
        BeginRenderFrame(bench.Facade());
        gLocalInputs[0].menuAction = MENU_DOWN;
        UpdateMenu(gMenu);
        benchmark::DoNotOptimize(gFrameVertices.data());
    }
    gLocalInputs[0].menuAction = -1;
    state.counters["rows"] = double(gMenu.rowCount);
    state.counters["vertices"] = double(gFrameVertices.size());
    InitMenu(gMenu);
}
BENCHMARK(BM_MenuControllerFrame)->Unit(benchmark::kMicrosecond);

// One frame of the title band while its title scrambles: the band's quads,
// the 62 characters of the scramble set measured and the title drawn
// character by character (the slowest frames of the band).
void BM_TitleBandScramble(benchmark::State& state)
{
    FontBench bench(state);
    if (!bench.ok) return;
    gMenuHeadingCornerTexture = LoadTexture("gfx/HeadingCornerJoinedHD.png", nullptr);
    gMenuHeadingSocketTexture = LoadTexture("gfx/HeadingSocketHD.png", nullptr);
    gFrameDt = 1.0f / 60.0f;
    ResetMenuTitle();
    std::wcscpy(gPublishedTitle, L"Options");
    gTitlePublished = 1;
    UpdateMenuTitle();
    std::wcscpy(gPublishedTitle, L"Single Race Settings");
    for (auto _ : state) {
        BeginRenderFrame(bench.Facade());
        gTitleScrambleTime = 0.0f;   // still scrambling every iteration
        UpdateMenuTitle();
        benchmark::DoNotOptimize(gFrameVertices.data());
    }
    state.counters["vertices"] = double(gFrameVertices.size());
    ResetMenuTitle();
    for (TextureHandle** picture : {&gMenuHeadingCornerTexture, &gMenuHeadingSocketTexture}) {
        if (*picture) ReleaseTextureHandle(*picture);
        *picture = nullptr;
    }
}
BENCHMARK(BM_TitleBandScramble)->Unit(benchmark::kMicrosecond);

void BM_MenuFontLoad(benchmark::State& state)
{
    FontBench bench(state);
    if (!bench.ok) return;
    for (auto _ : state) {
        if (LoadMenuFont() != TEXT_OK) state.SkipWithError("the menu font did not load");
        benchmark::DoNotOptimize(gMenuFont->texture);
    }
}
BENCHMARK(BM_MenuFontLoad)->Unit(benchmark::kMillisecond);

}  // namespace
