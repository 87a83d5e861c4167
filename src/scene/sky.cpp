/*
 * Finds, loads and draws the sky box and the clouds. LoadSkybox and InitClouds resolve their
 * pictures through FindSkyFile and keep the handles in globals; until those are filled, DrawSky
 * and DrawClouds return at once. To draw, a rotation goes through MakeSkyBatch, which packs draw
 * state and camera, and SubmitSkyQuad adds six vertices per quad to a copy of that batch.
 * LoadSkybox releases the previous faces itself, so it can be called again for another variant.
 */
#include "scene/sky.h"

#include <cmath>
#include <cstdio>

#include "level/level_info.h"
#include "objects/sky_objects.h"
#include "physics/force_fields.h"
#include "platform/data_paths.h"
#include "render/image_decode.h"
#include "render/renderer.h"
#include "render/texture_loader.h"
#include "scene/scene_services.h"
#include "scene/view_state.h"

TextureHandle* gSkyFaces[SKY_FACE_COUNT] = {};
TextureHandle* gCloudTexture = nullptr;
int32_t gSkyEnabled = 0;

const char* const kSkyFaceFiles[SKY_FACE_COUNT] = {"sky_ft.bmp", "sky_rt.bmp", "sky_bk.bmp",
                                                   "sky_lt.bmp", "sky_tp.bmp", "sky_bt.bmp"};

// Clear day, overcast, dusk, hazy morning, night.
const char* const kSkyVariantFolders[SKY_VARIANT_COUNT] = {"track_00", "track_02", "track_06", "track_11",
                                                           "track_20"};

// Neighbouring faces share exact corner values, so no gap opens along the cube's edges. The camera
// sits at the centre without translation, so only the directions of the corners matter, not the
// size 1000.
const VECTOR3 kSkyFaceCorners[SKY_FACE_COUNT][4] = {
    {{1000, -1000, 1000}, {-1000, -1000, 1000}, {-1000, 1000, 1000}, {1000, 1000, 1000}},        // front
    {{-1000, -1000, 1000}, {-1000, -1000, -1000}, {-1000, 1000, -1000}, {-1000, 1000, 1000}},    // right
    {{-1000, -1000, -1000}, {1000, -1000, -1000}, {1000, 1000, -1000}, {-1000, 1000, -1000}},    // back
    {{1000, -1000, -1000}, {1000, -1000, 1000}, {1000, 1000, 1000}, {1000, 1000, -1000}},        // left
    {{1000, -1000, -1000}, {-1000, -1000, -1000}, {-1000, -1000, 1000}, {1000, -1000, 1000}},    // top
    {{1000, 1000, 1000}, {-1000, 1000, 1000}, {-1000, 1000, -1000}, {1000, 1000, -1000}},        // bottom
};

