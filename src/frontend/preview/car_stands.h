// Car boxes and the preview cars on their stands. In the world presentation
// of the car selection screen every car of the catalogue is a box in the
// frontend level (object type 46): the box of the menu player's car flies in
// front of the car-list camera; when the player opens the car dialog it
// carries the car to the turntable, a frontend demo car (player type 6) is
// made beside it, and the box goes home while the car stays on the platform,
// riding it. One stand per local player (index = gMenuPlayer).
//
// Box states per player: 0 going home / at home, 1 presented to the camera,
// 3 travelling to the platform, 4 car delivered (there is no state 2).
// World units, +Y down. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/maths.h"

struct WORLD_OBJECT;
struct PLAYER_SLOT;
struct MODEL_POLY;
struct OBJECT_INIT_RECORD;

constexpr int32_t OBJECT_TYPE_CAR_BOX = 46;
constexpr int32_t CAR_BOX_STOCK_MODEL = 53;
constexpr int32_t CAR_BOX_LOCKED_STOCK_MODEL = 54;
constexpr int32_t CAR_BOX_GENERIC = -1;           // the box of every car without a box of its own
constexpr int32_t CAR_BOX_SOUND = 5;              // played when a box starts presenting itself
constexpr int32_t MENU_PLAYER_COUNT = 4;

enum : int32_t {
    CAR_BOX_HOME = 0,
    CAR_BOX_PRESENTED = 1,
    CAR_BOX_TRAVELLING = 3,
    CAR_BOX_DELIVERED = 4,
};

// Private data of a type-46 object; each array by local player.
struct CAR_BOX_DATA {
    int32_t car;                        // after ResolveSpecialCarId; CAR_BOX_GENERIC for the generic box
    int32_t boxModel;                   // object-model slot of stock model 53
    int32_t lockedBoxModel;             // ... of stock model 54
    float timer[MENU_PLAYER_COUNT];     // seconds in the current state
    int32_t state[MENU_PLAYER_COUNT];
    int32_t atHome[MENU_PLAYER_COUNT];  // 1 once the box reached its home pose in state 0
    VECTOR3 homePosition[MENU_PLAYER_COUNT];
    QUAT homeRotation[MENU_PLAYER_COUNT];
    MODEL_POLY* pictureFace;            // the polygon of the box model that shows the car's picture
    VECTOR3 position[MENU_PLAYER_COUNT];
    QUAT rotation[MENU_PLAYER_COUNT];
    MATRIX3 matrix[MENU_PLAYER_COUNT];
};
static_assert(offsetof(CAR_BOX_DATA, car) == 0, "IsCarIdUnused reads the box's car as its first word");

struct CAR_STAND {
    PLAYER_SLOT* previewCar;            // the car on the platform, null when none
    CAR_BOX_DATA* shownBox;             // the box that last presented itself for this player
    VECTOR3 presentPosition;            // where a presented box hovers in front of the car-list camera
    VECTOR3 platformPosition;           // where a box delivers the car
    QUAT platformRotation;              // the box's rotation at the platform
    MATRIX3 standMatrix;                // the preview car's orientation
    int32_t dialogFlag;                 // the car dialog page is open for this player
};

// How a preview car sits on what it landed on.
struct PLATFORM_ATTACHMENT {
    int32_t attached;                   // 1 once a wheel touched something
    float height;                       // the body's height at attachment
    WORLD_OBJECT* platform;             // the animated object touched, null for anything else
    float localPosition[3];             // the body's position in the platform's frame
    float localRotation[9];             // the body's rotation relative to the platform's
    float suspension[4];                // each wheel's suspension position at attachment
};

extern CAR_STAND gCarStands[MENU_PLAYER_COUNT];
extern VECTOR3 gStandPositions[MENU_PLAYER_COUNT];           // where each preview car was made
extern PLATFORM_ATTACHMENT gPlatformAttachments[MENU_PLAYER_COUNT];

// The catalogue car of a local player's profile: gSelectedCar for player 0,
// else gLocalPlayers[player].car.
int32_t& ProfileCarOf(int32_t player);

// Type-46 handlers. The init takes the car id from the first parameter of a
// level record and returns 1.
int InitCarBoxObject(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
void UpdateCarBoxObject(WORLD_OBJECT* object);
void DrawCarBoxObject(WORLD_OBJECT* object);
// The object-model slot the box is drawn with: the locked box for a car
// outside the catalogue or not unlocked for selection, else the box (always
// for the generic box).
int32_t CarBoxModelShown(const CAR_BOX_DATA& box);
// Whether the box stands for the player's profile car: its own box, or the
// generic box for a car with no box in the level.
bool CarBoxServesPlayer(const CAR_BOX_DATA& box, int32_t player);
// Puts the box into a state for a player: timer 0; at home only for state 0
// left as it was, cleared for any other state.
void SetCarBoxState(CAR_BOX_DATA* box, int32_t player, int32_t state);
// Confirmation: every stand's shown box goes home for that stand's player.
void SendShownBoxesHome();

// Builds the player's preview car at a position (see the selection's
// failure rule: a car that cannot be built is disabled and the next one
// tried). The previous preview car is removed once a new one stands.
void CreatePreviewCar(int32_t player, const VECTOR3& position);

// The verification predicates (frontend/menu_checks.h names three of them;
// CarPreviewIsStationary is declared with the frontend services).
bool CarPreviewMatchesPlatform();
bool IsRememberedCarSelected();
bool CarPreviewOnPlatform();
