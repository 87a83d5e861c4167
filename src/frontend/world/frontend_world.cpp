// The backdrop's viewpoints, its world load and its frame.
#include "frontend/world/frontend_world.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>

#include "audio/audio_services.h"
#include "frontend/frontend_services.h"
#include "frontend/world/frontend_camera.h"
#include "frontend/world/name_wheel.h"
#include "level/level_info.h"
#include "level/level_load.h"
#include "level/level_queries.h"
#include "level/render_world.h"
#include "level/visiboxes.h"
#include "level/world_file.h"
#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "physics/physics_services.h"
#include "physics/physics_step.h"
#include "physics/projection.h"
#include "platform/data_paths.h"
#include "platform/file_access.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "scene/dynamic_lights.h"
#include "scene/effect_polys.h"
#include "scene/mesh_cache.h"
#include "scene/mirror_planes.h"
#include "scene/mirror_regions.h"
#include "scene/scene_services.h"
#include "scene/texture_pages.h"
#include "scene/view_state.h"
#include "scene/world_callbacks.h"
#include "scene/world_pass_state.h"

// Loads the backdrop level, sets its camera viewpoints and advances its world each frame. The
// level's paths are built from gFrontendLevelName, so the name must be chosen before
// LoadFrontendLevelSettings or LoadFrontendWorld runs. The stock frontend loads its assets and
// mirror faces, while another level also gets a race world with meshes, boxes and fog. Loading
// those meshes raises gFrontendWorldMeshesLoaded, which switches on the mesh part of the frame
// update. Viewpoints are layered: defaults, then a race track's start position, then the level's
// frontend.txt.
std::string gFrontendLevelName = "frontend";
std::string gFrontendLevelSetting = "frontend";

