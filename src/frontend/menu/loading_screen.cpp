/*
 * Fills the texture pages of the loading picture, draws the picture with its logo, frame and
 * texts, and owns the logo's texture handle. LoadLoadingScreen has to come before
 * DrawLoadingScreen, because the quarters are drawn from page numbers that it fills. Drawing runs
 * back to front: picture and logo inside a clip rectangle, then the frame over the picture's edge,
 * then the texts. DrawPictureQuarters and DrawProgramLogo overwrite the global gDrawState and put
 * it back, so callers keep their own state.
 */
#include "frontend/menu/loading_screen.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"
#include "frontend/menu/panels.h"
#include "frontend/picture_fallback.h"
#include "frontend/world/intro_pictures.h"
#include "frontend/world/name_wheel.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "platform/data_paths.h"
#include "platform/text_format.h"
#include "race/session_state.h"
#include "render/primitives.h"
#include "render/renderer.h"
#include "render/texture_loader.h"
#include "scene/effect_polys.h"
#include "scene/texture_pages.h"

namespace {

constexpr int32_t kSpriteSheetPage = 81;
// Shrinks the picture's rectangle on each side before clipping: 48 to 592 across becomes 53 to
// 587, and 36 to 444 down becomes 41 to 439.
constexpr float kClipInset = 5.0f;
constexpr float kClipEdge = 7.0f;
// Labels end at 312 and values start at 328, a 16 px gap centred on the canvas middle of 320. A
// label with a colon ends 8 px earlier to leave room for it.
constexpr float kLabelRight = 312.0f, kValueLeft = 328.0f, kColonX = 304.0f;
constexpr int32_t kTextGameMode = 214, kTextTrack = 216, kTextLength = 55, kTextMetres = 57, kTextLaps = 54;
constexpr int32_t kTextReversed = 175, kTextMirrored = 174, kTextLoadingMenu = 282;

TextureHandle* sProgramLogo = nullptr;

// An empty string stands in for a missing text, so the draw and format calls below are not handed
// null.
const wchar_t* Text(int32_t id) {
    const wchar_t* text = GetMenuText(id);
    return text ? text : L"";
}

// A canvas rectangle as the full-window viewport sees it: UI primitives that do
// not cover the canvas are scaled about its centre by min(a, 1) across and,
// on a tall window, 1/a down; the clip has to follow them.
void SetAspectClip(float left, float top, float right, float bottom, float edge) {
    // At most one factor differs from 1. With gAspectScale 0.75 the left edge 53 becomes 320 - 267
    // * 0.75 = 119.75 and y is unchanged; with 1.25 the top edge 41 becomes 240 - 199 * 0.8 = 80.8
    // and x is unchanged.
    const float sx = std::min(gAspectScale, 1.0f);
    const float sy = gAspectScale > 1.0f ? 1.0f / gAspectScale : 1.0f;
    auto x = [&](float v) { return 320.0f + (v - 320.0f) * sx; };
    auto y = [&](float v) { return 240.0f + (v - 240.0f) * sy; };
    SetViewport(x(left), y(top), x(right), y(bottom), edge * sx, edge * sy);
}

void DrawPictureQuarters() {
    const DrawState saved = gDrawState;
    for (int32_t i = 0; i < 4; ++i) {
        // Quarters run left to right, then down: i = 2 gives column 0, row 1, so its corner is
        // (48, 240).
        const float x0 = LOADING_PICTURE_X + 272.0f * float(i % 2);
        const float y0 = LOADING_PICTURE_Y + 204.0f * float(i / 2);
        DrawVertex quad[4] = {CanvasVertex(x0, y0, 0xFFFFFFFFu), CanvasVertex(x0 + 272.0f, y0, 0xFFFFFFFFu),
                              CanvasVertex(x0 + 272.0f, y0 + 204.0f, 0xFFFFFFFFu),
                              CanvasVertex(x0, y0 + 204.0f, 0xFFFFFFFFu)};
        quad[1].u = quad[2].u = 1.0f;
        quad[2].v = quad[3].v = 1.0f;
        gDrawState = Default2dState();
        SelectTexturePage(LOADING_FIRST_PAGE + i);
        gDrawState.alphaTest = 1;
        gDrawState.alphaReference = 128;
        DrawPrimitives(quad, PRIM_QUADS, 4, nullptr);
    }
    gDrawState = saved;
}

// A label right-aligned at x, or right-aligned at 304 with its colon drawn from there.
void DrawLabel(float y, int32_t id, bool colon) {
    if (colon) {
        gMenuServices.DrawText(kColonX, y, MENU_COLOUR_TEXT, Text(id), TEXT_RIGHT, 0.0f);
        gMenuServices.DrawText(kColonX, y, MENU_COLOUR_TEXT, L":", 0, 0.0f);
    } else {
        gMenuServices.DrawText(kLabelRight, y, MENU_COLOUR_TEXT, Text(id), TEXT_RIGHT, 0.0f);
    }
}

void DrawValue(float y, const wchar_t* value) { gMenuServices.DrawText(kValueLeft, y, MENU_COLOUR_VALUE, value, 0, 0.0f); }

void DrawRaceTexts() {
    const int32_t mode = gSession.gameMode;
    DrawLabel(160.0f, kTextGameMode, false);
    if (mode == GAME_MODE_TEST_DRIVE) DrawValue(160.0f, L"Test Drive");
    else if (GetGameModeTitleId(mode) >= 0) DrawValue(160.0f, Text(GetGameModeTitleId(mode)));
    // y holds the last row drawn, so the laps go 32 px under it: for a single race the length is
    // at 224 and the laps at 256.
    float y = 160.0f;
    const LEVEL_ENTRY* level = GetLevelEntry(gSession.levelIndex);
    if (mode != GAME_MODE_STUNT_ARENA) {
        y = 192.0f;
        DrawLabel(y, kTextTrack, false);
        wchar_t track[128];
        const TEXT_ARG parts[3] = {TEXT_ARG::Wide(level ? level->displayName : L""),
                                   TEXT_ARG::Wide(gSession.reverse ? Text(kTextReversed) : L""),
                                   TEXT_ARG::Wide(gSession.mirror ? Text(kTextMirrored) : L"")};
        FormatWideText(track, std::size(track), L"%s %s%s", parts, 3);
        DrawValue(y, track);
    }
    if (mode != GAME_MODE_STUNT_ARENA && mode != GAME_MODE_BATTLE_TAG) {
        y = 224.0f;
        DrawLabel(y, kTextLength, true);
        wchar_t length[64];
        // The cast drops the fraction, so a lap of 5123.9 shows as 5123, followed directly by the
        // unit text.
        const TEXT_ARG parts[2] = {TEXT_ARG::Int(static_cast<int64_t>(level ? level->lapLength : 0.0f)),
                                   TEXT_ARG::Wide(Text(kTextMetres))};
        FormatWideText(length, std::size(length), L"%ld%s", parts, 2);
        DrawValue(y, length);
    }
    if (mode == GAME_MODE_SINGLE_RACE || mode == GAME_MODE_TINDREL_FERRAGO || mode == GAME_MODE_MULTIPLAYER ||
        mode == GAME_MODE_CHAMPIONSHIP) {
        y += 32.0f;
        DrawLabel(y, kTextLaps, true);
        wchar_t laps[32];
        const TEXT_ARG count = TEXT_ARG::Int(gSession.laps);
        FormatWideText(laps, std::size(laps), L"%ld", &count, 1);
        DrawValue(y, laps);
    }
}

} // namespace

