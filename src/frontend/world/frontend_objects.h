// The furniture of the frontend room that lives in the world-object pool: the
// big track screen (type 44) showing a picture of the track being chosen, the
// small track screen (type 53) repeating it, the clock (type 45) with two
// hands and a turning disc, and the trophy cups (type 48).
//
// The four types are registered before the program starts; the built-in type
// table also names the clock and the cup, so every level load keeps them.
// None of them collides. A model that is missing refuses the object, and the
// level load carries on without it.
//
// The track screens share a double buffer of texture pages 89 and 90: a new
// picture is loaded into the page not shown, the old one darkens and shears
// for 0.1 s, the pages swap and the picture relaxes over the next 0.1 s.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "objects/world_object.h"
#include "render/draw_list.h"

struct MODEL;
struct SOUND_SLOT;

constexpr int32_t OBJECT_TYPE_BIG_TRACK_SCREEN = 44;
constexpr int32_t OBJECT_TYPE_CLOCK = 45;
constexpr int32_t OBJECT_TYPE_TROPHY_CUP = 48;
constexpr int32_t OBJECT_TYPE_SMALL_TRACK_SCREEN = 53;

constexpr int32_t TRACK_SCREEN_PAGE_A = 89;
constexpr int32_t TRACK_SCREEN_PAGE_B = 90;
constexpr float TRACK_SCREEN_SWITCH_TIME = 0.1f;   // seconds of each half of the switch
constexpr int32_t TRACK_SCREEN_SOUND = 37;          // played when the picture changes on the track page

// Stock model ids.
constexpr int32_t STOCK_MODEL_BIG_SCREEN = 48;
constexpr int32_t STOCK_MODEL_CLOCK = 49;
constexpr int32_t STOCK_MODEL_CLOCK_HAND_B = 50;
constexpr int32_t STOCK_MODEL_CLOCK_HAND_A = 51;
constexpr int32_t STOCK_MODEL_CLOCK_DISC = 52;
constexpr int32_t STOCK_MODEL_CUP_FIRST = 58;   // cups 0..3 are 58..61
constexpr int32_t STOCK_MODEL_SMALL_SCREEN = 64;

// Environment colours.
constexpr uint32_t TRACK_SCREEN_ENV_COLOUR = 0x101010;
constexpr uint32_t CLOCK_ENV_COLOUR = 0xA0A0A0;
constexpr uint32_t CUP_ENV_COLOUR = 0xFFFFFF;

// Cup draw flags: the plain draw, and with the reflection in the mirror below.
constexpr uint16_t CUP_DRAW_FLAGS = 0x2400;
constexpr uint16_t CUP_DRAW_FLAGS_MIRRORED = 0x2410;

// The header of a screen's picture polygon.
struct SCREEN_QUAD {
    int32_t vertexCount;   // 4
    int32_t page;
    int32_t zero;          // 0
    int32_t end;           // -1
};

struct TRACK_SCREEN {
    int32_t switchState;   // 0 showing, 1 switching
    int32_t lastLevel;     // level of the picture requested last; -1 at init
    float switchTime;      // 0..0.1 s, the progress of the switch effect
    int32_t page;          // texture page shown by this screen; 90 at init
    SCREEN_QUAD quad;
    VECTOR3 corners[4];    // world corners of the picture, one unit off the model's face
    DrawVertex vertices[4];
};

struct SMALL_TRACK_SCREEN {
    SCREEN_QUAD quad;
    VECTOR3 corners[4];
    DrawVertex vertices[4];   // colour 0xFFA0A0A0
};

struct FRONTEND_CLOCK {
    float angleA;   // turns: one a minute
    float angleB;   // one a second
    float angleC;   // the disc: one backwards every six seconds
    int32_t body;   // model slots
    int32_t handA;
    int32_t handB;
    int32_t disc;
};