namespace {

constexpr int32_t kStockFrontendRow = 13;
constexpr float kNearPlane = 4.0f;
constexpr float kMinViewpointSpan = 0.001f;   // squared distance between eye and focus
const char kStockFolder[] = "frontend";

// The viewpoint table as the first LoadFrontendLevelSettings found it, copied once. Each load
// starts from this copy, so one backdrop's viewpoints cannot leak into the next.
FRONTEND_CAMERA_POS sDefaultViewpoints[FRONTEND_CAMERA_POSITION_COUNT];
std::once_flag sDefaultsTaken;

// Plain text relative to the data folder, not through the level's overrides.
std::string ReadWholeFile(const std::string& path, bool* opened) {
    // A missing file and an empty one both return empty text; only *opened tells them apart.
    std::string text;
    FILE* file = OpenRegularFile(NormalizeDataPath(path.c_str()).c_str());
    *opened = file != nullptr;
    if (!file) return text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    std::fclose(file);
    return text;
}

// Only the word is lowered, so the keyword must be given in lower case. The final length test
// keeps "eyes" from matching "eye".
bool EqualsIgnoringCase(const std::string& word, const char* keyword) {
    size_t i = 0;
    for (; keyword[i]; ++i)
        if (i >= word.size() || std::tolower(static_cast<unsigned char>(word[i])) != keyword[i]) return false;
    return i == word.size();
}

// A whole word as a number; false for anything else (trailing text included).
bool ReadNumber(const std::string& word, float* value) {
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    // strtod also accepts "inf" and "nan", and these pass here; ReadViewpointBlock turns them away
    // with its isfinite test.
    const double read = std::strtod(word.c_str(), &end);
    if (end != word.c_str() + word.size()) return false;
    *value = static_cast<float>(read);
    return true;
}

bool ReadInteger(const std::string& word, long* value) {
    if (word.empty()) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number fail.
    errno = 0;
    const long read = std::strtol(word.c_str(), &end, 10);
    if (end != word.c_str() + word.size() || errno == ERANGE) return false;
    *value = read;
    return true;
}

// One block's words; false when it is not to be applied.
bool ReadViewpointBlock(const std::string& body, int32_t* id, VECTOR3* eye, VECTOR3* focus) {
    // The entries may come in any order, unknown words are skipped and a repeated entry replaces
    // the earlier one. A malformed entry ends the reading but does not undo what came before: "id
    // 2 eye 1 2 3 focus 4 5 6 id x" is still applied as viewpoint 2.
    std::istringstream words(body);
    long readId = -1;
    bool eyeRead = false, focusRead = false;
    std::string word;
    bool reading = true;
    while (reading && words >> word) {
        if (EqualsIgnoringCase(word, "id")) {
            std::string number;
            long value = 0;
            if (!(words >> number) || !ReadInteger(number, &value)) break;
            readId = value;
        } else if (EqualsIgnoringCase(word, "eye") || EqualsIgnoringCase(word, "focus")) {
            const bool isEye = EqualsIgnoringCase(word, "eye");
            // Gathered locally first, so a vector that breaks off after one or two numbers leaves
            // the output untouched.
            float v[3];
            for (float& component : v) {
                std::string number;
                if (!(words >> number) || !ReadNumber(number, &component)) {
                    reading = false;
                    break;
                }
            }
            if (!reading) break;
            (isEye ? *eye : *focus) = VECTOR3{v[0], v[1], v[2]};
            (isEye ? eyeRead : focusRead) = true;
        }
    }
    if (readId < 0 || readId >= FRONTEND_CAMERA_POSITION_COUNT || !eyeRead || !focusRead) return false;
    const float values[6] = {eye->x, eye->y, eye->z, focus->x, focus->y, focus->z};
    for (float v : values)
        if (!std::isfinite(v)) return false;
    const double dx = double(eye->x) - focus->x, dy = double(eye->y) - focus->y, dz = double(eye->z) - focus->z;
    // An eye on top of its focus has no viewing direction. Being squared, the limit refuses a
    // distance of 0.03 (0.0009) and accepts 0.04 (0.0016).
    if (dx * dx + dy * dy + dz * dz <= kMinViewpointSpan) return false;
    *id = static_cast<int32_t>(readId);
    return true;
}

bool IsFrontendKindLevel(const std::string& folder) {
    const LEVEL_ENTRY* row = GetLevelEntry(FindLevelIndex(folder.c_str()));
    return row && row->kind == LEVEL_KIND_FRONTEND;
}

// For the backdrop "track_24", the extension ".w" gives "levels/track_24/track_24.w".
std::string LevelFile(const char* extension) {
    return GetFrontendLevelPath() + "/" + gFrontendLevelName + extension;
}

// The race's world of a backdrop that is not the stock frontend: its meshes,
// hooks, boxes, mirror copies and fog.
void LoadCustomFrontendWorld(RenderWorldHolder& holder) {
    int loaded = 0;
    try {
        loaded = LoadWorldFile(LevelFile(".w").c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Frontend world: %s\n", error.what());
    }
    // A thrown load error and a zero result both end here; the detail of the former has gone to
    // stderr.
    if (!loaded) throw std::runtime_error("Cannot load frontend world");
    // Raised only after a successful load, because the frame update walks gWorldMeshes when it is
    // set.
    gFrontendWorldMeshesLoaded = true;
    const WORLD_MESH_SET meshes{gWorldMeshes, gWorldMeshCount};
    ResetFrameRenderLists(holder, &meshes);
    gWorldPassHooks = gRaceWorldPassHooks;
    // The previous level's boxes are cleared before this level's are read, and the lists are built
    // from the result, so these steps keep their order.
    ClearVisiboxes();
    LoadVisiboxes(LevelFile(".vis").c_str());
    BuildVisiboxLists();
    UpdateCameraVisiboxMask(VECTOR3{0.0f, 0.0f, 0.0f});
    BuildWorldMirrorPolys();
    SetWorldPolyEnvFlags();
    SetFogRange(gLevelInfo.FOGSTART, gLevelInfo.VERTFOGSTART, gLevelInfo.VERTFOGEND);
}

} // namespace

std::string GetFrontendLevelPath() { return "levels/" + gFrontendLevelName; }

bool IsRaceTrackFrontend() { return !IsFrontendKindLevel(gFrontendLevelName); }

// Scans for "campos { ... }" blocks, stepping over other text, and returns how many were applied.
// The table must hold FRONTEND_CAMERA_POSITION_COUNT entries. When two blocks share an id the
// later one wins, and both are counted.
int32_t ApplyFrontendViewpointText(const std::string& text, FRONTEND_CAMERA_POS* table) {
    int32_t applied = 0;
    size_t at = 0;
    while (at + 6 <= text.size()) {
        if (!EqualsIgnoringCase(text.substr(at, 6), "campos")) {
            ++at;
            continue;
        }
        size_t open = at + 6;
        while (open < text.size() && std::isspace(static_cast<unsigned char>(text[open]))) ++open;
        // A keyword without its brace is dropped and the scan resumes at the character found
        // instead, so "campos campos {" still finds the second one.
        if (open >= text.size() || text[open] != '{') {
            at = open;
            continue;
        }
        const size_t close = text.find('}', open + 1);
        // A block that is never closed ends the scan; those applied before it stay.
        if (close == std::string::npos) break;
        int32_t id = -1;
        VECTOR3 eye{}, focus{};
        if (ReadViewpointBlock(text.substr(open + 1, close - open - 1), &id, &eye, &focus)) {
            // Only the eye and the look-at point are written, so the caller must refresh the
            // orientations afterwards, as LoadFrontendLevelSettings does.
            table[id].eye = eye;
            table[id].lookAt = focus;
            ++applied;
        }
        at = close + 1;
    }
    return applied;
}

VECTOR3 FindLevelStartPosition(const std::string& text) {
    VECTOR3 start{};
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        float x, y, z;
        // STARTPOS must be the line's first word, in capitals, with three readable numbers after
        // it. The last such line wins, and without one the origin is returned.
        if (words >> word && word == "STARTPOS" && words >> x >> y >> z) start = VECTOR3{x, y, z};
    }
    return start;
}

