// The prompt bar of a main menu drawn on OpenGL with the generated atlases
// and menu font, read back after a key press and then after a button of a
// virtual pad of each family: the glyph cells change with the device while
// the labels stay; and the control hints of photo mode and of the track
// editor. Each frame is written to build/prompt-bar-<family>.bmp and
// build/control-hints-<screen>.bmp in the checkout, to be looked at.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/desktop_settings.h"
#include "app/input.h"
#include "app/input_scenario.h"
#include "app/menu_prompts.h"
#include "app/prompt_atlas.h"
#include "app/prompt_bar.h"
#include "app/prompt_text_scope.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/text_read_back_fixture.h"
#include "platform/frame_clock.h"
#include "platform/local_input.h"

namespace {

using kstest::Backend;

int32_t Chosen(MENU_STATE*, MENU_PAGE*, MENU_ROW*) { return 1; }

// Runs through the page's create slot. Both parameters go unused: AddMenuRowText adds to the
// global gMenu and returns the index of the new row there.
void CreateMainMenu(MENU_STATE*, MENU_PAGE*) {
    for (const wchar_t* label : {L"Single Race", L"Championship", L"Time Trial", L"Options", L"Quit"}) {
        const int32_t row = AddMenuRowText(label, ROW_SELECTABLE | ROW_ENABLED);
        gMenu.rows[row]->handlers[MENU_HANDLER_SELECT] = Chosen;
    }
}

MENU_PAGE gMainMenuPage = {.title = TEXT_MAIN_MENU, .flags = PAGE_CENTRE_X | PAGE_CENTRE_Y, .create = CreateMainMenu};

// The vendor and product ids go to the virtual pad, from which the family must be recognised. For
// the keyboard, whose padName is null, they stay 0 and are not read.
struct FAMILY_DEVICE {
    const char* name;
    PromptFamily family;
    const char* padName;   // null: the keyboard
    uint16_t vendor, product;
};
const FAMILY_DEVICE kDevices[] = {
    {"keyboard", PROMPT_KEYBOARD, nullptr, 0, 0},
    {"xbox", PROMPT_XBOX, "Xbox Wireless Controller", 0x045E, 0x0B13},
    {"playstation", PROMPT_PLAYSTATION, "DualSense Wireless Controller", 0x054C, 0x0CE6},
    {"steamdeck", PROMPT_STEAM_DECK, "Steam Deck Controller", 0x28DE, 0x1205},
};

// The menu, texts, inputs and prompt settings are process-wide, so each test saves them, starts
// from known values and puts them back.
class PromptBarReadBack : public kstest::TextReadBackTest {
protected:
    void SetUp() override {
        savedMenu_ = gMenu;
        savedDt_ = gFrameDt;
        std::copy(std::begin(gTextTable), std::end(gTextTable), savedTexts_);
        for (int i = 0; i < 4; i++) savedActions_[i] = gLocalInputs[i].menuAction;
        for (LocalInputState& input : gLocalInputs) input.menuAction = -1;
        savedFamily_ = gDetectedPromptFamily;
        savedPad_ = gLastGamepadId;
        savedStyle_ = gPromptStyle;
        // Style 0 lets the device in use choose the family; a forced style would show the same
        // glyphs for every device.
        gPromptStyle = 0;
        gFrameDt = 1.0f / 60.0f;
        LoadDefaultTexts();
        InitMenu(gMenu);
    }
    void TearDown() override {
        // Comes before the base class tears down, while the renderer that holds the textures is
        // still there.
        ReleasePromptAtlases();
        TextReadBackTest::TearDown();
        gPromptStyle = savedStyle_;
        gLastGamepadId = savedPad_;
        gDetectedPromptFamily = savedFamily_;
        for (int i = 0; i < 4; i++) gLocalInputs[i].menuAction = savedActions_[i];
        std::copy(std::begin(savedTexts_), std::end(savedTexts_), gTextTable);
        gFrameDt = savedDt_;
        gMenu = savedMenu_;
    }

