// The join page's per-player work: joining, name entry (typed on the
// keyboard or picked on the on-screen keyboard), car and skin choice, ready
// and the countdown to the race.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/sound_events.h"
#include "frontend/menu/menu_controller.h"
#include "platform/frame_clock.h"
#include "platform/local_input.h"
#include "race/session_state.h"
#include "race/split_engine.h"
#include "race/split_screen.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

namespace {

constexpr int32_t kSoundType = 18, kSoundForward = 19, kSoundBack = 20, kSoundSkin = 21;

void PlayMenuSound(int32_t sound) { PlaySoundEvent(sound, 0, nullptr, 44100, 127); }

// The search stops after SPLIT_NAME_MAX + 1 characters instead of running on through memory when
// no terminator is found.
int32_t NameLength(int32_t player) {
    return int32_t(strnlen(SplitPlayerName(player), SPLIT_NAME_MAX + 1));
}

// Skins of a car (at least 1; 1 outside the skin table).
int32_t SkinCount(int32_t car) {
    if (car < 0 || car >= int32_t(gCarSkins.size())) return 1;
    return std::max<int32_t>(1, int32_t(gCarSkins[car].names.size()));
}

// Leaves out the name and the car: EditSplitPlayerName plays its own sound, and StepPlayer
// compares the car separately.
bool SameRecord(const SPLIT_PLAYER_SETUP& a, const SPLIT_PLAYER_SETUP& b) {
    return a.state == b.state && a.keyboardCursor == b.keyboardCursor && a.lowerCase == b.lowerCase &&
           a.carConfirmed == b.carConfirmed && a.skin == b.skin;
}

// Keys 0 to 25 are the letters, so cursor 2 types 'C', or 'c' in lower case. Code 8 is
// EditSplitPlayerName's delete.
void TypeKey(int32_t player, SPLIT_PLAYER_SETUP& setup) {
    const int32_t k = setup.keyboardCursor;
    if (k == SPLIT_KEY_OK) FinishSplitNameEntry(player);
    else if (k >= 0 && k < 26) EditSplitPlayerName(player, (setup.lowerCase ? 'a' : 'A') + k);
    else if (k == SPLIT_KEY_SPACE) EditSplitPlayerName(player, ' ');
    else if (k == SPLIT_KEY_ZERO) EditSplitPlayerName(player, '0');
    else if (k == SPLIT_KEY_DEL) EditSplitPlayerName(player, 8);
}

void StepNameEntry(int32_t player, SPLIT_PLAYER_SETUP& setup, int32_t a) {
    // A keyboard player's letters arrive through RouteKeyToSplitNameEntry, so only the keys that
    // finish the name count here.
    if (gSplitDeviceIds[player] == SPLIT_KEYBOARD) {
        if (a == MENU_START || a == MENU_CONFIRM) FinishSplitNameEntry(player);
        return;
    }
    int32_t& k = setup.keyboardCursor;
    switch (a) {
    // Moves on a ring of 30 keys in rows of ten, adding instead of subtracting to stay
    // non-negative: 29 is one key back and 20 one row up. Left from key 0 gives 29, and up from
    // key 5 gives 25. A different SPLIT_KEY_COUNT needs new offsets.
    case MENU_LEFT: k = (k + 29) % SPLIT_KEY_COUNT; break;
    case MENU_RIGHT: k = (k + 1) % SPLIT_KEY_COUNT; break;
    case MENU_UP: k = (k + 20) % SPLIT_KEY_COUNT; break;
    case MENU_DOWN: k = (k + 10) % SPLIT_KEY_COUNT; break;
    case MENU_X: EditSplitPlayerName(player, 8); break;
    case MENU_Y: setup.lowerCase = !setup.lowerCase; break;
    case MENU_START: FinishSplitNameEntry(player); break;
    case MENU_CONFIRM: TypeKey(player, setup); break;
    default: break;
    }
}

// Works in two phases split by carConfirmed: left and right change the car first and its skin once
// the car is confirmed, while up and down change the skin in both.
void StepCarChoice(int32_t player, SPLIT_PLAYER_SETUP& setup, int32_t a) {
    int32_t& car = SplitPlayerCar(player);
    if (a == MENU_LEFT || a == MENU_RIGHT) {
        const int32_t d = a == MENU_LEFT ? -1 : +1;
        if (setup.carConfirmed) {
            const int32_t n = SkinCount(car);
            // Adding n keeps the sum non-negative: with 4 skins, left from skin 0 gives (4 - 1 +
            // 0) % 4 = 3.
            setup.skin = (n + d + setup.skin) % n;
        } else {
            car = NextSplitAllowedCar(car, d);
            // A skin number belongs to one car, and the next car may have fewer skins.
            setup.skin = 0;
        }
    }
    const int32_t n = SkinCount(car);
    if (a == MENU_UP) setup.skin = (setup.skin + n - 1) % n;
    else if (a == MENU_DOWN) setup.skin = (setup.skin + 1) % n;
    else if (a == MENU_X) setup.carConfirmed = 0;
    else if ((a == MENU_START || a == MENU_CONFIRM) && IsSplitCarAllowed(car)) {
        // The first press confirms the car and the second makes the player ready.
        if (setup.carConfirmed) setup.state = SPLIT_STATE_READY;
        else setup.carConfirmed = 1;
    } else if (a == MENU_Y) {
        setup.state = SPLIT_STATE_NAME;
    }
}

// The order of the tests decides the sound. Name entry comes first because left and right move the
// key cursor there, and directions come before the back test, which relies on state numbers
// growing from name through car to ready.
int32_t ChangeSound(const SPLIT_PLAYER_SETUP& before, const SPLIT_PLAYER_SETUP& after, int32_t a) {
    if (before.state == SPLIT_STATE_NAME && after.state == SPLIT_STATE_NAME) return kSoundType;
    if (a == MENU_LEFT || a == MENU_RIGHT) return kSoundType;
    if (a == MENU_UP || a == MENU_DOWN) return kSoundSkin;
    if (after.state < before.state || (before.carConfirmed && !after.carConfirmed)) return kSoundBack;
    return kSoundForward;
}

// One joined player's frame on the join page.
void StepPlayer(int32_t i) {
    SPLIT_PLAYER_SETUP& setup = gSplitPlayers[i];
    LocalInputState& input = gLocalInputs[i];
    if (setup.state == SPLIT_STATE_JOINED) {
        // Dropping the action and returning keeps the press that joined the player from also
        // typing a key or finishing the name.
        setup.state = SPLIT_STATE_NAME;
        input.menuAction = -1;
        return;
    }
    // A disconnected player keeps name, car and state, but UpdateSplitJoinPlayers holds the
    // countdown at 0 until the device is back.
    if (!gSplitConnected[i]) return;
    // A copy, since the steps below change the record in place.
    const SPLIT_PLAYER_SETUP before = setup;
    const int32_t carBefore = SplitPlayerCar(i);
    const int32_t a = input.menuAction;
    switch (setup.state) {
    case SPLIT_STATE_NAME: StepNameEntry(i, setup, a); break;
    case SPLIT_STATE_CAR: StepCarChoice(i, setup, a); break;
    case SPLIT_STATE_READY:
        if (a == MENU_X) {
            setup.state = SPLIT_STATE_CAR;
            setup.carConfirmed = 0;
        } else if (a == MENU_Y) {
            setup.state = SPLIT_STATE_NAME;
        }
        break;
    default: break;
    }
    // Sounds follow changes, not presses: up on a car with a single skin leaves everything equal
    // and stays silent.
    if (!SameRecord(before, setup) || carBefore != SplitPlayerCar(i)) PlayMenuSound(ChangeSound(before, setup, a));
}

} // namespace