void AimViewpointsAtStart(FRONTEND_CAMERA_POS* table, const VECTOR3& start) {
    for (int32_t i = 0; i < FRONTEND_CAMERA_POSITION_COUNT; ++i) {
        // Every viewpoint gets the same placement: a start at (1000, 200, 3000) puts the eye at
        // (1600, -150, 2400). A frontend.txt can then replace them one by one.
        table[i].eye = VECTOR3{start.x + 600.0f, start.y - 350.0f, start.z - 600.0f};
        table[i].lookAt = start;
    }
}

void LoadFrontendLevelSettings() {
    std::call_once(sDefaultsTaken, [] {
        for (int32_t i = 0; i < FRONTEND_CAMERA_POSITION_COUNT; ++i) sDefaultViewpoints[i] = gFrontendCameraPositions[i];
    });
    for (int32_t i = 0; i < FRONTEND_CAMERA_POSITION_COUNT; ++i) gFrontendCameraPositions[i] = sDefaultViewpoints[i];
    bool opened = false;
    // IsRaceTrackFrontend is also true for a name without a level row, so the row is tested first
    // and such a name keeps the defaults.
    if (GetLevelEntry(FindLevelIndex(gFrontendLevelName.c_str())) && IsRaceTrackFrontend())
        AimViewpointsAtStart(gFrontendCameraPositions, FindLevelStartPosition(ReadWholeFile(LevelFile(".inf"), &opened)));
    const std::string viewpoints = ReadWholeFile(GetFrontendLevelPath() + "/frontend.txt", &opened);
    // The second read has overwritten opened, so it speaks for frontend.txt alone.
    if (opened) ApplyFrontendViewpointText(viewpoints, gFrontendCameraPositions);
    // Comes last, once the defaults, the start position and the text have settled the eyes and
    // look-at points.
    FillFrontendCameraOrientations();
}

void ApplyLevelMirrorSettings() {
    // Empties the regions, so a level's .rim file has to be loaded after this call, not before it.
    gMirrorRegions.clear();
    PrepareWorldMirrorValues();
}

void LoadFrontendWorld(RenderWorldHolder& holder) {
    CopySceneSwitches();
    gFrontendRenderWorldHolder = &holder;

    const std::string path = GetFrontendLevelPath();
    // Comes first because the far clip, the depth range, the environment texture and the custom
    // world's fog are all taken from gLevelInfo.
    ReadLevelInfo(gFrontendLevelName.c_str(), path.c_str(), false);
    gNearPlane = kNearPlane;
    gFarPlane = gLevelInfo.FARCLIP;
    gDepthRange = MakeDepthRange(kNearPlane, gLevelInfo.FARCLIP);
    if (gAudio) LoadSoundTable(gAudio);

    ApplyLevelMirrorSettings();
    LoadMirrorRegions(LevelFile(".rim").c_str());
    LoadTexturePage("gfx/shadow.bmp", 84);
    LoadTexturePage(gLevelInfo.ENVSTILL, 82);
    // The car boxes' own pictures (car 27's on page 4, the generic box's on
    // 6) are the level's page files "e" and "g": the render world loads and
    // owns them, so they are not loaded over its pages here.
    FreeSky();
    // The type table and the name wheel are in place before either branch loads the level's
    // assets.
    InstallObjectTypeTable();
    RegisterNameWheelType();

    const std::string base = path + "/" + gFrontendLevelName;
    if (gFrontendLevelName == kStockFolder) {
        LoadLevelAssets(base.c_str(), 0);
        // The stock branch reads no world file, so there is no mesh set to hand over.
        ResetFrameRenderLists(holder, nullptr);
        BuildFrontendMirrorFaces(holder);
        return;
    }
    // Here the meshes come before the level's assets, and a failed world load throws before any
    // assets are loaded.
    LoadCustomFrontendWorld(holder);
    LoadLevelAssets(base.c_str(), 0);
}

void UpdateFrontendWorld() {
    if (gSession.levelIndex == kStockFrontendRow) CopySceneSwitches();
    ClearEffectQueues();
    // Cleared before the objects are updated and run at the end, so the callbacks run are those
    // added during this same frame.
    ClearWorldCallbacks();
    UpdateRaceOrderAndObjects();
    // Done on both sides of the physics: first so the steps start with the cars on their
    // platforms, then so that any movement from the steps does not reach the poses.
    SyncPreviewCarsToPlatforms();
    RunPhysicsSteps();
    SyncPreviewCarsToPlatforms();
    UpdateCarPosesWobble();   // the shared pulse, then every car's pose
    UpdateLights();
    UpdateSparks();
    if (!gFrontendWorldMeshesLoaded) return;
    UpdateTextureAnimations();
    // The draw list is refilled with every mesh in order on each frame. It may be null, and the
    // update callbacks still run then.
    if (gWorldDrawList)
        for (int32_t i = 0; i < gWorldMeshCount; ++i) gWorldDrawList[i] = &gWorldMeshes[i];
    RunWorldUpdateCallbacks();
}
