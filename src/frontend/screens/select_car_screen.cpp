/*
 * Runs the car choice of one menu player, from correcting the stored car to handing back the
 * result. Process settles the presentation once on entry, replaces a car that may not be chosen
 * and opens the list; after that the input handlers do the work. They change the car through
 * SetCar and finish with Return(1) or Return(-1). Whether the dialog is open is kept in
 * gCarDialogOverlay in 2-D mode and in the stand's dialogFlag in world mode. During an online
 * session Process keeps checking the car against the room's rating.
 */
#include "frontend/screens/select_car_screen.h"

#include <algorithm>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_services.h"
#include "frontend/preview/car_preview.h"
#include "frontend/preview/car_stands.h"
#include "frontend/world/frontend_world.h"
#include "online/online_services.h"
#include "physics/car_setup.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "race/split_screen.h"
#include "vehicle/car_boxes.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

constinit CSelectCarStateEngine gSelectCarScreen;

int32_t gCarDialogOverlay = 0;
int32_t gSplitCarSelectDraw = 0;

namespace {

constexpr int32_t TEXT_SELECT_CAR = 14;
constexpr int32_t kListViewpoint = 2;
constexpr int32_t kDialogViewpoint = 3;

// Page flags of the two presentations.
constexpr uint32_t kWorldFlags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM;
constexpr uint32_t kFlatListFlags = PAGE_IN_LEFT | PAGE_OUT_LEFT | PAGE_NO_FRAME;
constexpr uint32_t kFlatDialogFlags = PAGE_IN_BOTTOM | PAGE_OUT_BOTTOM;

// The presentation chosen when the screen was entered.
bool sFlat = false;

// Clamped because the result indexes gCarStands and the per-player box states; -1 becomes player
// 0.
int32_t MenuPlayer() { return std::clamp(gMenuPlayer, 0, MENU_PLAYER_COUNT - 1); }

CAR_STAND& Stand() { return gCarStands[MenuPlayer()]; }

// Both copies are written together so that the session's menu car cannot drift from the profile;
// Car() reads the profile alone.
void SetCar(int32_t car) {
    ProfileCarOf(MenuPlayer()) = car;
    gSession.menuCar = car;
}

int32_t Car() { return ProfileCarOf(MenuPlayer()); }

void ShowList() {
    ShowMenu(&gCarListPage);
    gMenuServices.MoveFrontendCamera(kListViewpoint);
}

// The pages are globals that keep their values between entries, so both presentations write every
// field that differs.
void ConfigurePages(bool flat) {
    gCarListPage.flags = flat ? kFlatListFlags : kWorldFlags;
    gCarListPage.fixedWidth = flat ? 640.0f : 0.0f;
    gCarListPage.fixedHeight = flat ? 1.0f : 0.0f;
    gCarDialogPage.flags = flat ? kFlatDialogFlags : kWorldFlags;
}

// A car installed and of the rating the multiplayer context allows.
bool QualifiesInMultiplayer(int32_t car) {
    if (!IsCarInstalled(car)) return false;
    const int32_t rating = gCarInfo[car].rating;
    if (gOnlineSessionActive && gRoomRules.carRating >= 0 && rating != gRoomRules.carRating) return false;
    if (gSplitSetupActive && gSplitCarRating >= 0 && rating != gSplitCarRating) return false;
    return true;
}

// Select: every shown box goes home and the screen returns 1, unless the car
// breaks the room's rating (then the press is swallowed).
int32_t Confirm() {
    // Tested again although the list did so before opening the dialog: the host can change the
    // rating meanwhile, and when no other car fits, Process leaves the choice alone.
    if (!CarMatchesRoomRating(Car())) return 1;
    SendShownBoxesHome();
    gSelectCarScreen.Return(1);
    return 1;
}

int32_t CycleSkin(int32_t step) {
    CycleCarSkin(Car(), step);
    return 1;
}

} // namespace

MENU_PAGE gCarListPage = {
    .title = TEXT_SELECT_CAR,
    .flags = kWorldFlags,
    .input = HandleCarListInput,
    .draw = DrawCarListPage,
    .x = 48.0f,
    .y = 100.0f,
};

MENU_PAGE gCarDialogPage = {
    .title = TEXT_SELECT_CAR,
    .flags = kWorldFlags,
    .input = HandleCarDialogInput,
    .draw = DrawCarDialogPage,
};

bool IsFlatCarSelection() { return sFlat || gSplitCarSelectDraw != 0; }   // a split-screen panel is always 2-D

int32_t StepSelectableCar(int32_t car, int32_t direction) {
    if (!IsMultiplayerContext()) return direction > 0 ? NextSelectableCar(car) : PrevSelectableCar(car);
    const int32_t count = gCarCount;
    if (count <= 0) return car;
    const int32_t step = direction > 0 ? 1 : -1;
    for (int32_t k = 1; k <= count; ++k) {
        // The double modulo keeps the index in range from an invalid start too. With 5 cars, car 0
        // stepping back gives (0 + 5 - 1) % 5 = 4; car -1 at k = 5 gives -1, which becomes 4. For
        // a valid car the last candidate is the car itself.
        const int32_t candidate = ((car + count + k * step) % count + count) % count;
        if (QualifiesInMultiplayer(candidate)) return candidate;
    }
    // No car qualified. The caller gets its own car back and must test it if the rating matters.
    return car;
}

