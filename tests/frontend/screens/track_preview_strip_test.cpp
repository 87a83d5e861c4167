// The preview strip with fake pictures and a stopped clock: how far it slides
// per step and where it stops, which picture it loads on each draw, how many
// it keeps, what it draws for one level, that a broken picture is tried once,
// and which file each level's picture comes from.
#include "frontend/screens/track_preview_strip.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/screens/track_screen_fixture.h"

namespace {

struct DRAWN_PICTURE {
    TextureHandle* texture;
    float x, y, w, h;
};

struct FAKE_PICTURES {
    std::vector<std::string> loads;
    std::vector<TextureHandle*> releases;
    std::vector<DRAWN_PICTURE> draws;
    std::string broken;   // a path whose load throws
};
FAKE_PICTURES gPictures;

// A distinct fake handle per load; never dereferenced.
TextureHandle* FakeLoad(const char* path) {
    gPictures.loads.push_back(path);
    if (gPictures.broken == path) throw std::runtime_error("bad picture");
    return reinterpret_cast<TextureHandle*>(uintptr_t(0x1000 + 16 * gPictures.loads.size()));
}

class TrackPreviewStrip : public tracktest::TrackScreenTest {
protected:
    void SetUp() override {
        TrackScreenTest::SetUp();
        savedServices_ = gTrackStripServices;
        gTrackStripServices = {
            .LoadPicture = FakeLoad,
            .ReleasePicture = [](TextureHandle* t) { gPictures.releases.push_back(t); },
            .DrawPicture = [](TextureHandle* t, float x, float y, float w,
                              float h) { gPictures.draws.push_back({t, x, y, w, h}); },
        };
        gPictures = FAKE_PICTURES{};
        gTrackPreviewCache.clear();
        ResetTrackPreviewStrip();
        // Ten race tracks on offer in Single Race: 0..12 open, 7 and 8 not.
        for (int32_t i = 0; i <= 12; i++) gLevelTable[i].flags = (i == 7 || i == 8) ? 0 : 0x03;
        gLevelTable[20].flags = 0;
        // Every stock level has its picture in gfx/ but track_03, track_05 and track_09.
        for (int32_t i = 0; i < LEVEL_STOCK_COUNT; i++)
            if (i != 3 && i != 5 && i != 9) dir_.write(std::string("gfx/") + gLevelTable[i].folder + ".bmp", "bmp");
    }
    void TearDown() override {
        gTrackPreviewCache.clear();
        gTrackStripServices = savedServices_;
        ResetTrackPreviewStrip();
        TrackScreenTest::TearDown();
    }
    // One draw of the strip centred on `level` (a frame box at the bottom 400).
    void Draw(int32_t level) {
        gPictures.draws.clear();
        DrawTrackPreviewStrip(level, 400.0f, 192.0f);
    }
    std::vector<std::string> Loads() const { return gPictures.loads; }
    static std::string Picture(int32_t level) { return GetTrackPreviewPath(level); }

private:
    TRACK_STRIP_SERVICES savedServices_{};
};

TEST_F(TrackPreviewStrip, AStepStartsOneSpacingOutAndQuickStepsStopAtTwo) {
    Draw(2);
    EXPECT_EQ(gTrackStripOffset, 0.0f);
    Draw(3);
    EXPECT_EQ(gTrackStripOffset, 272.0f);   // the new picture comes in from the right
    Draw(4);
    Draw(5);
    EXPECT_EQ(gTrackStripOffset, 544.0f);
    Draw(6);
    EXPECT_EQ(gTrackStripOffset, 544.0f);
    Draw(5);
    EXPECT_EQ(gTrackStripOffset, 272.0f);
    // Wrapping the short way round: from the first level back to the last is one step left.
    ResetTrackPreviewStrip();
    Draw(0);
    Draw(12);
    EXPECT_EQ(gTrackStripOffset, -272.0f);
    // A level the strip does not list (the last one) leaves the offset alone.
    ResetTrackPreviewStrip();
    Draw(7);
    Draw(2);
    EXPECT_EQ(gTrackStripOffset, 0.0f);
}

TEST_F(TrackPreviewStrip, TheOffsetDecaysWithTheRaceFrameTime) {
    Draw(2);
    gRaceFrameDt = 0.05f;
    Draw(3);
    EXPECT_NEAR(gTrackStripOffset, 272.0f * std::exp(-0.6f), 1e-3f);
    Draw(3);
    EXPECT_NEAR(gTrackStripOffset, 272.0f * std::exp(-1.2f), 1e-3f);
    // The centre picture is drawn at the offset, shrunk by its distance from the middle.
    for (int i = 0; i < 10; i++) Draw(3);
    const float offset = gTrackStripOffset;
    const auto centre = gTrackPreviewCache.at(3).texture;
    for (const DRAWN_PICTURE& d : gPictures.draws)
        if (d.texture == centre) {
            const float scale = 1.0f - 0.2f * std::min(1.0f, std::fabs(offset) / 272.0f);
            EXPECT_NEAR(d.x + d.w / 2.0f, 320.0f + offset, 1e-3f);
            EXPECT_NEAR(d.w, 256.0f * scale, 1e-3f);
        }
}

TEST_F(TrackPreviewStrip, PicturesLoadOnePerDrawNearestFirst) {
    // Single Race offers 0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12; centred on 11.
    std::vector<std::string> expected;
    for (int32_t level : {11, 10, 12, 9, 0}) expected.push_back(Picture(level));
    for (size_t i = 1; i <= expected.size(); i++) {
        Draw(11);
        EXPECT_EQ(Loads(), std::vector<std::string>(expected.begin(), expected.begin() + long(i)));
    }
    Draw(11);
    EXPECT_EQ(Loads().size(), 5u);   // all five in view are cached
    EXPECT_EQ(gPictures.draws.size(), 5u);
    // Centred on the first level its left neighbours are the last two.
    gPictures.loads.clear();
    gTrackPreviewCache.clear();
    for (int i = 0; i < 5; i++) Draw(0);
    std::vector<std::string> wrapped;
    for (int32_t level : {0, 12, 1, 11, 2}) wrapped.push_back(Picture(level));
    EXPECT_EQ(Loads(), wrapped);
}

TEST_F(TrackPreviewStrip, AtMostSevenPicturesStayCached) {
    const int32_t levels[] = {0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12};
    for (int lap = 0; lap < 2; lap++)
        for (int32_t level : levels)
            for (int i = 0; i < 3; i++) {
                Draw(level);
                EXPECT_LE(gTrackPreviewCache.size(), 7u);
            }
    EXPECT_FALSE(gPictures.releases.empty());
    // Each picture released was loaded and is no longer cached.
    for (TextureHandle* released : gPictures.releases)
        for (const auto& [level, entry] : gTrackPreviewCache) EXPECT_NE(entry.texture, released);
    // The pictures around the current level are the ones kept.
    for (int32_t level : {10, 11, 12, 0, 1}) EXPECT_TRUE(gTrackPreviewCache.count(level)) << level;
    ReleaseTrackPreviewCache();
    EXPECT_TRUE(gTrackPreviewCache.empty());
    EXPECT_EQ(gPictures.releases.size(), gPictures.loads.size());
}

TEST_F(TrackPreviewStrip, ASingleLevelDrawsOnlyTheCentre) {
    gSession.gameMode = GAME_MODE_STUNT_ARENA;
    for (int i = 0; i < 4; i++) Draw(15);
    EXPECT_EQ(Loads(), std::vector<std::string>{Picture(15)});
    ASSERT_EQ(gPictures.draws.size(), 1u);
    EXPECT_EQ(gPictures.draws[0].x, 320.0f - 128.0f);
    EXPECT_EQ(gPictures.draws[0].w, 256.0f);
    EXPECT_EQ(gPictures.draws[0].h, 192.0f);
    EXPECT_EQ(gPictures.draws[0].y, 400.0f - 22.0f - 192.0f);
}

TEST_F(TrackPreviewStrip, APictureThatFailsToLoadIsNotTriedAgain) {
    gPictures.broken = Picture(4);
    for (int i = 0; i < 12; i++) Draw(4);
    int tries = 0;
    for (const std::string& path : Loads()) tries += path == gPictures.broken;
    EXPECT_EQ(tries, 1);
    ASSERT_TRUE(gTrackPreviewCache.count(4));
    EXPECT_EQ(gTrackPreviewCache.at(4).texture, nullptr);
    EXPECT_EQ(gPictures.draws.size(), 4u);   // the neighbours only
}

TEST_F(TrackPreviewStrip, APictureComesFromGfxThenTheLevelFolderThenTheFallback) {
    dir_.write("levels/track_03/track_03.bmp", "bmp");
    dir_.write("levels/track_02/track_02.bmp", "bmp");   // gfx/ comes first
    dir_.write("gfx/Track_09.BMP", "bmp");                // letter case does not matter
    EXPECT_EQ(Picture(2), "D:\\gfx\\track_02.bmp");
    EXPECT_EQ(Picture(3), "D:\\levels\\track_03\\track_03.bmp");
    EXPECT_EQ(Picture(9), "D:\\gfx\\track_09.bmp");
    EXPECT_EQ(Picture(5), "D:\\gfx\\Tolvern.bmp");
    EXPECT_EQ(Picture(-1), "D:\\gfx\\Tolvern.bmp");
}

} // namespace
