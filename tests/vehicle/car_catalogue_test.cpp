// Car skins, car boxes, car shadows, special car numbers and opponent choice.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "level/content_fixture.h"
#include "platform/random.h"
#include "race/race_services.h"
#include "render/bmp_file_format.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "render/texture_loader.h"
#include "scene/scene_services.h"
#include "vehicle/car_boxes.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_shadow.h"
#include "vehicle/car_skins.h"
#include "vehicle/opponent_choice.h"

namespace {

// A catalogue of `count` cars, all installed unless listed, defaults set.
class CarCatalogueTest : public testing::Test {
protected:
    // Sets up the global car tables for ids 0 to count - 1. The table is allocated first because
    // the defaults are written into it. The cars share one catalogue path, so tests that depend on
    // a car's files set the paths in gCarInfo themselves.
    void MakeCars(int count) {
        AllocateCarInfo(count);
        InitCarInfoDefaults(count);
        gCarCatalogue.assign(count, "cars\\x\\parameters.txt");
        gCarInstalled.assign(count, 1);
    }
    // Puts the globals back so that one test's cars, skins, shadows and texture pages do not reach
    // the next.
    void TearDown() override {
        ReleaseCarBoxes();
        gCarShadows.clear();
        gCarSkins.clear();
        gCarCatalogue.clear();
        gCarInstalled.clear();
        gRaceSetup = RACE_SETUP{};
        // Runs before AllocateCarInfo(0), while gCarCount still gives the number of cars to reset.
        InitCarInfoDefaults(gCarCount);
        AllocateCarInfo(0);
        for (TEXTURE_PAGE& p : gTexturePages) p = TEXTURE_PAGE{};
    }
    // Declared before cwd_, which needs its path. Members are destroyed in reverse order, so cwd_
    // goes before the folder it was made from.
    kstest::ScratchDir dir_;
    kstest::ScopedCurrentDir cwd_{dir_.path()};
};

// Taking the array by reference lets sizeof see the real field size; snprintf cuts a longer path
// and still ends it with a zero.
void SetPath(char (&field)[CAR_PATH_SIZE], const char* path) { std::snprintf(field, sizeof field, "%s", path); }

TEST_F(CarCatalogueTest, SkinsFoundBesideTheTexturePageInNameOrder) {
    MakeCars(3);
    SetPath(gCarInfo[0].tPageFile, "D:\\cars\\mine\\car.bmp");
    SetPath(gCarInfo[0].tCarBoxFile, "D:\\cars\\mine\\carbox.bmp");
    // Two of these are extra skins, car_red.bmp and Car_Blue.BMP: the name "car", an underscore
    // and a bmp ending, in either case. The carbox files and the png must be passed over.
    for (const char* f : {"car.bmp", "car_red.bmp", "Car_Blue.BMP", "carbox.bmp", "car.png", "carboxes_x.bmp"})
        dir_.write(std::string("cars/mine/") + f, "x");
    SetPath(gCarInfo[1].tPageFile, "D:\\cars\\lone\\car.bmp");
    dir_.write("cars/lone/car.bmp", "x");
    gCarInstalled[2] = 0;
    ScanCarSkins();

    ASSERT_EQ(GetCarSkinCount(0), 3);
    EXPECT_EQ(gCarSkins[0].names, (std::vector<std::string>{"Default", "_Blue", "_red"}));
    // Entry 0 keeps the path as the car states it, with the drive; the skins found by the scan get
    // a relative path with the letter case of the file on disk.
    EXPECT_EQ(gCarSkins[0].imagePaths,
              (std::vector<std::string>{"D:\\cars\\mine\\car.bmp", "cars/mine/Car_Blue.BMP", "cars/mine/car_red.bmp"}));
    EXPECT_EQ(GetCarSkinCount(1), 1);
    EXPECT_STREQ(GetCarSkinImagePath(1, 0), "D:\\cars\\lone\\car.bmp");
    EXPECT_EQ(GetCarSkinCount(2), 0);            // not installed
    EXPECT_STREQ(GetCarSkinName(2), "Default");
    // Ids outside the table, here -1 and 7 with three cars, count one skin, unlike the car inside
    // the table that is not installed and counts none.
    EXPECT_EQ(GetCarSkinCount(-1), 1);
    EXPECT_EQ(GetCarSkinCount(7), 1);
    EXPECT_STREQ(GetCarSkinImagePath(7, 0), "");

    // Cycling wraps at both ends: with three skins, one back from 0 gives 2, and one on from 2
    // gives 0.
    CycleCarSkin(0, -1);
    EXPECT_EQ(GetCarSelectedSkin(0), 2);
    EXPECT_STREQ(GetCarSkinName(0), "_red");
    CycleCarSkin(0, +1);
    EXPECT_EQ(GetCarSelectedSkin(0), 0);
    // The file name is matched without regard to letter case.
    SelectCarSkinByFileName(0, "CARS/MINE/CAR_RED.BMP");
    EXPECT_EQ(GetCarSelectedSkin(0), 2);
    SelectCarSkinByFileName(0, "cars/mine/car.bmp");   // matches the D:\ form of entry 0
    EXPECT_EQ(GetCarSelectedSkin(0), 0);
    SelectCarSkinByFileName(0, "cars/mine/none.bmp");
    EXPECT_EQ(GetCarSelectedSkin(0), 0);
    // A skin number past the list falls back to the path of entry 0.
    EXPECT_STREQ(GetCarSkinImagePath(0, 9), "D:\\cars\\mine\\car.bmp");
}

TEST_F(CarCatalogueTest, RandomAiSkinsKeepTheHumanSkin) {
    MakeCars(1);
    SetPath(gCarInfo[0].tPageFile, "cars/two/car.bmp");
    dir_.write("cars/two/car.bmp", "x");
    dir_.write("cars/two/car_b.bmp", "x");
    ScanCarSkins();
    // The human entry must receive this selected skin, while the others draw from both.
    gCarSkins[0].selected = 1;
    gRaceSetup.gameMode = 2;
    gRaceSetup.entryCount = 16;
    for (int i = 0; i < 16; i++) {
        gRaceSetup.entries[i] = GRID_ENTRY{};
        gRaceSetup.entries[i].kind = i == 0 ? 1 : 3;
        // A start value outside the valid range, so that an entry left unwritten is caught by the
        // checks below.
        gRaceSetup.entries[i].skin = -1;
    }
    std::set<int> seen;
    // A fixed seed makes the draws the same on each run.
    ks::gGameplayRandom.Seed(7);
    for (int round = 0; round < 64; round++) {
        RandomizeAiSkins();
        EXPECT_EQ(gRaceSetup.entries[0].skin, 1);
        for (int i = 1; i < 16; i++) {
            ASSERT_GE(gRaceSetup.entries[i].skin, 0);
            ASSERT_LT(gRaceSetup.entries[i].skin, 2);
            seen.insert(gRaceSetup.entries[i].skin);
        }
    }
    // Fifteen entries over 64 rounds give 960 draws, in which both skins have to turn up.
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(CarCatalogueTest, SpecialCarNumbersAndBoxCells) {
    MakeCars(50);
    SetPath(gCarInfo[40].modelFile[0], "D:\\cars\\car40\\body.m");
    SetPath(gCarInfo[49].modelFile[0], "D:\\cars\\CAR35\\body.m");
    // The number comes from the folder name in the body model's path, not from the id, and ignores
    // case: car40 gives 40 - 35 = 5, and CAR35 in slot 49 gives 0.
    EXPECT_EQ(GetSpecialCarNumber(40), 5);
    EXPECT_EQ(GetSpecialCarNumber(49), 0);
    EXPECT_EQ(GetSpecialCarNumber(0), -1);
    EXPECT_EQ(GetSpecialCarNumber(50), -1);
    EXPECT_EQ(ResolveSpecialCarId(40), 40);
    // Resolving looks for the car whose folder carries the number, so 35 leads to slot 49. No car
    // has the folder car41, hence -2, while an ordinary id such as 12 comes back unchanged.
    EXPECT_EQ(ResolveSpecialCarId(35), 49);
    EXPECT_EQ(ResolveSpecialCarId(41), -2);
    EXPECT_EQ(ResolveSpecialCarId(12), 12);
    EXPECT_FALSE(IsCarIdUnused(27));
    EXPECT_TRUE(IsCarIdUnused(28));

    // Cells stand three to a row, 85 pixels apart, starting at pixel 1. Numbers 2 to 10 fill atlas
    // 0, so 5 is its fourth cell, at (1, 86). In atlas 1, 11 to 13 take the top row and 0 and 1
    // follow in the second.
    struct Cell {
        int n, atlas;
        float u, v;
    } cells[] = {
        {0, 1, 1, 86}, {1, 1, 86, 86}, {2, 0, 1, 1}, {4, 0, 171, 1}, {5, 0, 1, 86},
        {10, 0, 171, 171}, {11, 1, 1, 1}, {13, 1, 171, 1},
    };
    for (const Cell& c : cells) {
        int32_t atlas = -1;
        float u = 0, v = 0;
        GetSpecialCarBoxCell(c.n, &atlas, &u, &v);
        EXPECT_EQ(atlas, c.atlas) << c.n;
        // The cell's pixel position is divided by the atlas size of 256 to give a texture
        // coordinate.
        EXPECT_FLOAT_EQ(u, c.u / 256.0f) << c.n;
        EXPECT_FLOAT_EQ(v, c.v / 256.0f) << c.n;
    }
}

// Car boxes with a recording renderer: lazy, loaded once, capped at 128, fallbacks.
TEST_F(CarCatalogueTest, CarBoxesLoadLazilyOnceWithFallbackCells) {
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    BeginRenderFrame(facade);
    {
        ks::ByteWriter w;
        // Four times the 128 by 64 expected further down, so the test sees the picture scaled to
        // the cap with its 2:1 shape kept.
        WriteBmp24(w, 512, 256, std::vector<uint8_t>(512 * 256 * 4, 200));
        dir_.write("cars/own/carbox.bmp", std::string(w.bytes.begin(), w.bytes.end()));
        ks::ByteWriter a;
        WriteBmp24(a, 256, 256, std::vector<uint8_t>(256 * 256 * 4, 90));
        dir_.write("cars/misc/carbox4.bmp", std::string(a.bytes.begin(), a.bytes.end()));
    }
    MakeCars(3);
    SetPath(gCarInfo[0].tCarBoxFile, "D:\\cars\\own\\carbox.bmp");
    SetPath(gCarInfo[1].modelFile[0], "D:\\cars\\car37\\body.m");   // special 2: atlas 0
    PrepareCarBoxes();
    EXPECT_EQ(gCarBoxTextures[0], nullptr);   // nothing loaded before a request
    // The fallback atlas is there as soon as the boxes are prepared, while a car's own picture
    // waits for its first request.
    ASSERT_NE(gCarBoxFallbacks[0], nullptr);

    CAR_BOX_FACE face{};
    ASSERT_TRUE(GetCarBoxTexture(0, &face));
    // Kept to show that the second request returns the same texture instead of loading again.
    TextureHandle* first = gCarBoxTextures[0];
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 128u);
    EXPECT_EQ(first->height, 64u);
    EXPECT_EQ(face.texturePage, 6);
    EXPECT_EQ(gTexturePages[6].texture, first);
    // Corner 0 is right and top, corner 1 is at the bottom, and corner 3 is on the left; the car's
    // own picture fills the range from 0 to 1.
    EXPECT_FLOAT_EQ(face.uv[0][0], 1.0f);
    EXPECT_FLOAT_EQ(face.uv[2][1], 1.0f);
    EXPECT_FLOAT_EQ(face.uv[3][0], 0.0f);
    ASSERT_TRUE(GetCarBoxTexture(0, &face));
    EXPECT_EQ(gCarBoxTextures[0], first);

    ASSERT_TRUE(GetCarBoxTexture(1, &face));
    // Boxes share page 6, so this request has replaced car 0's picture there. A face must be used
    // before the next box is asked for.
    EXPECT_EQ(gTexturePages[6].texture, gCarBoxFallbacks[0]);
    // The picture takes 84 of the cell's 85 pixels: the first cell runs from 1/256 to 85/256.
    const float s = 84.0f / 256.0f, p = 1.0f / 256.0f;
    EXPECT_FLOAT_EQ(face.uv[0][0], p + s);
    EXPECT_FLOAT_EQ(face.uv[0][1], p);
    EXPECT_FLOAT_EQ(face.uv[1][1], p + s);
    EXPECT_FLOAT_EQ(face.uv[3][0], p);

    EXPECT_FALSE(GetCarBoxTexture(2, &face));   // no box, not special
    EXPECT_FALSE(GetCarBoxTexture(3, &face));
    // The textures are released while the renderer still exists, and the registry must then be
    // empty.
    ReleaseCarBoxes();
    EXPECT_TRUE(gTextureRegistry.empty());
    DestroyRenderer(facade);
}

TEST_F(CarCatalogueTest, ShadowTablesAndStockRows) {
    MakeCars(3);
    gCarInfo[1].com = {2.0f, -3.0f, 5.0f};
    SetCarShadowInfo(0, nullptr, nullptr, 3);
    // In order: left, right, front, back and height. Each is moved by the car's centre of mass
    // when the rectangle is built.
    const float table[5] = {-10, 10, 40, -30, 1};
    SetCarShadowInfo(1, nullptr, table, 3);
    SetCarShadowInfo(2, nullptr, nullptr, 28);

    SHADOW_RECT rect{};
    // False means the car has no texture of its own; the rectangle is filled from the stock row
    // all the same.
    EXPECT_FALSE(GetCarShadowTexture(0, &rect));
    EXPECT_FLOAT_EQ(rect.left, -40);
    EXPECT_FLOAT_EQ(rect.front, 85);
    EXPECT_FLOAT_EQ(rect.back, -90);
    EXPECT_FLOAT_EQ(rect.heightOffset, -8);
    EXPECT_FLOAT_EQ(rect.u, 160);
    EXPECT_FLOAT_EQ(rect.width, 32);
    EXPECT_FLOAT_EQ(rect.height, 64);

    EXPECT_FALSE(GetCarShadowTexture(1, &rect));
    // Centre of mass (2, -3, 5) added to the table: left -10 + 2 = -8, right 10 + 2 = 12, front 40
    // + 5 = 45, back -30 + 5 = -25, height 1 - 3 = -2.
    EXPECT_FLOAT_EQ(rect.left, -8);
    EXPECT_FLOAT_EQ(rect.right, 12);
    EXPECT_FLOAT_EQ(rect.front, 45);
    EXPECT_FLOAT_EQ(rect.back, -25);
    EXPECT_FLOAT_EQ(rect.heightOffset, -2);
    EXPECT_FLOAT_EQ(rect.u, 160);   // texture cell of the stock row

    // Filled with ones to show that stock index 28 leaves the caller's rectangle as it was.
    SHADOW_RECT untouched{1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_FALSE(GetCarShadowTexture(2, &untouched));
    EXPECT_FLOAT_EQ(untouched.left, 1);
    EXPECT_FALSE(GetCarShadowTexture(7, &untouched));

    // Spot checks of the stock table.
    EXPECT_FLOAT_EQ(gStockCarShadowRects[27].left, -74);
    EXPECT_FLOAT_EQ(gStockCarShadowRects[22].v, 192);
    EXPECT_FLOAT_EQ(gStockCarShadowRects[15].front, 56);
}

TEST_F(CarCatalogueTest, OwnShadowImageIsBoundInPage84) {
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    BeginRenderFrame(facade);
    ks::ByteWriter w;
    WriteBmp24(w, 256, 256, std::vector<uint8_t>(256 * 256 * 4, 10));
    dir_.write("cars/own/shadow.bmp", std::string(w.bytes.begin(), w.bytes.end()));
    MakeCars(1);
    SetCarShadowInfo(0, "D:\\cars\\own\\shadow.bmp", nullptr, -2);
    SHADOW_RECT rect{};
    EXPECT_TRUE(GetCarShadowTexture(0, &rect));
    EXPECT_EQ(gTexturePages[84].texture, gCarShadows.at(0).texture);
    // An own image is used whole, 256 wide, where the stock cell above is 32.
    EXPECT_FLOAT_EQ(rect.width, 256);
    SetCarShadowInfo(0, "cars/own/other.bmp", nullptr, -2);   // releases the old texture
    EXPECT_EQ(gCarShadows.at(0).texture, nullptr);
    EXPECT_TRUE(gTextureRegistry.empty());
    DestroyRenderer(facade);
}

TEST_F(CarCatalogueTest, CustomCarShadowsFollowTheSort) {
    SetCarShadowInfo(3, nullptr, nullptr, 1);
    SetCarShadowInfo(49, nullptr, nullptr, 10);
    SetCarShadowInfo(50, "cars/b/shadow.bmp", nullptr, 11);
    // Entry i names the old id whose shadow moves to id 49 + i, so 49 takes over from 50 and 50
    // from 49. The swap must not overwrite one record before it has been read. Car 3 is not in the
    // range and keeps its own.
    const int32_t ids[2] = {50, 49};
    RemapCustomCarShadows(ids, 2);
    EXPECT_EQ(gCarShadows.at(3).stockIndex, 1);
    EXPECT_EQ(gCarShadows.at(49).stockIndex, 11);
    EXPECT_EQ(gCarShadows.at(49).imagePath, "cars/b/shadow.bmp");
    EXPECT_EQ(gCarShadows.at(50).stockIndex, 10);
}

// Opponent choice over cars 0..39: eligible ones have rating id % 5 unless set.
class OpponentTest : public CarCatalogueTest {
protected:
    // Cars are CPU-selectable by default, so the flag is cleared here and a test turns on just the
    // ones it needs through Eligible.
    void SetUp() override {
        MakeCars(40);
        for (int id = 0; id < 40; id++) {
            gCarInfo[id].rating = id % 5;
            GetCarInfoExt(id)->cpuSelectable = 0;
        }
        ks::gGameplayRandom.Seed(1);
    }
    // Adds to the cars already eligible; it does not clear earlier ones.
    void Eligible(std::initializer_list<int> ids) {
        for (int id : ids) GetCarInfoExt(id)->cpuSelectable = 1;
    }
};

TEST_F(OpponentTest, LeastUsedCarIsChosen) {
    Eligible({0, 1, 2, 3, 4, 5, 6, 7});
    // Cars already on the grid. Car 7 is the one eligible car not in use, so it must be picked on
    // each draw.
    const int32_t seven[] = {0, 1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 20; i++) EXPECT_EQ(PickRandomOpponentCar(-1, 0, seven, 7), 7);
    // Car 4 appears once and the others twice, so the lowest use count wins even when no car is
    // unused.
    const int32_t twice[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6, 7, 7};
    for (int i = 0; i < 20; i++) EXPECT_EQ(PickRandomOpponentCar(-1, 0, twice, 15), 4);
    std::set<int> seen;
    // With nothing in use the eight cars tie, and the draw has to reach each of them.
    for (int i = 0; i < 200; i++) seen.insert(PickRandomOpponentCar(-1, 0, nullptr, 0));
    EXPECT_EQ(seen.size(), 8u);
}

TEST_F(OpponentTest, NeverChoosesTheReservedIds) {
    Eligible({22, 27, 28, 29, 30, 31, 32, 33, 34});
    // No candidate is left, so the player's car, the second argument, comes back. The flag set by
    // Eligible does not override the reserved ids.
    for (int i = 0; i < 50; i++) EXPECT_EQ(PickRandomOpponentCar(-1, 5, nullptr, 0), 5);
    EXPECT_FALSE(IsCarRandomEligible(22));
    EXPECT_FALSE(IsCarRandomEligible(30));
    Eligible({21, 35});
    std::set<int> seen;
    for (int i = 0; i < 100; i++) seen.insert(PickRandomOpponentCar(-1, 5, nullptr, 0));
    EXPECT_EQ(seen, (std::set<int>{21, 35}));
    gCarInstalled[35] = 0;
    EXPECT_FALSE(IsCarRandomEligible(35));
}

TEST_F(OpponentTest, RatingFilter) {
    Eligible({2, 7, 12, 3, 4});
    for (int i = 0; i < 50; i++) {
        // Car 17 has rating 17 % 5 = 2, which leaves cars 2, 7 and 12 to choose from.
        int car = PickRandomOpponentCar(-2, 17, nullptr, 0);   // player rating 2
        EXPECT_EQ(gCarInfo[car].rating, 2);
    }
    EXPECT_EQ(PickRandomOpponentCar(1, 17, nullptr, 0), 17);   // no rating-1 car
    EXPECT_EQ(ResolveRatingFilter(-2, 17), 2);
    // Car 99 is outside the table and has no rating to take, so the filter stays at -2.
    EXPECT_EQ(ResolveRatingFilter(-2, 99), -2);
    EXPECT_EQ(ResolveRatingFilter(3, 17), 3);
    // The order runs -2, -1, then the ratings up to 4, and wraps round. Ratings without an
    // eligible car are passed over.
    EXPECT_EQ(CycleRatingFilter(4, 1), -2);
    EXPECT_EQ(CycleRatingFilter(-2, -1), 4);
    EXPECT_EQ(CycleRatingFilter(-1, 1), 2);    // no CPU car of rating 0 or 1
    EXPECT_EQ(CycleRatingFilter(2, 1), 3);
    // Car 4 was the one eligible car of rating 4, so stepping back from -2 now lands on 3.
    GetCarInfoExt(4)->cpuSelectable = 0;
    EXPECT_EQ(CycleRatingFilter(-2, -1), 3);
    EXPECT_STREQ(GetRatingFilterName(-2), L"Same as player");
    EXPECT_STREQ(GetRatingFilterName(-1), L"Any");
}

} // namespace
