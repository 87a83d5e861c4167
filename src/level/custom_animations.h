// Custom animations: a custom level's custom_animations.txt defines models and
// keyframed bone animations; each type-76 record of the object file places one
// animation slot, and every bone with a model becomes a level object (type 76)
// posed from the animation clock each frame. Objects with collision polygons
// are moving platforms (level/moving_platforms.h).
//
// File: line based, ';' starts a comment, the first word is the keyword
// (exact case). MODEL id "path" (relative to the level's custom folder, no
// extension; it may not leave that folder); ANIMATION ends the current slot;
// Slot n (0..255) makes slot n current and ends its bone and keyframe; Mode,
// NeedsTrigger, TriggerOnce; KEYFRAME appends a keyframe; BONE or a lone "}"
// ends the bone; BoneID n (0..15); Time, Type; ModelID, Parent; Translation,
// RotationAxis, RotationAmount (and their Offset... forms): a keyframe's
// move inside a keyframe, the bone's fixed offset outside; Visible true|other.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "level/models.h"
#include "level/object_file_format.h"
#include "platform/maths.h"

struct WORLD_OBJECT;

constexpr int CUSTOM_BONE_COUNT = 16;
constexpr int CUSTOM_SLOT_COUNT = 256;
// Keyframes one slot may hold (each keeps a pose for all 16 bones): the file
// is refused beyond that rather than growing without bound.
constexpr int CUSTOM_KEYFRAME_MAX = 256;
constexpr int CUSTOM_OBJECT_TYPE = 76;

// CUSTOM_ANIMATION modes.
constexpr int32_t CUSTOM_MODE_LOOP = 0;
constexpr int32_t CUSTOM_MODE_ONCE = 1;
constexpr int32_t CUSTOM_MODE_PING_PONG = 2;

struct CUSTOM_BONE {
    int32_t modelId = -1;      // -1 none
    int32_t parent = 0;
    uint8_t defined = 0;
    VECTOR3 offsetTranslation{0, 0, 0};
    VECTOR3 offsetAxis{0, 1, 0};
    float offsetDegrees = 0;
};

struct CUSTOM_BONE_KEY {
    VECTOR3 translation{0, 0, 0};
    VECTOR3 axis{0, 1, 0};
    float degrees = 0;
    int32_t visible = -1;      // -1 unspecified, 0 hidden, 1 visible
};

struct CUSTOM_KEYFRAME {
    float time = 1.0f;         // seconds
    int32_t easing = 0;        // 1 ease in, 2 ease out, 3 smooth step, 4 overshoot, else linear
    CUSTOM_BONE_KEY bones[CUSTOM_BONE_COUNT];
};

struct CUSTOM_ANIMATION {
    int32_t mode = CUSTOM_MODE_LOOP;
    uint8_t needsTrigger = 0;
    uint8_t triggerOnce = 0;
    CUSTOM_BONE bones[CUSTOM_BONE_COUNT];
    std::vector<CUSTOM_KEYFRAME> keyframes;
};

// One per animated object.
struct CUSTOM_ANIMATION_INSTANCE {
    MODEL model{};             // one level of detail
    CUSTOM_ANIMATION* animation = nullptr;
    int32_t bone = 0;
    VECTOR3 basePosition{0, 0, 0};
    MATRIX3 baseMatrix = gIdentityMatrix;
    double elapsed = 0.0;      // seconds; negative while the start delay runs
    uint8_t visible = 1;
    uint8_t posedOnce = 0;
};

extern std::map<int32_t, CUSTOM_ANIMATION> gCustomAnimations;   // by slot
extern std::map<int32_t, std::string> gCustomModels;            // model id -> path
extern std::string gCustomAnimationFolder;                      // {level folder}/custom
extern std::vector<WORLD_OBJECT*> gAnimatedObjects;             // live animated objects
extern int32_t gAnimatedObjectCount;
extern double gCustomAnimationMotion;      // sum of rotation steps, for the verification runs
extern WORLD_OBJECT* gSelectedAnimatedObject;

// Reads {folder}/custom_animations.txt, else {folder}/custom/custom_animations.txt,
// for the level's base path (levels/<f>/<f>). A missing file means no
// animations. Throws "Custom animations still owned by previous level",
// "Invalid custom animation slot", "Invalid animation bone", "Custom model path
// leaves the custom folder: <path>", "Too many keyframes in a custom animation
// (maximum 256)", "Custom animation has no keyframes",
// "Invalid custom animation duration", "Invalid animation hierarchy".
void LoadCustomAnimations(const char* basePath);
// Parses the file's text into the tables; only the slot, bone and keyframe
// limits and the model paths are checked here.
void ParseCustomAnimations(const std::string& text);
// Checks every animation; throws the messages above.
void ValidateCustomAnimations();

// Creates the animated objects of one type-76 record. Throws "Missing custom
// animation slot", "Missing custom model definition", "Too many custom
// objects", "Cannot load custom model".
void LoadCustomAnimationModels(const OBJECT_FILE_RECORD& record);

// Time within the animation for an elapsed time (a negative elapsed time, the
// start delay, holds time 0).
double GetCustomAnimationTime(const CUSTOM_ANIMATION& animation, double elapsed);
// The bone's pose at time t within the animation (its parents' poses applied).
void ComputeCustomBonePose(const CUSTOM_ANIMATION_INSTANCE& instance, int bone, double t, MATRIX3* matrix,
                           VECTOR3* position, int* visible);
// The easing curve of a keyframe type applied to f in 0..1.
float EaseCustomKeyframe(int type, float f);

// The instance an animated object carries as its private data.
CUSTOM_ANIMATION_INSTANCE* CustomAnimationOf(const WORLD_OBJECT* object);

// The per-frame update: advances the clock (when advance is set and no trigger
// is needed), poses the object, sets its velocities, carries riders and moves
// its collision polygons.
void UpdateCustomAnimatedObject(WORLD_OBJECT* object, bool advance);

// Handlers of the animated objects.
void MoveCustomAnimatedObject(WORLD_OBJECT* object);
void DrawCustomAnimatedObject(WORLD_OBJECT* object);
void FreeCustomAnimatedObject(WORLD_OBJECT* object);

// The framing camera of the animated objects (the race update applies it while
// the race test commands switch it on): the eye and the point it looks at,
// false when no animated object exists. It frames the selected animated
// object, else the first one in the object list. One with collision polygons
// is seen from 1500 above and 2300 behind (-z) the centre of its world box; a
// selected one is followed with `followed` (the local car; null for none) as
// the look point, from 250 above and 400 behind. One without polygons is seen
// from 300 to the side (+x) and 500 behind the centre of its model box.
bool FrameCustomAnimationCamera(const VECTOR3* followed, VECTOR3* eye, VECTOR3* target);
