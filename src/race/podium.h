// The podium ceremony after a championship: in the frontend room a banner,
// then the top three cars dropped one by one (3rd, 2nd, 1st) onto their
// spots of the podium stage with a place label, sparks for the winner,
// fireworks, camera moves and hopping cars, then a fade back to the menus.
// A player outside the top three (not split-screen) sees no banner: the
// three podium cars drop at once, then the player's own car beside them with
// a bomb. The frame loop runs it while gPodiumPending is set:
// LoadPodiumAssets once, UpdatePodiumCeremony every frame (both in
// race/race_services.h).
//
// Podium car k (0..2, place k + 1) stands in player slot k; the player's
// car, when shown, in slot 3. Sparks and fireworks are presentation draws.
// Main thread only.
#pragma once
#include <cstdint>

#include "platform/maths.h"

enum PODIUM_STATE : int32_t {
    PODIUM_BANNER = 0,   // 3 s
    PODIUM_PLACE = 1,    // place the next car (or the three at once)
    PODIUM_SHOW = 2,     // show it for showTime
    PODIUM_END = 3,      // wait, fade out, back to the menus
};

struct PODIUM {
    MATRIX3 matrix;      // every placed car's orientation: a half turn about the vertical
    int32_t state;       // PODIUM_STATE
    float stateTime;     // seconds in the state
    int32_t carCount;    // 3, or 4 with the player's car
    int32_t carsPlaced;
    float showTime;      // 5 s for one car, 7 s for three at once
    float labelSize;     // the place label's size, 300 when a car is placed, shrinking to 32
    int32_t labelOn;
    int32_t sparksOn;    // the winner's sparks
    float fireworkTimer; // seconds since the last firework
    float nextFirework;  // seconds until the next
    int32_t fadeStarted;
};
extern PODIUM gPodium;

// The spots (x, y, z) of places 1, 2, 3 and of the player's car.
extern const VECTOR3 kPodiumSpots[4];

// The podium is on: the player made the top three, or split-screen play is
// set up; off, the three cars drop at once and the player's car follows.
bool IsPodiumOn();

// The slot the next placing drops: 3rd, 2nd, 1st (slots 2, 1, 0) while the
// podium is on, else PODIUM_ALL_THREE first; after three, the player's car
// (slot 3).
constexpr int32_t PODIUM_ALL_THREE = -1;
int32_t GetPodiumSlotToPlace(int32_t carsPlaced, bool podiumOn);

// The per-frame pieces of UpdatePodiumCeremony.
void UpdatePodiumCars();
void EmitPodiumSparks();
void DrawPodiumBanner();
void DrawPodiumPlaceLabel();

// The banner's lines for the podium record, the cup and the pending unlock
// message: line 1 always (empty when the podium is off); lines 2 and 3 or a
// closing text (drawn centred with the menu font) for a stock cup outside
// split-screen with no unlock message pending. Null where there is none.
struct PODIUM_BANNER_TEXT {
    const wchar_t* line1;
    const wchar_t* line2;
    const wchar_t* line3;
    const wchar_t* closing;
    float height;        // the box's: 90 with the first line alone, else 142
};
PODIUM_BANNER_TEXT GetPodiumBannerText(wchar_t* line1, int32_t size);

// "cup-podium-cars": each car matches the podium record for its slot and a
// placed car stays near its spot; prints "PODIUM car <slot> pos x y z
// rendered 0|1" per car. Throws "Podium car order differs from cup
// results", "Podium car escaped its stage vertically" or "Podium cars or
// instance collision missing".
void TestPodium();
// Podium cars placed so far whose bodies move (awake).
int32_t GetPodiumAnimatedCarCount();