// The page the big screen shows, which the small screen repeats: 89 or 90,
// 89 at start. The level whose picture is wanted is gTrackScreenLevel, which
// the track selection writes (frontend/screens/select_track_screen.h).
extern int32_t gTrackScreenPage;

// What the handlers draw, load and play with, so that tests can watch them.
struct FRONTEND_OBJECT_SERVICES {
    int32_t (*DrawModelCulled)(const MATRIX3* matrix, const VECTOR3* position, MODEL* model, uint32_t envColour,
                               float envOffsetU, float envOffsetV, float envScale, uint32_t renderFlags,
                               bool scaled);
    void (*DrawModelInstance)(MODEL* model, const MATRIX3* matrix, const VECTOR3* position, uint16_t flags);
    void (*DrawPolygon)(const float* positions, const DrawVertex* vertices, int32_t count, int32_t page,
                        uint8_t textureFlag);
    int32_t (*LoadTexturePage)(const char* name, int32_t slot);
    void (*ReleaseTexturePage)(int32_t slot);
    int32_t (*PlaySoundEvent)(int32_t sound, int32_t loop, SOUND_SLOT** out, int32_t frequency, int32_t volume);
};
extern FRONTEND_OBJECT_SERVICES gFrontendObjectServices;

int InitTrackScreen(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
int InitFrontendClock(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
int InitTrophyCup(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
int InitSmallTrackScreen(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);

void UpdateTrackScreen(WORLD_OBJECT* object);
void UpdateFrontendClock(WORLD_OBJECT* object);
void DrawTrackScreen(WORLD_OBJECT* object);
void DrawSmallTrackScreen(WORLD_OBJECT* object);
void DrawFrontendClock(WORLD_OBJECT* object);
void DrawTrophyCup(WORLD_OBJECT* object);

// 0..1, how much of a model to show by the eye's distance to its bounding box
// (the model frame at matrix and position): 0 within 80 units, 1 from 240,
// smoothstepped between; 1 for a model without vertices.
float ModelBoxCameraFade(const MODEL* model, const MATRIX3* matrix, const VECTOR3* position);

// The frontend types' common init: the stock model taken with the level's
// colour scaling (-1 when its file is missing: the object is then refused),
// no collision, render flags (flags & ~1) | extra, the environment colour.
int32_t TakeFrontendModel(WORLD_OBJECT* object, int32_t stockModel);
void SetFrontendObjectLook(WORLD_OBJECT* object, uint32_t extraRenderFlags, uint32_t envColour);
// The table corners moved into the world at the object's pose and pushed one
// unit along the negative normal of (c1 - c0) x (c2 - c0), off the model's face.
void PlaceScreenCorners(const WORLD_OBJECT* object, const VECTOR3 (&local)[4], VECTOR3 (&world)[4]);

// Menu-script steps (app/script_hooks.cpp). Actions: "OPEN_TRACK_SELECTION"
// enters the track selection (Single Race) over the current screen;
// "FRONTEND_VIEW:<0..23>" flies the camera to a viewpoint ("Invalid frontend
// viewpoint: ..." otherwise). Checks after a step's capture: "track-screen-..."
// requires the big screen at rest on the chosen track's picture and prints
// "TRACK SCREEN: <folder> on page <page>"; "frontend-clock-..." requires the
// clock to have turned and prints "CLOCK: ...".
bool IsFrontendObjectAction(const std::string& action);
void RunFrontendObjectAction(const std::string& action);
bool IsFrontendObjectCheck(const std::string& expectation);
void CheckFrontendObjects(const std::string& expectation);
// After a "track-screen-..." step's capture: the middle of the big screen on
// the frame read back must match the chosen track's picture (mean colours
// within 40 of 255) and differ from what the previous check saw on another
// track. Prints "TRACK SCREEN PIXELS: ...".
void CheckTrackScreenPixels(const std::vector<uint8_t>& rgba, int32_t width, int32_t height);
