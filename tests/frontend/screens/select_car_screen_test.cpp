// The car selection screen over a parent screen with the menu fixture's
// fakes: random cars, what left and right reach in single-player and in an
// online room, the world presentation's list and dialog pages, the 2-D
// overlay's two Backs, and the stats panel.
#include "frontend/screens/select_car_screen.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_fixture.h"
#include "frontend/menu/text_table.h"
#include "frontend/preview/car_preview.h"
#include "frontend/preview/car_stands.h"
#include "level/level_table.h"
#include "online/online_services.h"
#include "physics/player_slots.h"
#include "race/race_services.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

namespace {

using menutest::gFake;

// The screen below the one under test. SetUp enters it, so a Return from the car screen has
// somewhere to go and the tests can recognise it by address.
menutest::CMenuOnlyScreen gParent;

// Builds a catalogue of ten cars with three skins each and opens the car screen over gParent. Most
// tests call the input handlers directly and then look at the selection, the requested page, the
// camera moves and the car stand. The globals point into this object during a test, so TearDown
// has to detach them.
class SelectCarScreen : public menutest::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        LoadDefaultTexts();
        cars_.assign(10, CAR_INFO{});
        for (size_t i = 0; i < cars_.size(); ++i) {
            cars_[i].selectable = 1;
            // The ratings repeat every five cars, so each rating has two: rating 1 is cars 1 and
            // 6, rating 2 is 2 and 7, rating 4 is 4 and 9.
            cars_[i].rating = int32_t(i % 5);
            std::snprintf(cars_[i].name, sizeof cars_[i].name, "Car %d", int(i));
        }
        // Points into the vector's storage, so cars_ must not grow or be reassigned until TearDown
        // has put the old pointer back. Tests may change the elements in place.
        gCarInfo = cars_.data();
        gCarCount = int32_t(cars_.size());
        installed_ = gCarInstalled;
        // The installed flags and the skin sets are indexed by car number, so both get the same
        // length as the catalogue.
        gCarInstalled.assign(cars_.size(), 1);
        skins_ = gCarSkins;
        gCarSkins.assign(cars_.size(), CAR_SKIN_SET{});
        for (CAR_SKIN_SET& set : gCarSkins) {
            set.imagePaths = {"a.bmp", "b.bmp", "c.bmp"};
            set.names = {"Default", "Blue", "Red"};
        }
        savedCar_ = gSelectedCar;
        gSelectedCar = 2;
        gMenuPlayer = 0;
        gSession.randomCars = 0;
        savedFrontend_ = gFrontendLevelName;
        savedLevels_ = gLevelCount;
        savedBackground_ = gBackgroundRaceActive;
        // Overwrites the frontend level name, the level count and the background race flag, so it
        // must come after the three saves above.
        UseWorld(true);
        for (CAR_STAND& stand : gCarStands) stand = CAR_STAND{};
        gOnlineSessionActive = false;
        gRoomRules.carRating = -1;
        gParent.Enter(nullptr);
    }
    void TearDown() override {
        gCurrentStateEngine = nullptr;
        // Deliver leaves a stand pointing at box_ and slot_, members of this object, so the stands
        // are cleared before it is destroyed.
        for (CAR_STAND& stand : gCarStands) stand = CAR_STAND{};
        gOnlineSessionActive = false;
        gRoomRules.carRating = -1;
        gCarDialogOverlay = 0;
        gBackgroundRaceActive = savedBackground_;
        ResetLevelTable();
        gLevelCount = savedLevels_;
        gFrontendLevelName = savedFrontend_;
        gSelectedCar = savedCar_;
        gCarSkins = skins_;
        gCarInstalled = installed_;
        gCarInfo = savedInfo_;
        gCarCount = savedCount_;
        MenuTest::TearDown();
    }

    // The world presentation (the stock frontend world) or the 2-D one (a
    // race behind the menus).
    void UseWorld(bool world) {
        ResetLevelTable();
        gLevelTable[13].kind = LEVEL_KIND_FRONTEND;   // as discovery makes it
        gFrontendLevelName = "frontend";
        gLevelCount = LEVEL_STOCK_COUNT;
        // This flag alone tells the two presentations apart here; the level table is set up the
        // same way for both.
        gBackgroundRaceActive = world ? 0 : 1;
    }
    // Runs one frame only, which is why the tests look at the requested page and not at a page
    // that has finished arriving.
    void Open() {
        gParent.Push(&gSelectCarScreen);
        ScreenFrame();
    }
    // Goes straight to the list's handler, so a test can see its result: 1 for an input that was
    // taken, 0 for one that was not. It expects the MENU_HANDLER codes, not the MENU codes given
    // to ScreenFrame.
    static int32_t Press(int32_t action) { return HandleCarListInput(&gMenu, action); }
    static int32_t PressInDialog(int32_t action) { return HandleCarDialogInput(&gMenu, action); }
    // The cars Right reaches from the selection until it comes back.
    static std::vector<int32_t> Walk(int32_t action) {
        std::vector<int32_t> seen;
        const int32_t first = gSelectedCar;
        // Stepping comes before the test, so a lone car is recorded once as its own neighbour. The
        // limit of 40 ends a walk that never returns to its start.
        do {
            Press(action);
            seen.push_back(gSelectedCar);
        } while (gSelectedCar != first && seen.size() < 40);
        return seen;
    }
    // The menu player's box has delivered the car.
    void Deliver() {
        box_ = CAR_BOX_DATA{};
        box_.state[0] = CAR_BOX_DELIVERED;
        // Both pointers are set, the car on the stand and the box shown there, since a delivered
        // box state has to be reachable from the menu player's stand.
        gCarStands[0].previewCar = &slot_;
        gCarStands[0].shownBox = &box_;
    }

    std::vector<CAR_INFO> cars_;
    std::vector<uint8_t> installed_;
    std::vector<CAR_SKIN_SET> skins_;
    CAR_BOX_DATA box_{};
    PLAYER_SLOT slot_{};
    // This pointer and the count below are captured when the object is constructed, before SetUp
    // installs the test catalogue; the other saved values are taken in SetUp.
    CAR_INFO* savedInfo_ = gCarInfo;
    int32_t savedCount_ = gCarCount;
    int32_t savedCar_ = 0;
    std::string savedFrontend_;
    int32_t savedLevels_ = 0;
    int32_t savedBackground_ = 0;
};