bool IsCarDialogOverlayActive() { return sFlat && gCarDialogOverlay != 0; }

bool IsCarPreviewReady() {
    if (sFlat) return true;
    const int32_t p = MenuPlayer();
    const CAR_STAND& stand = gCarStands[p];
    return stand.previewCar && stand.shownBox && stand.shownBox->state[p] == CAR_BOX_DELIVERED;
}

int32_t HandleCarListInput(MENU_STATE*, int32_t action) {
    if (sFlat && gCarDialogOverlay) {
        if (action == MENU_HANDLER_BACK) {
            gCarDialogOverlay = 0;
            return 1;
        }
        if (!IsCarPreviewReady()) return 0;
        switch (action) {
        case MENU_HANDLER_LEFT: return CycleSkin(-1);
        case MENU_HANDLER_RIGHT: return CycleSkin(+1);
        case MENU_HANDLER_SELECT: return Confirm();
        default: return 0;
        }
    }
    switch (action) {
    case MENU_HANDLER_LEFT:
    case MENU_HANDLER_RIGHT:
        // With the dialog flag up the car stays fixed, even if the list page still receives a
        // press.
        if (Stand().dialogFlag) return 0;
        SetCar(StepSelectableCar(Car(), action == MENU_HANDLER_LEFT ? -1 : +1));
        return 1;
    case MENU_HANDLER_BACK: gSelectCarScreen.Return(-1); return 1;
    case MENU_HANDLER_SELECT:
        // The press counts as handled but opens nothing.
        if (!CarMatchesRoomRating(Car())) return 1;
        if (sFlat) {
            gCarDialogOverlay = 1;
            return 1;
        }
        ResetCarPreviewView();
        Stand().dialogFlag = 1;
        ShowMenu(&gCarDialogPage);
        gMenuServices.MoveFrontendCamera(kDialogViewpoint);
        return 1;
    default: return 0;
    }
}

int32_t HandleCarDialogInput(MENU_STATE*, int32_t action) {
    if (action == MENU_HANDLER_BACK) {
        const int32_t p = MenuPlayer();
        CAR_STAND& stand = gCarStands[p];
        stand.dialogFlag = 0;
        // Takes the box out of the delivered state, so IsCarPreviewReady is false until the car
        // has been delivered again.
        SetCarBoxState(stand.shownBox, p, CAR_BOX_PRESENTED);
        ShowList();
        return 1;
    }
    // Back is dealt with above this test, so the player can leave while the box is still
    // delivering; skins and Select have to wait.
    if (!IsCarPreviewReady()) return 0;
    switch (action) {
    case MENU_HANDLER_LEFT: return CycleSkin(-1);
    case MENU_HANDLER_RIGHT: return CycleSkin(+1);
    case MENU_HANDLER_SELECT: return Confirm();
    default: return 0;
    }
}

const wchar_t* CSelectCarStateEngine::GetName() { return L"SelectCar"; }

int32_t CSelectCarStateEngine::Process() {
    if (state == 0) {
        ResetCarPreviewView();
        gCarDialogOverlay = 0;
        // Decided once per entry, so pages and handlers agree until the screen is left.
        sFlat = gBackgroundRaceActive || gSplitSetupActive || IsRaceTrackFrontend();
        ConfigurePages(sFlat);
        PrepareCarBoxes();
        // The list is never opened here, and the profile's car stays as it is.
        if (gSession.randomCars) {
            Return(1);
            UpdateMenu(gMenu);
            return 1;
        }
        Stand().dialogFlag = 0;
        int32_t car = Car();
        if (!IsCarUnlockedForSelection(car)) {
            car = 0;
            // Car 0 itself may be locked or disabled: the screen never offers
            // a car that cannot be raced.
            if (!IsCarUnlockedForSelection(car)) car = StepSelectableCar(car, +1);
        }
        // Follows the unlock correction, as the replacement car may have the wrong rating.
        if (!CarMatchesRoomRating(car)) car = StepSelectableCar(car, +1);
        SetCar(car);
        ShowList();
        state = 1;
    } else if (gOnlineSessionActive) {
        // A host who changes the room's rating moves the choice on.
        const int32_t car = Car();
        // Checked first because the rating test below indexes gCarInfo with this car.
        const bool invalid = car < 0 || car >= gCarCount;
        if (invalid || (gRoomRules.carRating >= 0 && gCarInfo[car].rating != gRoomRules.carRating)) {
            const int32_t next = StepSelectableCar(car, +1);
            // StepSelectableCar returns the same car when none fits. Without this test the list
            // would be reopened on every pass.
            if (CarMatchesRoomRating(next)) {
                SetCar(next);
                Stand().dialogFlag = 0;
                ShowList();
            }
        }
    }
    UpdateMenu(gMenu);
    return 1;
}