bool IsSplitCarAllowed(int32_t car) {
    // The range test must stay first, as it guards the table lookups after it. A negative
    // gSplitCarRating admits every rating.
    if (car < 0 || car >= gCarCount || !IsCarInstalled(car)) return false;
    if (gSplitSetupActive && gSplitCarRating >= 0 && gCarInfo[car].rating != gSplitCarRating) return false;
    return true;
}

int32_t NextSplitAllowedCar(int32_t start, int32_t step) {
    const int32_t count = gCarCount;
    if (count <= 0) return start;
    for (int32_t k = 1; k <= count; ++k) {
        // Wraps both ways: with 10 cars, one step back from 0 gives 9. The last round, k = count,
        // reaches start itself, so a sole allowed car is found again. If none is allowed start
        // comes back unchanged, which is why StepCarChoice tests the car before confirming it.
        const int32_t car = ((start + count + k * step) % count + count) % count;
        if (IsSplitCarAllowed(car)) return car;
    }
    return start;
}

// Code 1 clears the name, 8 removes the last character and 32 to 126 append one while there is
// room; other codes change nothing. The sound depends on the length changing, so deleting from an
// empty name is silent.
void EditSplitPlayerName(int32_t player, int32_t code) {
    char* name = SplitPlayerName(player);
    const int32_t before = NameLength(player);
    int32_t length = before;
    if (code == 1) length = 0;
    else if (code == 8) length = std::max(0, length - 1);
    else if (code >= 32 && code <= 126 && length < SPLIT_NAME_MAX) name[length++] = char(code);
    name[length] = '\0';
    if (length != before) PlayMenuSound(kSoundType);
}

