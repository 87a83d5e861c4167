// Level-object services the shell calls in the frame's scene pass.
#pragma once
#include <cstdint>

void RenderSceneObjects();
void ResetSparks();
void DrawSparks();

// The active world objects (gObjectList links them). Type 46 is a frontend car
// object whose private data starts with the car id it shows.
struct WORLD_OBJECT {
    int32_t type;
    int32_t privateData[4];
    WORLD_OBJECT* next;
};
extern WORLD_OBJECT* gObjectList;