    // Expects an open frame and leaves a new one open, so that End and Begin stay paired.
    void NextFrame() {
        EndRenderFrame();
        BeginRenderFrame(facade);
    }
    // Drops the fourth byte of each pixel: pixel 2 moves from bytes 8 to 10 to bytes 6 to 8. A
    // failed write, say because the build folder does not exist, fails the test but lets it run
    // on.
    void WriteBmp(const std::string& stem) const {
        std::vector<uint8_t> rgb(640 * 480 * 3);
        for (size_t i = 0; i < 640 * 480; ++i)
            for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = pixels[i * 4 + k];
        const std::string path = std::string(KESTRUNE_SOURCE_DIR) + "/build/" + stem + ".bmp";
        EXPECT_NE(stbi_write_bmp(path.c_str(), 640, 480, 3, rgb.data()), 0) << path;
    }
    // The pixels of a rectangle, row by row.
    std::vector<std::array<int, 3>> Cells(float x0, float y0, float x1, float y1) const {
        // Bounds are cut to whole pixels and the far ones are excluded: x from 412 to 436 gives
        // columns 412 to 435. Nothing is clipped to the screen here, so callers pass areas inside
        // it.
        std::vector<std::array<int, 3>> out;
        for (int y = int(y0); y < int(y1); ++y)
            for (int x = int(x0); x < int(x1); ++x) out.push_back(At(x, y));
        return out;
    }

private:
    MENU_STATE savedMenu_{};
    float savedDt_ = 0.0f;
    const wchar_t* savedTexts_[TEXT_COUNT]{};
    int32_t savedActions_[4] = {};
    int32_t savedFamily_ = 0, savedStyle_ = 0;
    uint32_t savedPad_ = 0;
};

int Differences(const std::vector<std::array<int, 3>>& a, const std::vector<std::array<int, 3>>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
}

// One layout, built from the keyboard's prompts, serves all four devices. That works because the
// places depend on the label widths and a fixed glyph cell, not on the picture in the cell. A
// difference between two readings therefore comes from what is drawn, not from where.
TEST_P(PromptBarReadBack, TheMainMenuBarFollowsTheDeviceUsedLast) {
    KS_START_TEXT_OR_SKIP();
    LoadPanelPictures();   // the bar's box, as start-up loads it
    LoadPromptAtlases();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    ShowMenu(&gMainMenuPage);
    // 40 frames of 1/60 s give the page about 0.67 s to slide in. The first pass uses the frame
    // that is already open.
    for (int frame = 0; frame < 40; frame++) {
        if (frame > 0) NextFrame();
        UpdateMenu(gMenu);
    }
    ASSERT_EQ(gMenu.slideState, MENU_SLIDE_REST);

    // Where the glyphs and labels lie, as the font measures the labels.
    std::vector<MenuPrompt> prompts = BuildMenuPrompts(gMenu, PROMPT_KEYBOARD);
    ASSERT_EQ(prompts.size(), 2u);   // Scroll and Select
    std::vector<PROMPT_MEASURE> sizes;
    {
        const PromptTextScope text;
        for (const MenuPrompt& prompt : prompts) sizes.push_back(MeasurePromptLabel(prompt.label));
    }
    const PROMPT_BAR_LAYOUT layout = LayoutPromptBar(prompts, sizes, gAspectScale, false, false, 0.0f);

    std::vector<std::vector<std::array<int, 3>>> glyphs, labels;
    for (const FAMILY_DEVICE& device : kDevices) {
        std::unique_ptr<VirtualTestGamepad> pad;
        SDL_Event event = {};
        if (device.padName) {
            pad = std::make_unique<VirtualTestGamepad>(device.padName, device.vendor, device.product);
            event.type = SDL_CONTROLLERBUTTONDOWN;
            // SDL's controller button events name the pad by its instance id, not by its device
            // index.
            event.cbutton.which = pad->instanceId();
            event.cbutton.button = SDL_CONTROLLER_BUTTON_A;
        } else {
            event.type = SDL_KEYDOWN;
            event.key.keysym.scancode = SDL_SCANCODE_DOWN;
        }
        TrackLastInputDevice(event);
        EXPECT_EQ(gDetectedPromptFamily, device.family) << device.name;
        NextFrame();
        UpdateMenu(gMenu);
        DrawMenuPromptBar(&gMenu, false);
        Frame();
        WriteBmp(std::string("prompt-bar-") + device.name);
        std::vector<std::array<int, 3>> glyph, label;
        for (size_t i = 0; i < layout.items.size(); ++i) {
            const PROMPT_BAR_ITEM& item = layout.items[i];
            // The glyph is 24 high in a row of 28, so 2 are skipped above and below it. With
            // rowTop at 436 that means pixel rows 438 to 461.
            const auto cell = Cells(item.cellX, item.rowTop + 2.0f, item.cellX + 24.0f, item.rowTop + 26.0f);
            glyph.insert(glyph.end(), cell.begin(), cell.end());
            // The label's own measured width: further right lies the next item's glyph.
            const auto text = Cells(item.labelX, item.rowTop, item.labelX + sizes[i].labelWidth, item.rowTop + 28.0f);
            label.insert(label.end(), text.begin(), text.end());
        }
        int lit = 0;
        // One channel above 150 is enough, so coloured buttons count as well as white keys.
        for (const auto& c : glyph) lit += c[0] > 150 || c[1] > 150 || c[2] > 150;
        EXPECT_GT(lit, 40) << device.name << ": the glyph cells show something bright";
        glyphs.push_back(glyph);
        labels.push_back(label);
        if (pad) {
            SDL_Event removed = {};
            removed.type = SDL_CONTROLLERDEVICEREMOVED;
            // The id must be read before reset() destroys the pad. The removal is reported by
            // hand, so the tracker hears of it before the next device is used.
            removed.cdevice.which = pad->instanceId();
            pad.reset();
            TrackLastInputDevice(removed);
        }
    }
    // Four devices make six pairs. The glyphs must differ in more than 100 of the 1152 pixels (2
    // cells of 24 by 24), the labels in none.
    for (size_t a = 0; a < glyphs.size(); ++a)
        for (size_t b = a + 1; b < glyphs.size(); ++b) {
            EXPECT_GT(Differences(glyphs[a], glyphs[b]), 100) << kDevices[a].name << " and " << kDevices[b].name;
            EXPECT_EQ(Differences(labels[a], labels[b]), 0) << kDevices[a].name << " and " << kDevices[b].name;
        }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Photo mode's centred hints with the keyboard, the editor's right-aligned
// hints with an Xbox pad: each row of glyphs and labels shows above the bottom.
TEST_P(PromptBarReadBack, ControlHintsOfPhotoModeAndTheEditor) {
    KS_START_TEXT_OR_SKIP();
    LoadPanelPictures();   // the bar's box, as start-up loads it
    LoadPromptAtlases();
    struct Case {
        const char* stem;
        int32_t family, context;
    } const cases[] = {{"control-hints-photo-keyboard", PROMPT_KEYBOARD, -1},
                       {"control-hints-editor-xbox", PROMPT_XBOX, 2}};
    for (const Case& c : cases) {
        // Set directly, so this test needs neither a pad nor an event.
        gDetectedPromptFamily = c.family;
        NextFrame();
        const float top = DrawControlHints(c.context, true, true);
        Frame();
        WriteBmp(c.stem);
        // y grows downward and 480 - 16 - 32 = 432, so a smaller top means the bar is taller than
        // a single row.
        EXPECT_LT(top, 480.0f - 16.0f - 32.0f) << c.stem << ": the list wraps into rows";
        int lit = 0;
        for (const auto& p : Cells(0.0f, top, 640.0f, 470.0f)) lit += p[0] > 150 || p[1] > 150 || p[2] > 150;
        EXPECT_GT(lit, 2000) << c.stem;
        int above = 0;
        // The 8 units leave out the edge of the panel, which may rise a little above top. A pixel
        // counts if it is not pure black, which works because no menu is drawn in this frame.
        for (const auto& p : Cells(0.0f, 0.0f, 640.0f, top - 8.0f)) above += p[0] + p[1] + p[2] > 0;
        EXPECT_EQ(above, 0)
            << c.stem << ": nothing above the bar";
    }
}

// A TEST_P suite runs nothing until it is instantiated; here both tests run once, on OpenGL.
INSTANTIATE_TEST_SUITE_P(OpenGl, PromptBarReadBack, ::testing::Values(Backend::OpenGl));

} // namespace