void FinishSplitNameEntry(int32_t player) {
    SPLIT_PLAYER_SETUP& setup = gSplitPlayers[player];
    int32_t& car = SplitPlayerCar(player);
    // The rating may have changed since this car was chosen. The skin and confirmation belonged to
    // the old car, so they go with it.
    if (!IsSplitCarAllowed(car)) {
        car = NextSplitAllowedCar(car, +1);
        setup.skin = 0;
        setup.carConfirmed = 0;
    }
    char* name = SplitPlayerName(player);
    // Players are numbered 1 to 4: one digit.
    if (name[0] == '\0') std::snprintf(name, sizeof gLocalPlayers[0].name, "Player%c", char('1' + player));
    setup.state = SPLIT_STATE_CAR;
}

// Steps all players before testing them, so a player who leaves the ready state this frame stops
// the countdown at once. At least two players must stay ready and connected for one unbroken
// second: with frames of 0.25 s the race starts on the fourth.
bool UpdateSplitJoinPlayers() {
    const int32_t count = std::clamp(gSplitPlayerCount, 0, SPLIT_MAX_PLAYERS);
    for (int32_t i = 0; i < count; ++i) StepPlayer(i);
    bool ready = count >= 2;
    for (int32_t i = 0; i < count && ready; ++i)
        ready = gSplitPlayers[i].state == SPLIT_STATE_READY && gSplitConnected[i];
    gSplitReadyTimer = ready ? gSplitReadyTimer + gFrameDt : 0.0f;
    if (gSplitReadyTimer < 1.0f) return false;
    StartSplitRace();
    return true;
}

bool IsSplitKeyboardNameEntryActive() {
    if (!gSplitSetupActive || gSplitRaceActive) return false;
    if (gMenu.currentPage != &gSplitJoinPage || gMenu.requestedPage != &gSplitJoinPage) return false;
    for (int32_t i = 0; i < std::clamp(gSplitPlayerCount, 0, SPLIT_MAX_PLAYERS); ++i)
        if (gSplitDeviceIds[i] == SPLIT_KEYBOARD && gSplitPlayers[i].state == SPLIT_STATE_NAME) return true;
    return false;
}

// The check covers the page and session conditions, which the loop itself does not test.
void RouteKeyToSplitNameEntry(int32_t code) {
    if (!IsSplitKeyboardNameEntryActive()) return;
    for (int32_t i = 0; i < std::clamp(gSplitPlayerCount, 0, SPLIT_MAX_PLAYERS); ++i)
        if (gSplitDeviceIds[i] == SPLIT_KEYBOARD && gSplitPlayers[i].state == SPLIT_STATE_NAME)
            EditSplitPlayerName(i, code);
}

// Returns static text, so the pointer stays valid. Case affects the letters only, and the space
// key shows an underscore to be visible.
const wchar_t* GetSplitKeyLabel(int32_t key, bool lowerCase) {
    static const wchar_t kUpper[26][2] = {L"A", L"B", L"C", L"D", L"E", L"F", L"G", L"H", L"I",
                                          L"J", L"K", L"L", L"M", L"N", L"O", L"P", L"Q", L"R",
                                          L"S", L"T", L"U", L"V", L"W", L"X", L"Y", L"Z"};
    static const wchar_t kLower[26][2] = {L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h", L"i",
                                          L"j", L"k", L"l", L"m", L"n", L"o", L"p", L"q", L"r",
                                          L"s", L"t", L"u", L"v", L"w", L"x", L"y", L"z"};
    if (key >= 0 && key < 26) return lowerCase ? kLower[key] : kUpper[key];
    switch (key) {
    case SPLIT_KEY_SPACE: return L"_";
    case SPLIT_KEY_ZERO: return L"0";
    case SPLIT_KEY_DEL: return L"DEL";
    case SPLIT_KEY_OK: return L"OK";
    default: return L"";
    }
}
