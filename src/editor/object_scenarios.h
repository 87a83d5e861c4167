// The editor's script steps about live objects: the carousel preview of a
// multi-part object, the orientation controls of the placement object, a
// starter circuit holding every live object, a fixture of one object of each
// kind, and, in a running test drive, the checks that those objects run as
// the game's own objects. Failures throw std::runtime_error with a fixed text;
// every check restores what it changed before its PASS line.
#pragma once
#include <cstdint>

namespace ks_editor {

// Live object types the steps look for.
constexpr int32_t kCopterType = 4;
constexpr int32_t kDragonType = 5;
constexpr int32_t kTrainType = 13;
constexpr int32_t kParticleType = 16;
constexpr int32_t kSprinklerType = 40;
constexpr int32_t kPickupType = 30;
constexpr int32_t kStarType = 50;
// The stock model the fixture places from the "Models" category.
constexpr const char* kFixtureModelPath = "models/barrel.m";

// The visible palette entry (category 0..3 in order, then list order) of this
// live type: its category and row. False when no list holds one.
bool FindVisiblePaletteEntry(int32_t liveType, int32_t& category, int32_t& row);
// Selects that entry (category and row); throws "Missing rotation test
// object" when none is visible.
void SelectPaletteEntryByType(int32_t liveType);

// EDITOR_PREVIEW_TRAIN / _COPTER / _DRAGON: the object carousel made current
// at once on the first visible entry of the type; "Missing multipart preview
// fixture" without one. A picture step: the carousel stays open.
void ShowObjectPreview(int32_t liveType);
// EDITOR_ROTATION_CHECK: eight yaw steps, eight pitch steps, and pickups and
// stars that never turn.
void RunRotationCheck();
// EDITOR_ALL_NATIVE: the starter circuit with every live palette entry but
// the pickups placed on a 12-wide field beside it.
void PlaceAllNativeObjects();
// EDITOR_OBJECT_FIXTURE: a sprinkler, the fixture model, a particle emitter
// and a dragon appended to the track.
void PlaceObjectFixture();
// EDITOR_TRAIN_CHECK: the first train of the running level loops twice in one
// move and stays on its turned route.
void RunTrainCheck();
// EDITOR_DRIVE_CHECK: the paused test drive runs on its private level with a
// working sprinkler and an animated, upright dragon.
void RunDriveCheck();

} // namespace ks_editor