namespace {

// The current level's folder in normal data-path form, without a trailing
// slash ("" before any level).
std::string LevelFolder()
{
    std::string path = NormalizeDataPath(gLevelInfo.path);
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

// A trailing slash would give an empty name, so LevelFolder strips it first: "levels/track_20"
// gives "track_20".
std::string LastPathElement(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ParentFolder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void ReleaseSkyFaces()
{
    for (TextureHandle*& face : gSkyFaces) {
        ReleaseTextureHandle(face);
        face = nullptr;
    }
}

} // namespace

std::string FindSkyFile(const char* name, const std::string& fallback)
{
    const std::string gfx = std::string("gfx/") + name;
    const std::string resolved = ResolveDataPath(gfx.c_str());
    // An unchanged path means there is no override. An override is returned without a check that
    // it exists, and so is the fallback; LoadSkybox makes that check itself.
    if (resolved != gfx) return resolved;
    const std::string level = LevelFolder();
    if (!level.empty()) {
        std::string found = LocateImageFile(level + "/custom/" + name);
        if (!found.empty()) return found;
        found = LocateImageFile(level + "/" + name);
        if (!found.empty()) return found;
    }
    return fallback;
}

// Works in two passes, so that a missing picture is found before anything is loaded. Success does
// not set gSkyEnabled: the caller has to store the returned 1 there.
int32_t LoadSkybox(int32_t variant)
{
    ReleaseSkyFaces();
    gSkyEnabled = 0;
    if (variant < 0 || variant >= SKY_VARIANT_COUNT) return 0;

    std::string paths[SKY_FACE_COUNT];
    for (int f = 0; f < SKY_FACE_COUNT; ++f) {
        paths[f] = FindSkyFile(kSkyFaceFiles[f],
                               std::string("levels/") + kSkyVariantFolders[variant] + "/" + kSkyFaceFiles[f]);
        if (LocateImageFile(paths[f]).empty()) {
            std::printf("Skybox missing: %s\n", paths[f].c_str());
            return 0;
        }
    }
    try {
        for (int f = 0; f < SKY_FACE_COUNT; ++f) gSkyFaces[f] = LoadTexture(paths[f].c_str(), nullptr);
    } catch (...) {
        ReleaseSkyFaces();
        throw;
    }
    std::printf("Skybox loaded: %s (%ld)\n", ParentFolder(paths[0]).c_str(), long(variant));
    return 1;
}

void InitClouds()
{
    ReleaseTextureHandle(gCloudTexture);
    // Cleared before the load, so that a throwing LoadTexture does not leave the released handle
    // behind for DrawClouds.
    gCloudTexture = nullptr;
    const char* picture = LastPathElement(LevelFolder()) == "track_20" ? "clouds2.bmp" : "clouds.bmp";
    const std::string path = FindSkyFile(picture, std::string("gfx/") + picture);
    gCloudTexture = LoadTexture(path.c_str(), nullptr, false, true);
}

void FreeSky()
{
    ReleaseSkyFaces();
    ReleaseTextureHandle(gCloudTexture);
    gCloudTexture = nullptr;
    gSkyEnabled = 0;
}

bool IsSkyLoaded() { return gSkyEnabled != 0; }

DrawBatch MakeSkyBatch(const TextureHandle* texture, const MATRIX3& rotation, bool cutout)
{
    DrawBatch batch{};
    InitBatchDescription(batch);
    batch.texture = texture ? texture->id : 0;
    batch.blendMode = BLEND_MODE_OPAQUE;
    // The sky is drawn first and needs no test. Clouds are tested at SKY_DEPTH, so nearer geometry
    // already in the depth buffer hides them; the sky writes no depth, so it cannot.
    batch.depthTest = cutout ? 1 : 0;
    batch.depthWrite = 0;
    batch.alphaReference = cutout ? CLOUD_ALPHA_REFERENCE : 0.0f;
    batch.cullMode = 0;

    CameraUniforms camera{};
    // Column k of the rotation becomes camera row k: rowZ takes m[0][2], m[1][2], m[2][2], the
    // column that gives view depth.
    float* rows[3] = {camera.rowX, camera.rowY, camera.rowZ};
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) rows[k][j] = rotation.m[j][k];
    camera.projection[0] = gScreenCentre.x;
    camera.projection[1] = gScreenCentre.y;
    camera.projection[2] = SKY_DEPTH;   // every pixel at this depth, whatever its distance
    camera.projection[3] = 0.0f;
    batch.camera = InternCameraUniforms(camera);
    return batch;
}

void SubmitSkyQuad(const VECTOR3 corners[4], const DrawBatch& batch, float u, float v, float size)
{
    const float uv[4][2] = {{u, v}, {u + size, v}, {u + size, v + size}, {u, v + size}};
    static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
    uint32_t first = 0;
    DrawVertex* out = ReserveDrawVertices(6, &first);
    for (int i = 0; i < 6; ++i) {
        const int k = kOrder[i];
        DrawVertex& d = out[i];
        d.x = corners[k].x;
        d.y = corners[k].y;
        d.z = corners[k].z;
        d.w = 0.0f;
        d.colour = 0xFFFFFFFFu;
        d.u = uv[k][0];
        d.v = uv[k][1];
    }
    DrawBatch quad = batch;
    quad.firstVertex = first;
    quad.vertexCount = 6;
    SubmitBatchWithHook(quad);
}

// Removes from the z axis its part along g, then normalises it. This needs g of unit length, since
// 1 - g.z * g.z is taken as g.x * g.x + g.y * g.y, and g must not lie along z, where length is 0.
// For g = (0, 0.8, 0.6), length is 0.8 and look is (0, -0.6, 0.8).
MATRIX3 SkyOrientation(const VECTOR3& g)
{
    const float horizontal = g.x * g.x + g.y * g.y;
    const float length = float(std::sqrt(double(horizontal)));
    const VECTOR3 look{-g.x * g.z / length, -g.y * g.z / length, horizontal / length};
    MATRIX3 m;
    SetMatrixRow(m, 0, CrossProduct(g, look));
    SetMatrixRow(m, 1, g);
    SetMatrixRow(m, 2, look);
    return m;
}

void DrawSky()
{
    // A failed LoadSkybox leaves all six faces null, so face 0 answers for the whole set.
    if (!gSkyFaces[0]) return;
    // The sky leans with the rocking gravity, then turns with the view.
    const MATRIX3 sky = SkyOrientation(gWobbledGravityDir);
    MATRIX3 rotation;
    RotateMatrix(&gViewMatrix, &sky, &rotation);
    for (int f = 0; f < SKY_FACE_COUNT; ++f)
        SubmitSkyQuad(kSkyFaceCorners[f], MakeSkyBatch(gSkyFaces[f], rotation, false), 0.0f, 0.0f, 1.0f);
}

void DrawClouds(const WORLD_OBJECT* cloudObject)
{
    if (!gCloudTexture || gViewInFogBox || !cloudObject || !cloudObject->data) return;
    // One batch serves all the clouds. It takes the view matrix alone, so clouds do not lean with
    // the gravity as the sky does.
    const DrawBatch batch = MakeSkyBatch(gCloudTexture, gViewMatrix, true);
    const CLOUD* clouds = static_cast<const CLOUD*>(cloudObject->data);
    for (int i = 0; i < CLOUD_COUNT; ++i) {
        const CLOUD& cloud = clouds[i];
        if (!(cloud.radius > 0.0f)) continue;
        // One picture cell of the 2 x 2 grid, inset by a texel on every side.
        const float u = 1.0f / 256.0f + 0.5f * float(cloud.flags & 1);
        // flags & 2 is 0 or 2, hence the factor 0.25 for the same half-picture step. Flags 2 gives
        // u = 1/256 and v = 129/256, and the cell ends at v = 255/256.
        const float v = 1.0f / 256.0f + 0.25f * float(cloud.flags & 2);
        SubmitSkyQuad(cloud.corners, batch, u, v, 126.0f / 256.0f);
    }
}
