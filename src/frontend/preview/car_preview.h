// The car preview dialog: the 2-D car selection's rotating view of the
// selected car with its selected skin. It uses no scene renderer: the car's
// parts are assembled into a flat triangle list on a worker task
// (BuildPreviewMesh), the skin image is decoded on another, and the main
// thread projects and shades the triangles itself every frame and hands them
// to the renderer as canvas triangles inside a clipped viewport. The player
// turns the car by dragging with the mouse or with the right stick; left
// alone it turns slowly by itself.
//
// Both jobs come back as futures that the main thread polls without waiting.
// Nothing is cancelled: a finished result is used only while it still matches
// the selection, and a new job starts only when none of its kind is in flight
// and the selection has rested for a while (0.15 s for the mesh, 0.1 s for
// the skin). A new mesh asks for its skin again; a skin change keeps the mesh
// and the old skin stays drawn until the new one is in.
#pragma once
#include <array>
#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "frontend/preview/preview_mesh.h"
#include "render/image_decode.h"

struct TextureHandle;

constexpr float PREVIEW_START_YAW = 2.5f;
constexpr float PREVIEW_START_PITCH = 0.35f;
constexpr float PREVIEW_PITCH_LIMIT = 1.4f;
constexpr float PREVIEW_MESH_REST_SECONDS = 0.15f;
constexpr float PREVIEW_SKIN_REST_SECONDS = 0.1f;
constexpr float PREVIEW_STICK_DEAD_ZONE = 0.2f;   // a stick axis counts beyond this
constexpr float PREVIEW_AUTO_TURN = 0.18f;        // rad/s while nobody turns the car

// One player's preview. The one being drawn is gCarPreview; each local
// player's own is swapped in for a split-screen draw.
struct CarPreviewState {
    std::vector<PreviewFace> mesh;        // the triangles shown
    VECTOR3 centre{0.0f, 0.0f, 0.0f};     // what the car turns about
    float radius = 1.0f;                  // sets the viewing distance
    float yaw = PREVIEW_START_YAW;        // about the vertical axis, radians
    float pitch = PREVIEW_START_PITCH;    // about the horizontal axis, within +-1.4
    int32_t meshCar = -1;                 // car whose mesh is shown (also after a failed build)
    int32_t textureSkin = -1;             // skin whose texture is bound, -1 none yet (also after a failed load)
    TextureHandle* skinTexture = nullptr; // the decoded skin image
    uint8_t dragging = 0;                 // a mouse drag is in progress
    float lastMouseX = 0.0f;              // pointer of the previous frame, canvas units
    float lastMouseY = 0.0f;
    std::future<PreviewMesh> meshFuture;  // the mesh job in flight
    int32_t meshWatchedCar = -1;          // car the mesh request last saw
    int32_t meshJobCar = -1;              // car of the mesh job in flight
    float meshStableTime = 0.0f;          // seconds since the watched car last changed
    std::future<KsPreviewPixels> pixelsFuture;  // the skin image job in flight
    int32_t textureJobCar = -1, textureJobSkin = -1;          // selection of that job
    int32_t textureWatchedCar = -1, textureWatchedSkin = -1;  // selection the texture request last saw
    float textureStableTime = 0.0f;       // seconds since the watched pair last changed
};
extern CarPreviewState gCarPreview;

// How the two jobs are started: asynchronous tasks, each with copies of all
// it reads. Tests put their own in to finish jobs when they choose.
struct CAR_PREVIEW_JOBS {
    std::future<PreviewMesh> (*StartMeshJob)(const CAR_INFO& info,
                                             const std::array<std::string, CAR_MODEL_SLOTS>& paths);
    std::future<KsPreviewPixels> (*StartPixelsJob)(const std::string& path);
};
extern CAR_PREVIEW_JOBS gCarPreviewJobs;
extern const CAR_PREVIEW_JOBS kAsyncCarPreviewJobs;

// Yaw 2.5, pitch 0.35, no drag: the screen's entry and every opened dialog.
void ResetCarPreviewView();
// Exchanges player's record with gCarPreview (a second call swaps it back).
void SwapCarPreviewState(int32_t player);
// The local player whose record is swapped in, -1 while gCarPreview is the
// screen's own.
int32_t GetSwappedPreviewPlayer();

// The car's 19 model paths as the mesh job reads them: each stored path
// resolved to the file to open (main thread), empty ones left empty.
std::array<std::string, CAR_MODEL_SLOTS> GetPreviewModelPaths(int32_t car);

// The per-frame request and pick-up of the jobs; the dialog's draw calls them
// (the skin only while the shown mesh is this car's). Time passes by gFrameDt.
void UpdatePreviewMesh(int32_t car);
void UpdatePreviewSkinTexture(int32_t car, int32_t skin);

// Yaw then pitch applied to a vector.
VECTOR3 RotatePreviewPoint(const VECTOR3& v);
// One turn from pointer movement (canvas units) and stick deflection.
void RotatePreview(float dx, float dy, float stickX, float stickY, float dt);
// The turn of a preview nobody turns: 0.18 rad/s of yaw while both stick
// axes lie within the dead zone.
void ApplyPreviewAutoTurn(float stickX, float stickY, float dt);
// Mouse and stick over the dialog's rectangle (canvas units), once a frame.
void HandlePreviewPointer(float x, float y, float w, float h);

// "Car preview texture: %s\n" and null when the load throws; null for a null
// or empty path.
TextureHandle* LoadPreviewTexture(const char* path, bool blackTransparent);

// The dialog for a car in a rectangle of the 640 x 480 canvas; interactive
// lets the mouse drag the car.
void DrawCarPreviewDialog(int32_t car, bool interactive, float x, float y, float w, float h);

// The projection of one frame of the dialog: how far the car is and how
// large it is drawn (canvas units per unit at depth 1).
struct PREVIEW_FIT {
    float distance;   // the car's centre from the eye: radius x 3.3
    float focal;
};
// The focal length that fits every vertex of the shown mesh into a w x h
// rectangle with 12 units of margin at the current angles.
PREVIEW_FIT FitPreviewMesh(float w, float h);
