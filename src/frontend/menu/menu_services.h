// Every neighbour the screen chain and the menu controller call (the frontend
// camera, the menu font, panels and the program logo), so that tests can run
// them against fakes. gMenuServices holds the game's own functions.
#pragma once
#include <cstdint>

struct MENU_SERVICES {
    // Frontend camera.
    int32_t (*GetFrontendCameraIndex)();
    void (*MoveFrontendCamera)(int index);
    void (*UpdateFrontendCamera)();
    // Menu font and text.
    int32_t (*GetTextExtent)(const wchar_t* text, float* width, float* height);
    void (*DrawText)(float x, float y, uint32_t colour, const wchar_t* text, uint32_t flags, float maxWidth);
    void (*DrawValueWithArrows)(bool highlighted, uint32_t colour, float x, float y, const wchar_t* text,
                                float maxWidth);
    void (*ResetTextDrawState)();
    // Panels and the program logo.
    void (*DrawBox)(int32_t style, float x, float y, float w, float h, float u, float v);
    void (*DrawProgramLogo)(float x, float y, float width, float alpha);
};

extern MENU_SERVICES gMenuServices;
