// The loading screen: what it says for each kind of load and game mode, and
// where its pictures come from (a level's own, the stock ones, and what a
// picture that cannot be decoded falls back to).
#include "frontend/menu/loading_screen.h"

#include <cstring>
#include <sstream>
#include <string>

#include "frontend/menu/menu_fixture.h"
#include "frontend/menu/message_pages.h"
#include "frontend/picture_fallback.h"
#include "level/level_table.h"
#include "platform/data_paths.h"
#include "render/image_fixtures.h"
#include "render/recording_backend.h"
#include "render/render_fixture.h"
#include "render/renderer.h"
#include "render/texture_loader.h"
#include "test_support.h"

namespace {

using menutest::gFake;

// A picture of one colour.
std::string Picture(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
    // Four bytes a pixel, in the order red, green, blue, alpha.
    kstest::Pixels pixels(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        pixels[i + 3] = 255;
    }
    return kstest::Bmp24(40, w, h, pixels);
}

// Gives each test a scratch directory as the current one, so the relative names in the loader
// resolve to files the test wrote itself, and a renderer on a recording backend, so batches can be
// read back. Level 0 of the global table is borrowed as the level to load and restored afterwards.
// Texts, boxes and the logo go to gFake instead, while the picture's quarters go through the real
// draw list.
class LoadingScreen : public menutest::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        LoadDefaultTexts();
        // The index is global, so it is emptied before and after a test; entries must not carry
        // over from one scratch directory to another.
        gOverrideIndex.clear();
        savedLevel_ = gLevelTable[0];
        LEVEL_ENTRY& level = gLevelTable[0];
        std::strcpy(level.path, "levels/track_00");
        std::wcscpy(level.displayName, L"Harbour Loop");
        // Not a whole number on purpose: the screen shows 191m, so the length is cut off and not
        // rounded to 192.
        level.lapLength = 191.9f;
        gSession.levelIndex = 0;
        gSession.reverse = 0;
        gSession.mirror = 0;
        gSession.laps = 3;
        gContentErrorPending = 0;
        // The drawing tests need an open frame for their batches.
        BeginRenderFrame(facade_);
    }
    void TearDown() override {
        // Page 81 holds the sprite picture and 89 to 92 the four quarters. They are released while
        // the renderer that holds their textures still exists.
        for (int32_t page : {81, 89, 90, 91, 92}) ReleaseTexturePage(page);
        ReleaseProgramLogo();
        DestroyRenderer(facade_);
        gOverrideIndex.clear();
        gContentErrorPending = 0;
        gLevelTable[0] = savedLevel_;
        MenuTest::TearDown();
    }
    // The texts drawn, one a line: "x y flags colour text".
    std::string DrawnTexts() const {
        std::ostringstream out;
        for (const menutest::DRAWN_TEXT& t : gFake.texts) {
            std::string text(t.text.begin(), t.text.end());
            // The stream keeps its number base, so it is set back to decimal after the colour;
            // otherwise the flags of the next text would print in hexadecimal.
            out << t.x << ' ' << t.y << ' ' << t.flags << ' ' << std::hex << t.colour << std::dec << ' ' << text
                << '\n';
        }
        return out.str();
    }
    // Loads the loading pictures with stderr captured; the content-error lines.
    std::string LoadCapturingErrors() {
        testing::internal::CaptureStderr();
        LoadLoadingScreen();
        return testing::internal::GetCapturedStderr();
    }
    // Names the file that was really read for a page, which shows whether a level's picture or a
    // stock one won. The page's own fileName cannot tell, as it keeps the name asked for.
    std::string PageFile(int32_t page) const {
        const TextureHandle* texture = gTexturePages[page].texture;
        if (!texture) return "(empty)";
        return gTextureRegistry.at(const_cast<TextureHandle*>(texture)).resolvedFile;
    }
    void WriteStockPictures() {
        dir_.write("gfx/spru.bmp", Picture(8, 8, 200, 200, 200));
        for (int i = 1; i <= 4; i++)
            dir_.write("gfx/loadlevel" + std::to_string(i) + ".bmp", Picture(8, 6, 30, 40, 120));
    }

    kstest::ScratchDir dir_;
    // The order of these members matters: the directory must exist before it can become the
    // current one, and on destruction, which runs in reverse, the old current directory is back
    // before the scratch one goes.
    kstest::ScopedCurrentDir cwd_{dir_.path()};
    RendererFacade facade_ = CreateRendererFacade(CreateRecordingBackend());
    LEVEL_ENTRY savedLevel_{};
};

