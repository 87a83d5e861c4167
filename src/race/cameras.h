// The eight camera records every view looks through. A camera's mode decides
// how it moves: it chases a car from behind (follow), rides on a car
// (attached: the bonnet, corner and rear views), sweeps along the start grid
// before the race (grid sweep), jumps between the track's camera nodes, or is
// placed by its owner (free). Each mode is a pair of steps stored in the
// record: `update` moves the eye, `orient` turns the camera; StepCamera runs
// them once per frame with the clock, the distance zoom and the shake timer.
//
// The setters put a camera into a mode, prime its offsets from the follow and
// attached tables (and, for the car views, from the car's own camera
// settings) and place it at once. Anyone may put a camera into free mode by
// setting mode 3 and the free steps; photo mode copies whole records aside
// and back.
//
// World units, +Y down. `matrix` rows: 0 right, 1 screen-down, 2 look. dt is
// gFrameDt; a velocity is (new - previous position) / dt, zero when dt is not
// above 1e-5. Main thread only.
#pragma once
#include <cstdint>

#include "platform/maths.h"

struct WORLD_OBJECT;
struct CAMERA;

constexpr int CAMERA_COUNT = 8;

using CAMERA_STEP = void (*)(CAMERA* camera);

// mode
constexpr int32_t CAMERA_MODE_FOLLOW = 0;
constexpr int32_t CAMERA_MODE_ATTACHED = 1;
constexpr int32_t CAMERA_MODE_NODE = 2;
constexpr int32_t CAMERA_MODE_FREE = 3;
constexpr int32_t CAMERA_MODE_GRID = 6;

// Rows of the follow table with a meaning of their own.
constexpr int32_t FOLLOW_ROW_FAR = 0;
constexpr int32_t FOLLOW_ROW_NEAR = 1;
constexpr int32_t FOLLOW_ROW_ORBIT = 5;    // around the view player's car after it finished
constexpr int32_t FOLLOW_ROW_ROCKET = 6;   // the rocket view
// Rows of the attached table.
constexpr int32_t ATTACHED_ROW_BONNET = 0;
constexpr int32_t ATTACHED_ROW_REAR = 3;

struct CAMERA {
    int32_t mode;             // CAMERA_MODE_*; -1 after ResetCameras
    int32_t subType;          // follow: table row 0..6; attached: row 0..3; grid: the view handed over to (0..2)
    CAMERA_STEP update;       // moves the eye; null after a reset
    CAMERA_STEP orient;       // turns the camera; may be null
    MATRIX3 matrix;
    QUAT quat;                // attached views: the orientation kept between frames
    VECTOR3 pos;              // eye
    VECTOR3 prevPos;          // eye at the start of the last update step
    VECTOR3 vel;
    VECTOR3 targetOffset;     // follow: the row's offset; attached: the mount offset; grid: the sweep's end (world)
    VECTOR3 offset;           // follow, attached: the working offset easing toward targetOffset; grid: the sweep's start
    VECTOR3 lastOffset;       // follow: eye - target after the last step; attached and snap: the offset as placed
    VECTOR3 lookOffset;       // where the camera looks, relative to the target, in the target's frame
    VECTOR3 lookStart;        // grid: the look offset at the start of the sweep
    WORLD_OBJECT* target;     // the object followed; null for the free camera
    float zoom;               // the view's focal length is zoom + 512
    float zoomFactor;         // zoom per unit of target distance beyond 512
    float clock;              // seconds in the current mode
    float shake;              // remaining shake seconds; the shake amount of the view
    float visibility;         // 0.3..1: weight of the follow offset, lowered while the target is out of sight
    VECTOR3 nearPoint;        // gNearPlane units from the eye toward the target, after collision
    VECTOR3 prevNearPoint;
    float viewX, viewY, viewWidth, viewHeight;   // viewport, 640 x 480 canvas units
    int32_t inUse;            // allocation kind; 0 free
    int32_t fogOverride;      // the fog-box flag: views through this camera use fogColour, no sky or clouds
    uint32_t fogColour;       // 0xRRGGBB
    int32_t collide;          // keep the near point out of world polygons
    int32_t zoomByDistance;   // StepCamera sets zoom from the target distance
    int32_t hitWall;          // CollideCamera touched a polygon this step
    int32_t blocked;          // ... one that was not floor-like or lay above the target
    int32_t lineOfSight;      // last LineOfSight result of the follow view (1 clear)
};

