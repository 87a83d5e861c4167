// The weather objects a level places: rain (row 63) falling in front of
// every view's camera, lightning (row 64) flashing a huge light over the
// level, and the fog box (row 73), inside which a camera's view turns black
// and shows neither sky nor clouds. They work in camera or world space and
// never collide. Their draws only change what is seen, so they use the
// presentation random stream.
#pragma once
#include <cstdint>

#include "objects/world_object.h"
#include "render/draw_list.h"

struct CAMERA;

constexpr int32_t OBJECT_TYPE_RAIN = 63;
constexpr int32_t OBJECT_TYPE_LIGHTNING = 64;
constexpr int32_t OBJECT_TYPE_FOG_BOX = 73;

constexpr int RAIN_VIEWS = 4;
constexpr int RAIN_DROPS_PER_VIEW = 500;
constexpr int RAIN_DROP_COUNT = RAIN_VIEWS * RAIN_DROPS_PER_VIEW;
constexpr float RAIN_SPEED = 1500.0f;
constexpr float RAIN_COVER_WAIT = 1.0f;     // a drop that would land above the camera waits this long
constexpr float RAIN_SPLASH_TIME = 0.25f;
constexpr int32_t RAIN_SPLASH_PAGE = 85;

enum RAIN_DROP_STATE : int32_t {
    RAIN_WAITING = 0,
    RAIN_FALLING = 1,
    RAIN_SPLASHING = 2,
};

struct RAIN_DROP {
    int32_t state;            // RAIN_DROP_STATE
    float timer;              // waiting: seconds to birth; splashing: seconds left
    float stopY;              // the drop ends when its y passes this
    VECTOR3 position;
    VECTOR3 velocity;
    int32_t hitsWorld;        // 1: it lands on `plane` and splashes; 0: it falls through
    PLANE plane;
};

// The private data of row 63: four views of 500 drops, then the streak lines
// of the view being drawn (tail, head).
struct RAIN_DATA {
    RAIN_DROP drops[RAIN_DROP_COUNT];
    DrawVertex streaks[RAIN_DROPS_PER_VIEW][2];
};

struct LIGHTNING_DATA {
    int32_t state;            // 0 idle, 1 flashing
    float timer;              // idle: seconds to the next flash; flashing: seconds left
};
constexpr float LIGHTNING_CYCLE = 0.15f;    // one rise and fall of the grey level

struct FOG_BOX {
    int32_t spare;
    BOUND_BOX box;            // world space
    uint32_t spare2;
};

// Row 63: drops staggered over half a second, the streaks off screen. Returns 1.
int InitRain(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
// Per frame: the 500 drops of each view (split-screen players, else one)
// wait, are born in front of the view's camera, fall and splash.
void UpdateRain(WORLD_OBJECT* object);
// Per view: the view's falling drops as streak lines, its splashes as billboards.
void DrawRain(WORLD_OBJECT* object);
// The camera whose drops block `view` (0..3) follows, null when none.
CAMERA* RainViewCamera(int view);

// Row 64: flashing without a light, so the first frame schedules the first
// flash 10..40 s ahead. Returns 1.
int InitLightning(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
void UpdateLightning(WORLD_OBJECT* object);
// The grey level 0..1000 of a flash with `remaining` seconds to run: highest
// 0.075 s into each 0.15 s.
int32_t LightningGrey(float remaining);

// Row 73: the box of position -/+ (p0, p1, p2). Returns 1.
int InitFogBox(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
// Per frame: every camera in use inside the box (inclusive) gets the fog-box
// flag and a black fog override; every other camera loses the flag. With
// several boxes the later one in the object list decides.
void UpdateFogBox(WORLD_OBJECT* object);