TEST_F(SelectCarScreen, RandomCarsReturnOneAtOnceWithoutAPage) {
    gSession.randomCars = 1;
    Open();
    EXPECT_EQ(gCurrentStateEngine, &gParent);
    EXPECT_EQ(gSelectCarScreen.status, 1);
    EXPECT_NE(gMenu.requestedPage, &gCarListPage);
    // Viewpoint 2 belongs to the car list, so it must not be the last camera move; no move at all
    // is fine too.
    EXPECT_TRUE(gFake.cameraMoves.empty() || gFake.cameraMoves.back() != 2);
    EXPECT_EQ(gSelectedCar, 2) << "no car is chosen";
}

TEST_F(SelectCarScreen, OpensOnTheListAtViewpointTwoWithTheProfileCar) {
    Open();
    EXPECT_EQ(gCurrentStateEngine, &gSelectCarScreen);
    EXPECT_EQ(gMenu.requestedPage, &gCarListPage);
    EXPECT_EQ(gFake.cameraMoves.back(), 2);
    EXPECT_EQ(gSession.menuCar, 2);
    EXPECT_FALSE(IsFlatCarSelection());
    EXPECT_EQ(gCarListPage.flags, PAGE_IN_LEFT | PAGE_OUT_BOTTOM);
    // Entered behind a race, the same pages are the 2-D presentation's.
    gSelectCarScreen.Return(-1);
    // The presentation is changed while the screen is closed, and opening it again gives the pages
    // their new flags and width.
    UseWorld(false);
    Open();
    EXPECT_TRUE(IsFlatCarSelection());
    EXPECT_EQ(gCarListPage.flags, PAGE_IN_LEFT | PAGE_OUT_LEFT | PAGE_NO_FRAME);
    EXPECT_EQ(gCarListPage.fixedWidth, 640.0f);
    EXPECT_EQ(gCarDialogPage.flags, PAGE_IN_BOTTOM | PAGE_OUT_BOTTOM);
}