TEST_F(LoadingScreen, EachLoadAndGameModeSaysWhatIsLoading) {
    // Reverse adds R and mirror adds M after the track's name, so both together give RM.
    const char* const singleRace =
        "312 160 1 ffebebeb Game Mode:\n328 160 0 ffebeb10 Single Race\n"
        "312 192 1 ffebebeb Track:\n328 192 0 ffebeb10 Harbour Loop RM\n"
        "304 224 1 ffebebeb Length\n304 224 0 ffebebeb :\n328 224 0 ffebeb10 191m\n"
        "304 256 1 ffebebeb Laps\n304 256 0 ffebebeb :\n328 256 0 ffebeb10 3\n";
    struct Case {
        int kind;
        int32_t mode;
        int32_t reverse, mirror;
        const char* texts;
    };
    // The mode decides which lines appear. Laps belong to the single race alone; the length is
    // also shown for time trial and test drive; battle tag stops at the track and stunt arena at
    // the mode. The space before the R and M stays when neither is set, hence the blank after the
    // name. A race load in frontend mode reads as loading the menu.
    const Case cases[] = {
        {LOADING_RACE, GAME_MODE_SINGLE_RACE, 1, 1, singleRace},
        {LOADING_RACE, GAME_MODE_TIME_TRIAL, 0, 1,
         "312 160 1 ffebebeb Game Mode:\n328 160 0 ffebeb10 Time Trial\n"
         "312 192 1 ffebebeb Track:\n328 192 0 ffebeb10 Harbour Loop M\n"
         "304 224 1 ffebebeb Length\n304 224 0 ffebebeb :\n328 224 0 ffebeb10 191m\n"},
        {LOADING_RACE, GAME_MODE_BATTLE_TAG, 0, 0,
         "312 160 1 ffebebeb Game Mode:\n328 160 0 ffebeb10 Battle Tag\n"
         "312 192 1 ffebebeb Track:\n328 192 0 ffebeb10 Harbour Loop \n"},
        {LOADING_RACE, GAME_MODE_STUNT_ARENA, 0, 0,
         "312 160 1 ffebebeb Game Mode:\n328 160 0 ffebeb10 Stunt Arena\n"},
        {LOADING_RACE, GAME_MODE_TEST_DRIVE, 0, 0,
         "312 160 1 ffebebeb Game Mode:\n328 160 0 ffebeb10 Test Drive\n"
         "312 192 1 ffebebeb Track:\n328 192 0 ffebeb10 Harbour Loop \n"
         "304 224 1 ffebebeb Length\n304 224 0 ffebebeb :\n328 224 0 ffebeb10 191m\n"},
        {LOADING_MENUS, GAME_MODE_SINGLE_RACE, 0, 0, "320 224 2 ffebebeb Loading Menu\n"},
        {LOADING_RACE, GAME_MODE_FRONTEND, 0, 0, "320 224 2 ffebebeb Loading Menu\n"},
        {LOADING_EDITOR, GAME_MODE_FRONTEND, 0, 0, "320 224 2 ffebebeb Loading track editor...\n"},
    };
    for (const Case& c : cases) {
        gSession.gameMode = c.mode;
        gSession.reverse = c.reverse;
        gSession.mirror = c.mirror;
        // The fake adds to its lists, so they are emptied or a case would also see the texts,
        // boxes and logos of those before it.
        gFake.texts.clear();
        gFake.boxes.clear();
        gFake.logoAlphas.clear();
        DrawLoadingScreen(c.kind);
        EXPECT_EQ(DrawnTexts(), c.texts) << c.kind << " mode " << c.mode;
        // The logo at full opacity and the frame around the picture.
        EXPECT_EQ(gFake.logoAlphas, std::vector<float>{1.0f});
        ASSERT_EQ(gFake.boxes.size(), 1u);
        EXPECT_EQ(gFake.boxes[0].style, 1);
        // The frame is centred on a screen of 640 by 480: 48 + 544 + 48 = 640 and 36 + 408 + 36 =
        // 480.
        EXPECT_EQ(gFake.boxes[0].x, 48.0f);
        EXPECT_EQ(gFake.boxes[0].y, 36.0f);
        EXPECT_EQ(gFake.boxes[0].w, 544.0f);
        EXPECT_EQ(gFake.boxes[0].h, 408.0f);
    }
}

TEST_F(LoadingScreen, ThePictureIsDrawnInFourQuartersFromItsPages) {
    WriteStockPictures();
    LoadLoadingScreen();
    // Emptied after loading, so that batches 0 to 3 are the four quarters.
    gFrameBatches.clear();
    gFrameVertices.clear();
    gSession.gameMode = GAME_MODE_SINGLE_RACE;
    DrawLoadingScreen(LOADING_RACE);
    // Further batches may follow; the picture has to come first, beneath whatever is drawn later.
    ASSERT_GE(gFrameBatches.size(), 4u);
    for (int i = 0; i < 4; i++) {
        const DrawBatch& batch = gFrameBatches[size_t(i)];
        EXPECT_EQ(batch.texture, gTexturePages[89 + i].texture->id) << i;
        EXPECT_EQ(batch.blendMode, BLEND_MODE_OPAQUE) << i;
        const kstest::BATCH_BOUNDS bounds = kstest::BatchBounds(batch);
        // The quarters run left to right, then down: i % 2 is the column and i / 2 the row.
        // Quarter 3 on page 92 thus spans x 320 to 592 and y 240 to 444.
        EXPECT_EQ(bounds.left, 48.0f + 272.0f * float(i % 2)) << i;
        EXPECT_EQ(bounds.right, 320.0f + 272.0f * float(i % 2)) << i;
        EXPECT_EQ(bounds.top, 36.0f + 204.0f * float(i / 2)) << i;
        EXPECT_EQ(bounds.bottom, 240.0f + 204.0f * float(i / 2)) << i;
    }
}

