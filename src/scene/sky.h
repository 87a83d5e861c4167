// The sky box and the clouds of outdoor levels.
//
// A level asks for a sky by placing a sky object, whose init loads one of the
// five sky variants (LoadSkybox) and keeps the result in gSkyEnabled; a cloud
// object seeds its cloud quads and loads the cloud picture (InitClouds), and
// its draw handler calls DrawClouds. Each view draws the sky first, behind
// everything (the fog-colour set-up calls DrawSky unless the camera is inside
// a fog box).
//
// Sky and clouds are drawn with the view's rotation only, at a fixed depth
// just in front of the far plane, through a camera record of their own: six
// quads for the sky, at most 64 for the clouds, no per-vertex work on the CPU.
//
// Pictures are looked up per level (FindSkyFile): a per-level override of
// "gfx/<name>", the level's custom folder, the level folder, then a default.
//
// FreeSky and DrawSky are declared with the other frame services in
// scene/scene_services.h. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "platform/maths.h"
#include "render/draw_list.h"

struct TextureHandle;
struct WORLD_OBJECT;

constexpr int SKY_FACE_COUNT = 6;
constexpr int SKY_VARIANT_COUNT = 5;
constexpr float SKY_DEPTH = 0.99999f;              // depth value of every sky and cloud pixel
constexpr float CLOUD_ALPHA_REFERENCE = 248.0f / 255.0f;

// Front, right, back, left, top, bottom. Face 0 empty means no sky.
extern TextureHandle* gSkyFaces[SKY_FACE_COUNT];
// The cloud picture: a 2 x 2 grid of clouds on transparent black.
extern TextureHandle* gCloudTexture;
// The sky object's LoadSkybox result; cleared when the sky is freed or reloaded.
extern int32_t gSkyEnabled;

// "sky_ft.bmp", "sky_rt.bmp", "sky_bk.bmp", "sky_lt.bmp", "sky_tp.bmp", "sky_bt.bmp".
extern const char* const kSkyFaceFiles[SKY_FACE_COUNT];
// The stock level folder whose faces are the default of each variant.
extern const char* const kSkyVariantFolders[SKY_VARIANT_COUNT];
// The corners of each face around the camera (+y is down), in drawing order;
// texture corners (0, 0), (1, 0), (1, 1), (0, 1).
extern const VECTOR3 kSkyFaceCorners[SKY_FACE_COUNT][4];

// The path to read a sky or cloud picture from: ResolveDataPath("gfx/" +
// name) when that is a per-level override; else "<level>/custom/<name>" when
// it exists; else "<level>/<name>" when it exists; else `fallback`. <level> is
// gLevelInfo's path (skipped when empty).
std::string FindSkyFile(const char* name, const std::string& fallback);

// Releases the six faces and clears gSkyEnabled; a variant outside 0..4 then
// returns 0 silently. Otherwise every face is looked up (default
// levels/<variant folder>/<file>); the first one missing prints "Skybox
// missing: <path>" and returns 0 with no face loaded. Then the six are
// loaded; when one load throws, the faces already loaded are released and the
// error passes on. Prints "Skybox loaded: <folder of the front face>
// (<variant>)" and returns 1.
int32_t LoadSkybox(int32_t variant);
// Releases and reloads the cloud picture: "clouds2.bmp" on the level whose
// folder is exactly "track_20", else "clouds.bmp" (default gfx/<picture>),
// black transparent.
void InitClouds();

// The batch shared by sky faces and clouds: the texture, no blending, depth
// test only with `cutout`, no depth write, alpha reference 248/255 with
// `cutout` else 0, no culling, and a camera record of this frame made of the
// rotation's columns with no translation, the screen centre, the depth
// constant SKY_DEPTH, no fog.
DrawBatch MakeSkyBatch(const TextureHandle* texture, const MATRIX3& rotation, bool cutout);
// Appends one white quad at the corners with texture rectangle (u, v) ..
// (u + size, v + size) as the triangles (0, 1, 2) and (0, 2, 3), and submits
// the template with their range (through the transparent-triangle hook's rule).
void SubmitSkyQuad(const VECTOR3 corners[4], const DrawBatch& batch, float u, float v, float size);

// The sky's orientation for a gravity direction g: up g, look the world z
// axis made perpendicular to g, right up x look. Identity for g = (0, 1, 0).
MATRIX3 SkyOrientation(const VECTOR3& gravity);

// Draws the cloud object's clouds (its private data holds the CLOUD records)
// with the view rotation: every record with a radius above 0, its picture cell
// chosen by flags bits 0 and 1. Nothing without a cloud picture or while the
// view is inside a fog box.
void DrawClouds(const WORLD_OBJECT* cloudObject);