extern CAMERA gCameras[CAMERA_COUNT];
extern CAMERA* gCurrentCamera;   // the camera of the view being updated or drawn; null outside a race, the frontend and photo mode
extern CAMERA* gRocketCamera;    // the rocket view's camera, null when there is none
// The remembered view of split player 0..3 (0 far chase, 1 near chase, 2
// bonnet): the player settings "camera_view", "camera_view_p2".."_p4",
// gPlayerSettings.camera_view itself.
extern int32_t (&gCameraViewChoice)[4];

struct FOLLOW_CAMERA_ROW {
    int32_t collide;
    VECTOR3 offset;
    VECTOR3 lookOffset;
};
struct ATTACHED_CAMERA_ROW {
    VECTOR3 offset;
    int32_t forward;          // 0: the view looks backwards
};
extern const FOLLOW_CAMERA_ROW gFollowCameraRows[7];
extern const ATTACHED_CAMERA_ROW gAttachedCameraRows[4];

// --- Allocation and stepping ------------------------------------------------------

// Every record free (mode and subType -1, no target, no steps, identity
// orientation at the origin, zoom 0, full visibility); no current or rocket
// camera.
void ResetCameras();
// The first free record in slot order with this viewport (width 0 gives 640,
// height 0 gives 480) and its allocation fields reset; null when all eight are
// in use. Kinds: 1 the main view, 2 further views, 0 the frontend camera
// (which stays counted as free).
CAMERA* AllocCamera(int32_t kind, float x = 0.0f, float y = 0.0f, float width = 0.0f, float height = 0.0f);
// One frame: clock, update step, distance zoom, orient step, shake timer.
void StepCamera(CAMERA* camera);

// --- Setters (each places the camera at once; a null camera is ignored) ----------------

// Follow table row 0..6 (5 the orbit, 6 the rocket view). The working offset
// keeps its value and eases from there.
void SetFollowCamera(CAMERA* camera, WORLD_OBJECT* target, int32_t row);
// Attached table row 0..3; rows 0 and 3 take the car's own camera settings.
void SetAttachedCamera(CAMERA* camera, WORLD_OBJECT* target, int32_t row);
// The track-node camera (SetNodeCamera) is in race/camera_nodes.h.
// Free mode: the eye and orientation stay where the owner puts them.
void SetFreeCamera(CAMERA* camera);
// The start-grid sweep over grid slot `slot` toward the target, handing over
// after 3 s to split player `player`'s remembered view.
void SetGridCamera(CAMERA* camera, WORLD_OBJECT* target, int32_t slot, int32_t player);
// A gCameraViewChoice value (0 far chase, 1 near chase, 2 bonnet) at once.
void SetCameraByType(CAMERA* camera, WORLD_OBJECT* target, int32_t view);
// Every camera that follows the object stops following it (its target is cleared).
void StopCamerasFollowing(WORLD_OBJECT* target);
// The two records hold the same values in every field, the steps and the
// target included; floats compare by their bits.
bool SameCameraRecord(const CAMERA& a, const CAMERA& b);

// --- Helpers of the modes --------------------------------------------------------------

// Where the mode wants the camera, without easing (follow and attached modes).
void SnapCameraToTarget(CAMERA* camera);
// The near point gNearPlane units from the eye toward the target.
void UpdateCameraNearPoint(CAMERA* camera);
// Keeps the near point out of the world and instance polygons of its grid cell.
void CollideCamera(CAMERA* camera);
// The attached views' pitch from the car's HOODLOOK or REARLOOK.
void PitchAttachedCamera(CAMERA* camera);

// --- The steps of the modes (stored in `update` and `orient`) ------------------------

void UpdateFollowCamera(CAMERA* camera);
void UpdateOrbitCamera(CAMERA* camera);
void LookAtCameraTarget(CAMERA* camera);
void LookAtRocketTarget(CAMERA* camera);
void MoveAttachedCamera(CAMERA* camera);
void OrientAttachedCamera(CAMERA* camera);
void OrientRearAttachedCamera(CAMERA* camera);
void UpdateGridSweep(CAMERA* camera);
void UpdateFreeCamera(CAMERA* camera);
void OrientFreeCamera(CAMERA* camera);

// --- Input and views ---------------------------------------------------------------

// The camera key of local player 0, once per race update: cycles the current
// camera far chase -> near chase -> bonnet -> far chase and remembers the view;
// the standings button toggles the race HUD.
void HandleCameraChangeKey();
// The view set-up: copies the camera's fog-box flag into gViewInFogBox (0
// without a camera).
void SetViewFogBoxFromCamera(const CAMERA* camera);