void LoadLoadingScreen() {
    // The override index has to match the new level before the refresh and the loads below. With
    // no level entry it is emptied, so entries of an earlier level do not linger.
    if (const LEVEL_ENTRY* level = GetLevelEntry(gSession.levelIndex))
        IndexLevelOverrides(level->path, gSession.reverse != 0);
    else
        gOverrideIndex.clear();
    // The pictures of the last load are dropped first: a refresh must not
    // reload them, perhaps from a broken override of the new level.
    ReleaseTexturePage(kSpriteSheetPage);
    for (int32_t i = 0; i < 4; ++i) ReleaseTexturePage(LOADING_FIRST_PAGE + i);
    RefreshOverriddenTextures();
    LoadFrontendPicturePage("gfx/spru.bmp", kSpriteSheetPage, "Loading picture");
    char name[32];
    for (int32_t i = 0; i < 4; ++i) {
        std::snprintf(name, sizeof name, "gfx/loadlevel%d.bmp", i + 1);
        LoadFrontendPicturePage(name, LOADING_FIRST_PAGE + i, "Loading picture");
    }
}

void DrawLoadingScreen(int kind) {
    const float right = LOADING_PICTURE_X + LOADING_PICTURE_WIDTH;
    const float bottom = LOADING_PICTURE_Y + LOADING_PICTURE_HEIGHT;
    SetAspectClip(LOADING_PICTURE_X + kClipInset, LOADING_PICTURE_Y + kClipInset, right - kClipInset,
                  bottom - kClipInset, kClipEdge);
    DrawPictureQuarters();
    gMenuServices.DrawProgramLogo(320.0f, LOADING_LOGO_Y, LOADING_LOGO_WIDTH, 1.0f);
    // The clip is for the picture and logo only; the frame reaches 5 px beyond it and would be cut
    // off at the edges.
    ResetViewport();
    gMenuServices.DrawBox(1, LOADING_PICTURE_X, LOADING_PICTURE_Y, LOADING_PICTURE_WIDTH, LOADING_PICTURE_HEIGHT,
                          BOX_TILE_FRAME_U, BOX_TILE_FRAME_V);
    gMenuServices.ResetTextDrawState();
    // The editor text wins whatever the game mode is. A race load while the mode is still
    // GAME_MODE_FRONTEND gets the menu text, as there is no race to describe.
    if (kind == LOADING_EDITOR)
        gMenuServices.DrawText(320.0f, 224.0f, MENU_COLOUR_TEXT, L"Loading track editor...", TEXT_CENTRE, 0.0f);
    else if (kind == LOADING_MENUS || gSession.gameMode == GAME_MODE_FRONTEND)
        gMenuServices.DrawText(320.0f, 224.0f, MENU_COLOUR_TEXT, Text(kTextLoadingMenu), TEXT_CENTRE, 0.0f);
    else
        DrawRaceTexts();
}

