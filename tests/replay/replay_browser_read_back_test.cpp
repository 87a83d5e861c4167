// The "Replays" page of 13 saved replays of track_00 drawn on OpenGL with the generated
// menu font and read back: the title, ten readable rows, the gap and Back, the
// highlighted row in 0xFFEB7D20 and the others in 0xFFEBEBEB. The frame is
// written to build/replay-browser.bmp in the checkout, to be looked at.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/state_engine.h"
#include "frontend/text_read_back_fixture.h"
#include "level/content_discovery.h"
#include "level/level_table.h"
#include "platform/binary_io.h"
#include "platform/frame_clock.h"
#include "platform/local_input.h"
#include "race/race_setup.h"
#include "replay/file/replay_folder.h"
#include "replay/file/replay_header.h"
#include "replay/replay_screens.h"
#include "replay/replay_services.h"

namespace {

namespace fs = std::filesystem;
using kstest::Backend;

// Fills a folder with saved replays, opens the browser over an idle screen and judges the result
// by counting pixels in a frame read back from the renderer. SetUp copies the globals it changes
// and TearDown writes the copies back, so other tests find them as they were. The test moves frame
// by frame: NextFrame, then the current screen's Process, then UpdateMenuTitle. Rows are found on
// the picture from gMenu's own position, and two colour tests tell the highlighted row from the
// rest.
class BelowScreen final : public CStateEngine {
public:
    const wchar_t* GetName() override { return L"Below"; }
    int32_t Process() override { return 1; }
};

class ReplayBrowserReadBack : public kstest::TextReadBackTest {
protected:
    void SetUp() override {
        savedMenu_ = gMenu;
        savedDt_ = gFrameDt;
        savedTestMode_ = gReplayTestMode;
        std::copy(std::begin(gTextTable), std::end(gTextTable), savedTexts_);
        // An action of -1 means no key; a value left by an earlier test would move the cursor.
        for (LocalInputState& input : gLocalInputs) input.menuAction = -1;
        gFrameDt = 1.0f / 60.0f;
        LoadDefaultTexts();
        InitMenu(gMenu);
        // TearDown deletes GetReplayFolder() before it restores this flag, so the folder is looked
        // up under the same mode when it is filled and when it is removed.
        gReplayTestMode = true;
    }
    void TearDown() override {
        // The current screen may point at below_, a member of this object, so the pointer is
        // dropped before the object goes.
        gCurrentStateEngine = nullptr;
        std::error_code ignored;
        // The error_code form does not throw, so a failed deletion cannot stop the restoring
        // below.
        fs::remove_all(GetReplayFolder(), ignored);
        ResetLevelTable();
        TextReadBackTest::TearDown();
        std::copy(std::begin(savedTexts_), std::end(savedTexts_), gTextTable);
        gReplayTestMode = savedTestMode_;
        gFrameDt = savedDt_;
        gMenu = savedMenu_;
    }
    // A replay file whose header names track_00 (the rest of it is not read).
    static void SaveReplay(int minute) {
        ReplayHeader header;
        InitReplayHeader(header);
        RACE_SETUP setup{};
        setup.entryCount = 1;
        // Reads the first entry of the level table, so DiscoverContent has to run before the first
        // save.
        std::snprintf(setup.levelFolder, sizeof setup.levelFolder, "D:\\levels\\%s", gLevelTable[0].folder);
        SetReplayHeaderSetup(header, setup);
        ks::ByteWriter out;
        WriteReplayHeader(header, out);
        const std::vector<uint8_t>& bytes = out.bytes;
        char name[64];
        // Minute 7 gives "10-07": the padding to two digits makes the order of the names by text
        // the same as their order by time.
        std::snprintf(name, sizeof name, "2026-03-02 10-%02d-00-000-100.ktr", minute);
        std::ofstream file(fs::path(GetReplayFolder()) / name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void NextFrame() {
        EndRenderFrame();
        BeginRenderFrame(facade);
    }

    BelowScreen below_;
    MENU_STATE savedMenu_{};
    float savedDt_ = 0.0f;
    bool savedTestMode_ = false;
    const wchar_t* savedTexts_[TEXT_COUNT]{};
};

// 0xEB7D20 is 235, 125, 32 and passes: 125 is under 195 and 32 is under 105. The ranges also
// accept darker shades at glyph edges.
bool Orange(int r, int g, int b) { return r > 150 && g > 50 && g < r - 40 && b < g - 20; }
// Needs red and green within 12 of each other while Orange needs them over 40 apart, so no pixel
// counts for both.
bool LightGrey(int r, int g, int b) { return r > 150 && std::abs(r - g) < 12 && std::abs(g - b) < 12; }

TEST_P(ReplayBrowserReadBack, ThirteenReplaysShowTenRowsAndTheHighlight) {
    KS_START_TEXT_OR_SKIP();
    LoadPanelPictures();
    testing::internal::CaptureStdout();
    DiscoverContent();   // the recorded track is installed: the labels name it
    testing::internal::GetCapturedStdout();
    fs::remove_all(GetReplayFolder());
    fs::create_directories(GetReplayFolder());
    for (int m = 1; m <= 13; m++) SaveReplay(m);

    gCurrentStateEngine = &below_;
    OpenReplayBrowser();
    // Sixty frames of 1/60 s give the page one second to slide in; the slide state is asserted
    // afterwards.
    for (int frame = 0; frame < 60; frame++) {
        if (frame > 0) NextFrame();
        gCurrentStateEngine->Process();
        UpdateMenuTitle();
    }
    ASSERT_EQ(gMenu.currentPage, &gReplaysPage);
    ASSERT_EQ(gMenu.slideState, MENU_SLIDE_REST);
    ASSERT_EQ(gReplayBrowserPaths.size(), 13u);
    ASSERT_EQ(gMenu.rowCount, 12);   // ten replays, the gap, Back
    // Down twice: the third row is the highlighted one.
    for (int i = 0; i < 2; i++) {
        // The action is set for a single Process call and then cleared, so each pass moves one
        // row: 0 to 1, then 1 to 2.
        NextFrame();
        gLocalInputs[0].menuAction = MENU_DOWN;
        gCurrentStateEngine->Process();
        UpdateMenuTitle();
        gLocalInputs[0].menuAction = -1;
    }
    for (int frame = 0; frame < 20; frame++) {
        NextFrame();
        gCurrentStateEngine->Process();
        UpdateMenuTitle();
    }
    ASSERT_EQ(gReplaysPage.cursor, 2);
    Frame();
    {
        std::vector<uint8_t> rgb(640 * 480 * 3);
        // The read-back has four bytes a pixel and the bitmap three: pixel 1 goes from bytes 4 to
        // 6 into bytes 3 to 5.
        for (size_t i = 0; i < 640 * 480; ++i)
            for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = pixels[i * 4 + k];
        const std::string path = std::string(KESTRUNE_SOURCE_DIR) + "/build/replay-browser.bmp";
        EXPECT_NE(stbi_write_bmp(path.c_str(), 640, 480, 3, rgb.data()), 0) << path;
    }

    const int x0 = int(gMenu.x), x1 = int(gMenu.x + gMenu.width);
    // Rows are 20 pixels high, so Back, row 11, starts 220 below the menu's top.
    auto rowTop = [&](int row) { return int(gMenu.y) + 20 * row; };
    for (int row = 0; row < 10; row++) {
        const int orange = Count(x0, rowTop(row), x1, rowTop(row) + 20, Orange);
        const int white = Count(x0, rowTop(row), x1, rowTop(row) + 20, LightGrey);
        if (row == 2) {
            EXPECT_GT(orange, 150) << "the highlighted row";
            EXPECT_EQ(white, 0);
        } else {
            EXPECT_GT(white, 150) << "row " << row << " is readable";
            EXPECT_EQ(orange, 0) << "row " << row;
        }
    }
    EXPECT_EQ(Count(x0, rowTop(10), x1, rowTop(10) + 20, LightGrey), 0);   // the gap
    EXPECT_GT(Count(x0, rowTop(11), x1, rowTop(11) + 20, LightGrey), 30);  // "Back"
    // The highlighted row's own colour, where its glyphs are solid.
    int exact = 0;
    for (int y = rowTop(2); y < rowTop(3); y++)
        for (int x = x0; x < x1; x++) {
            const std::array<int, 3> c = At(x, y);
            exact += c[0] == 0xEB && c[1] == 0x7D && c[2] == 0x20;
        }
    EXPECT_GT(exact, 20);
}

INSTANTIATE_TEST_SUITE_P(OpenGl, ReplayBrowserReadBack, ::testing::Values(Backend::OpenGl));

} // namespace
