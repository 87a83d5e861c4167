// Visibility boxes (<folder>.vis): hand-placed camera boxes and cube boxes with
// an id 0..63. Whatever lies inside a cube box with id k carries bit k of a
// 64-bit mask; while the camera stands in a camera box with id k, bit k is set
// in gCameraVisiboxMask and the renderers skip whatever shares a bit with it.
#pragma once
#include <cstdint>

#include "platform/vector3.h"

constexpr int VISIBOX_SLOTS = 1024;
constexpr int VISIBOX_IDS = 64;

// Flags: 0x1 camera box, 0x2 cube box (level/visibox_file_format.h); 0 free slot.
struct VISIBOX {
    uint8_t flags;
    uint8_t id;
    float xmin, xmax, ymin, ymax, zmin, zmax;
};
extern VISIBOX gVisiboxes[VISIBOX_SLOTS];

struct VISIBOX_ENTRY {
    uint64_t mask;        // 1 << id; 0 for an id outside 0..63
    int32_t id;           // the id byte read as signed
    float xmin, xmax, ymin, ymax, zmin, zmax;
};
struct VISIBOX_LIST {
    VISIBOX_ENTRY entries[VISIBOX_SLOTS];
    int32_t count;
};
extern VISIBOX_LIST gCameraBoxes;
extern VISIBOX_LIST gCubeBoxes;   // sorted by mask

// Per id: the run of cube entries with exactly that id's mask.
struct VISIBOX_ID_RUN {
    int32_t count;
    const VISIBOX_ENTRY* first;   // null when count is 0
};
extern VISIBOX_ID_RUN gCubeBoxesById[VISIBOX_IDS];

extern uint64_t gCameraVisiboxMask;
// Cube entries listed for the ids of the camera boxes holding the camera.
extern const VISIBOX_ENTRY* gVisibleCubeBoxes[VISIBOX_SLOTS];
extern int32_t gVisibleCubeBoxCount;

// The mask of a box id: 1 << id for 0..63, else 0.
uint64_t VisiboxIdMask(int32_t id);

VISIBOX* AllocVisibox();            // first free slot, or null
void ClearVisiboxes();              // marks all slots free
// Adds the file's boxes to free slots until none is left. A missing file adds
// nothing; a file too short for its count (up to the free slots) adds nothing
// and raises the "ERROR" asset error "Truncated visibility box file <path>".
void LoadVisiboxes(const char* path);
// Rebuilds both lists, the per-id table and the masks of the world meshes and
// their polygons (gWorldMeshes) from the slots.
void BuildVisiboxLists();
// OR of the masks of the cube boxes that overlap or touch the box
// {xmin, xmax, ymin, ymax, zmin, zmax}; 0 when none.
uint64_t GetVisiboxMask(const float box[6]);
// Sets gCameraVisiboxMask and the visible cube list for a camera position.
void UpdateCameraVisiboxMask(const VECTOR3& point);
// The mask UpdateCameraVisiboxMask would set for the point (the OR of the
// camera boxes holding it), leaving gCameraVisiboxMask and the list alone.
uint64_t GetCameraBoxMask(const VECTOR3& point);