TEST_F(SelectCarScreen, AProfileCarThatCannotBeRacedIsNeverOffered) {
    struct Case {
        std::vector<int32_t> locked;
        int32_t profile, expected;
    } cases[] = {
        {{}, 4, 4},
        {{4}, 4, 0},          // falls back to car 0
        {{4, 0}, 4, 1},       // car 0 locked too: the next car that can be raced
        {{4, 0, 1, 2}, 4, 3},
        {{}, 40, 0},          // outside the catalogue
    };
    for (const Case& c : cases) {
        // The locks of the previous case are still in cars_, so all are lifted before this case
        // sets its own.
        for (CAR_INFO& car : cars_) car.selectable = 1;
        for (int32_t car : c.locked) cars_[size_t(car)].selectable = 0;
        gSelectedCar = c.profile;
        Open();
        EXPECT_EQ(gSelectedCar, c.expected) << c.profile;
        EXPECT_EQ(gSession.menuCar, c.expected) << c.profile;
        gSelectCarScreen.Return(-1);
    }
}

TEST_F(SelectCarScreen, SinglePlayerSteppingSkipsLockedCarsAndOneCarStaysPut) {
    struct Case {
        std::vector<int32_t> selectable;
        int32_t from;
        std::vector<int32_t> right, left;
    } cases[] = {
        {{2, 5, 7}, 2, {5, 7, 2}, {7, 5, 2}},
        {{0, 9}, 9, {0, 9}, {0, 9}},
        {{4}, 4, {4}, {4}},
    };
    for (const Case& c : cases) {
        for (CAR_INFO& car : cars_) car.selectable = 0;
        for (int32_t car : c.selectable) cars_[size_t(car)].selectable = 1;
        gSelectedCar = c.from;
        Open();
        // The walk to the right ends on the car it began with, so the walk to the left starts from
        // the same place. With 2, 5 and 7 open, right from 2 gives 5, 7, 2 and left gives 7, 5, 2.
        EXPECT_EQ(Walk(MENU_HANDLER_RIGHT), c.right) << c.from;
        EXPECT_EQ(Walk(MENU_HANDLER_LEFT), c.left) << c.from;
        EXPECT_EQ(gSession.menuCar, gSelectedCar);
        gSelectCarScreen.Return(-1);
    }
    // A car with a cheat mark is locked as well.
    for (CAR_INFO& car : cars_) car.selectable = 1;
    // One non-zero mark is enough to lock the car although selectable is still 1, so Right goes
    // from 2 past 3 to 4.
    cars_[3].cheatMarks[1] = 1;
    gSelectedCar = 2;
    Press(MENU_HANDLER_RIGHT);
    EXPECT_EQ(gSelectedCar, 4);
}

TEST_F(SelectCarScreen, ARoomRatedProOffersOnlyProCarsAndFollowsTheHost) {
    gOnlineSessionActive = true;
    gRoomRules.carRating = 4;
    cars_[9].selectable = 0;   // locks do not count in a room
    gSelectedCar = 2;
    Open();
    EXPECT_EQ(gSelectedCar, 4) << "a car that breaks the rating is stepped forward";
    // Cars 4 and 9 have rating 4. Car 9 is on the walk despite its lock, since a room goes by the
    // rating.
    EXPECT_EQ(Walk(MENU_HANDLER_RIGHT), (std::vector<int32_t>{9, 4}));
    // The host changes the room's rating: the next frame moves the choice on.
    gRoomRules.carRating = 2;
    // Car 4 no longer fits, and the search goes forward from it: 5 and 6 have ratings 0 and 1, and
    // 7 has rating 2.
    ScreenFrame();
    EXPECT_EQ(gSelectedCar, 7);
    EXPECT_EQ(gSession.menuCar, 7);
    // Select on a car that breaks the rating is swallowed.
    gRoomRules.carRating = 1;
    // No frame runs after the change, so car 7 is still chosen and the handler itself has to
    // refuse it. It returns 1, the input being used up, but opens no dialog.
    EXPECT_EQ(Press(MENU_HANDLER_SELECT), 1);
    EXPECT_EQ(gCarStands[0].dialogFlag, 0);
    EXPECT_EQ(gCurrentStateEngine, &gSelectCarScreen);
}