void DrawProgramLogo(float x, float y, float width, float alpha) {
    if (!sProgramLogo) sProgramLogo = LoadFrontendPicture(PROGRAM_LOGO_FILE, "Program logo");
    // Without a picture nothing is drawn and the next call tries the load again; a zero width
    // would mean a division by zero below.
    if (!sProgramLogo || sProgramLogo->width == 0) return;
    const float height = width * float(sProgramLogo->height) / float(sProgramLogo->width);
    // The cast truncates: alpha 0.5 gives 127, so the colour is 0x7FFFFFFF.
    const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
    const uint32_t colour = (a << 24) | 0x00FFFFFFu;
    DrawVertex fan[4] = {CanvasVertex(x - width / 2.0f, y - height / 2.0f, colour),
                         CanvasVertex(x + width / 2.0f, y - height / 2.0f, colour),
                         CanvasVertex(x + width / 2.0f, y + height / 2.0f, colour),
                         CanvasVertex(x - width / 2.0f, y + height / 2.0f, colour)};
    fan[1].u = fan[2].u = 1.0f;
    fan[2].v = fan[3].v = 1.0f;
    const DrawState saved = gDrawState;
    const int32_t savedPage = gCurrentTexturePage;
    gDrawState = Blended2dState(sProgramLogo);
    gDrawState.blendFunction = 2;
    DrawPrimitives(fan, PRIM_FAN, 4, nullptr);
    gDrawState = saved;
    gCurrentTexturePage = savedPage;
}

void ReleaseFrontendPictures() {
    ReleaseProgramLogo();
    ReleaseIntroPictures();
    ReleaseNameWheelTextures();
}

void ReleaseProgramLogo() {
    if (sProgramLogo) ReleaseTextureHandle(sProgramLogo);
    // Clearing the pointer keeps a second call from releasing the same handle twice and
    // DrawProgramLogo from using a released one.
    sProgramLogo = nullptr;
}