TEST_F(LoadingScreen, ALevelsOwnPicturesWinAndTheStockOnesFillIn) {
    WriteStockPictures();
    dir_.write("levels/track_00/custom/loadlevel2.bmp", Picture(8, 6, 250, 10, 10));
    dir_.write("levels/track_00/custom/reversed/loadlevel3.bmp", Picture(8, 6, 10, 250, 10));
    // The level is driven forwards here, so the picture in its reversed folder is passed over and
    // page 91 stays with the stock one.
    EXPECT_EQ(LoadCapturingErrors(), "");
    EXPECT_EQ(PageFile(81), "gfx/spru.bmp");
    EXPECT_EQ(PageFile(89), "gfx/loadlevel1.bmp");
    EXPECT_EQ(PageFile(90), "levels/track_00/custom/loadlevel2.bmp");
    EXPECT_EQ(PageFile(91), "gfx/loadlevel3.bmp");
    EXPECT_EQ(PageFile(92), "gfx/loadlevel4.bmp");

    // Reversed, the reversed folder's pictures come in too.
    gSession.reverse = 1;
    // Loading again replaces pictures that the pages already hold; no release is needed in
    // between.
    EXPECT_EQ(LoadCapturingErrors(), "");
    // The choice is made for each picture by itself: the reversed folder has no second picture, so
    // the one from custom still serves.
    EXPECT_EQ(PageFile(90), "levels/track_00/custom/loadlevel2.bmp");
    EXPECT_EQ(PageFile(91), "levels/track_00/custom/reversed/loadlevel3.bmp");

    // A level without pictures of its own shows the stock ones again.
    gSession.reverse = 0;
    // The scratch directory has no folder for this track. Pages 90 and 91 held the other level's
    // pictures until now and must not keep them.
    std::strcpy(gLevelTable[0].path, "levels/track_01");
    EXPECT_EQ(LoadCapturingErrors(), "");
    EXPECT_EQ(PageFile(90), "gfx/loadlevel2.bmp");
    EXPECT_EQ(PageFile(91), "gfx/loadlevel3.bmp");
}

TEST_F(LoadingScreen, APictureThatCannotBeDecodedFallsBackWithOneLine) {
    WriteStockPictures();
    // The text starts with BM, the signature of a bitmap, but what follows is no valid header, so
    // the file is found and then fails to decode.
    dir_.write("levels/track_00/custom/loadlevel2.bmp", "BM not a picture at all");
    dir_.write("gfx/loadlevel4.bmp", "BM broken too");
    const std::string errors = LoadCapturingErrors();
    // The level's broken picture gives way to the stock one; the broken stock
    // picture to the loader's placeholder. One line each, and the load goes on.
    std::istringstream lines(errors);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        // Searching backwards from position 0 can match at the very start only, so this tests for
        // a prefix.
        EXPECT_EQ(line.rfind("CONTENT ERROR: Loading picture: ", 0), 0u) << line;
        count++;
    }
    // Two broken files, two lines: the stock picture that stands in for the level's own loads
    // without a message.
    EXPECT_EQ(count, 2) << errors;
    EXPECT_EQ(gContentErrorPending, 1);
    EXPECT_EQ(PageFile(90), "gfx/loadlevel2.bmp");
    ASSERT_NE(gTexturePages[92].texture, nullptr);
    // The placeholder is filed under the name that was asked for, so the page still tells which
    // picture it stands for.
    EXPECT_STREQ(gTexturePages[92].fileName, "gfx/loadlevel4.bmp");
    EXPECT_EQ(PageFile(89), "gfx/loadlevel1.bmp");
    EXPECT_EQ(PageFile(91), "gfx/loadlevel3.bmp");

    // The frontend's other pictures behave alike.
    testing::internal::CaptureStderr();
    dir_.write("gfx/kestrune-logo.png", "\x89PNG broken");
    // The second argument is the label that opens the error line, in the place where the loading
    // screen puts "Loading picture".
    TextureHandle* logo = LoadFrontendPicture("gfx/kestrune-logo.png", "Program logo");
    EXPECT_NE(logo, nullptr);
    const std::string logoError = testing::internal::GetCapturedStderr();
    EXPECT_EQ(logoError.rfind("CONTENT ERROR: Program logo: ", 0), 0u) << logoError;
    EXPECT_EQ(std::count(logoError.begin(), logoError.end(), '\n'), 1) << logoError;
    // This handle sits in no texture page, so the releases in TearDown would miss it.
    ReleaseTextureHandle(logo);
}

} // namespace