TEST_F(SelectCarScreen, SplitScreenSetUpWalksTheChosenRating) {
    ResetSplitSession();
    gSplitSetupActive = 1;
    // The fixture does not keep this rating, so the test saves it and puts it back itself.
    const int32_t savedRating = gSplitCarRating;
    gSplitCarRating = 1;
    gCarInstalled[6] = 0;
    // Rating 1 leaves cars 1 and 6. With 6 not installed, the search goes all the way round and
    // ends on the car it started from.
    EXPECT_EQ(StepSelectableCar(1, +1), 1) << "car 6 is not installed";
    gCarInstalled[6] = 1;
    EXPECT_EQ(StepSelectableCar(1, +1), 6);
    // Going back from 1 passes 0 and wraps to the end of the catalogue, where 6 is the first
    // match.
    EXPECT_EQ(StepSelectableCar(1, -1), 6);
    // With -1 no rating is asked for, so the very next car, 2, is taken.
    gSplitCarRating = -1;
    cars_[2].selectable = 0;
    EXPECT_EQ(StepSelectableCar(1, +1), 2) << "locks do not count";
    gSplitCarRating = savedRating;
}

TEST_F(SelectCarScreen, TheWorldDialogWaitsForTheDelivery) {
    Open();
    // Select does three things at once here: it raises the stand's dialog flag, requests the
    // dialog page and moves the camera to viewpoint 3.
    ASSERT_EQ(Press(MENU_HANDLER_SELECT), 1);
    EXPECT_EQ(gCarStands[0].dialogFlag, 1);
    EXPECT_EQ(gMenu.requestedPage, &gCarDialogPage);
    EXPECT_EQ(gFake.cameraMoves.back(), 3);
    // The list holds while the flag is set.
    EXPECT_EQ(Press(MENU_HANDLER_RIGHT), 0);
    EXPECT_EQ(gSelectedCar, 2);
    // No skin and no Select before the car is on its stand.
    EXPECT_FALSE(IsCarPreviewReady());
    EXPECT_EQ(PressInDialog(MENU_HANDLER_RIGHT), 0);
    EXPECT_EQ(GetCarSelectedSkin(2), 0);
    EXPECT_EQ(PressInDialog(MENU_HANDLER_SELECT), 0);
    EXPECT_EQ(gCurrentStateEngine, &gSelectCarScreen);
    // From here the preview counts as ready, and the same inputs that returned 0 above are
    // accepted.
    Deliver();
    EXPECT_TRUE(IsCarPreviewReady());
    EXPECT_EQ(PressInDialog(MENU_HANDLER_RIGHT), 1);
    EXPECT_EQ(GetCarSelectedSkin(2), 1);
    EXPECT_EQ(PressInDialog(MENU_HANDLER_LEFT), 1);
    // There are three skins, so the second Left goes from 0 round to 2.
    EXPECT_EQ(PressInDialog(MENU_HANDLER_LEFT), 1);
    EXPECT_EQ(GetCarSelectedSkin(2), 2);
    EXPECT_EQ(PressInDialog(MENU_HANDLER_SELECT), 1);
    EXPECT_EQ(gCurrentStateEngine, &gParent);
    EXPECT_EQ(gSelectCarScreen.status, 1);
    EXPECT_EQ(box_.state[0], CAR_BOX_HOME) << "confirming sends the shown box home";
}

TEST_F(SelectCarScreen, BackFromTheDialogSendsTheBoxBackToTheCamera) {
    Open();
    Press(MENU_HANDLER_SELECT);
    Deliver();
    // Non-zero values are planted first, so the checks below prove that Back resets the timer and
    // the home mark and does not merely find them at zero.
    box_.atHome[0] = 1;
    box_.timer[0] = 2.0f;
    EXPECT_EQ(PressInDialog(MENU_HANDLER_BACK), 1);
    EXPECT_EQ(gCarStands[0].dialogFlag, 0);
    EXPECT_EQ(box_.state[0], CAR_BOX_PRESENTED);
    EXPECT_EQ(box_.timer[0], 0.0f);
    EXPECT_EQ(box_.atHome[0], 0);
    EXPECT_EQ(gMenu.requestedPage, &gCarListPage);
    EXPECT_EQ(gFake.cameraMoves.back(), 2);
    // Back on the list leaves the screen.
    EXPECT_EQ(Press(MENU_HANDLER_BACK), 1);
    EXPECT_EQ(gSelectCarScreen.status, -1);
    EXPECT_EQ(gCurrentStateEngine, &gParent);
}

TEST_F(SelectCarScreen, TheFirstBackClosesTheOverlayTheSecondLeaves) {
    UseWorld(false);
    Open();
    EXPECT_FALSE(IsCarDialogOverlayActive());
    // The 2-D presentation has no box to wait for, so the preview is ready without Deliver.
    EXPECT_TRUE(IsCarPreviewReady());
    // Select raises an overlay on the list instead of changing pages, so the list's handler keeps
    // getting the input, and its left, right and Back act differently while the overlay is up.
    EXPECT_EQ(Press(MENU_HANDLER_SELECT), 1);
    EXPECT_TRUE(IsCarDialogOverlayActive());
    EXPECT_EQ(Press(MENU_HANDLER_RIGHT), 1);
    EXPECT_EQ(gSelectedCar, 2) << "left and right change the skin in the overlay";
    EXPECT_EQ(GetCarSelectedSkin(2), 1);
    EXPECT_EQ(Press(MENU_HANDLER_BACK), 1);
    EXPECT_FALSE(IsCarDialogOverlayActive());
    EXPECT_EQ(gCurrentStateEngine, &gSelectCarScreen);
    EXPECT_EQ(Press(MENU_HANDLER_BACK), 1);
    EXPECT_EQ(gCurrentStateEngine, &gParent);
    EXPECT_EQ(gSelectCarScreen.status, -1);
}

TEST_F(SelectCarScreen, StatBarsGlideATenthPerDrawAndMissingStatisticsShowQuestionMarks) {
    Open();
    cars_[2].topEnd = 3000.0f;
    cars_[2].acc = 2.0f;
    cars_[2].weight = 2.0f;
    CAR_INFO_EXT& ext = *GetCarInfoExt(2);
    const int32_t savedStats = ext.statistics;
    ext.statistics = 1;
    // Each draw moves the shown value a tenth of the way to the car's own. Speed goes from 2000
    // towards 3000: 2100, then 2100 + 90 = 2190. Acceleration falls from 12 towards 2, giving 11,
    // and weight rises from 1 towards 2, giving 1.1.
    gShownCarSpeed[0] = 2000.0f;
    gShownCarAccel[0] = 12.0f;
    gShownCarWeight[0] = 1.0f;
    gFake.texts.clear();
    DrawCarListPage(&gMenu, &gCarListPage);
    EXPECT_FLOAT_EQ(gShownCarSpeed[0], 2100.0f);
    EXPECT_FLOAT_EQ(gShownCarAccel[0], 11.0f);
    EXPECT_FLOAT_EQ(gShownCarWeight[0], 1.1f);
    DrawCarListPage(&gMenu, &gCarListPage);
    EXPECT_FLOAT_EQ(gShownCarSpeed[0], 2190.0f);
    auto count = [](const wchar_t* text) {
        return std::count_if(gFake.texts.begin(), gFake.texts.end(),
                             [&](const menutest::DRAWN_TEXT& t) { return t.text == text; });
    };
    // Two draws have run since the texts were cleared, and the name is drawn once in each.
    EXPECT_EQ(count(L"Car 2"), 2);
    EXPECT_EQ(count(L"???"), 0);
    gFake.texts.clear();
    ext.statistics = 0;
    DrawCarListPage(&gMenu, &gCarListPage);
    // One mark for each of the three statistics. The shown speed stays at 2190, as a draw without
    // bars does not move the values.
    EXPECT_EQ(count(L"???"), 3);
    EXPECT_FLOAT_EQ(gShownCarSpeed[0], 2190.0f) << "no bar, no glide";
    ext.statistics = savedStats;
}

TEST_F(SelectCarScreen, ASplitScreenDrawShowsThePlayersSkinAndLeavesTheSharedOne) {
    Open();
    gCarSkins[2].selected = 1;
    DrawSplitScreenCarSelect(&gMenu, 1, 2, 1);
    // The split-screen draw must leave shared state as it found it: the car's common skin is still
    // 1, and the split-draw and overlay flags are both zero afterwards.
    EXPECT_EQ(GetCarSelectedSkin(2), 1);
    EXPECT_EQ(gSplitCarSelectDraw, 0);
    EXPECT_EQ(gCarDialogOverlay, 0);
}

} // namespace
