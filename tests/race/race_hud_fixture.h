// The race HUD drawn on the recording renderer and read back: a test font whose
// glyph for character c starts at u = c / 128 (every glyph 8 units wide, the
// pen moving 10 at text scale 1), the texts and quads of the frame, and racers
// in slot order with slot 0 the local and view player.
#pragma once
#include <cstdio>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include "ai/route_data.h"
#include "frontend/menu_font_fixture.h"
#include "frontend/menu/text_table.h"
#include "frontend/player_settings_values.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/best_times.h"
#include "race/cameras.h"
#include "race/hud_colour.h"
#include "race/hud_format.h"
#include "race/hud_view.h"
#include "race/hud_widgets.h"
#include "race/race_clock.h"
#include "race/race_frame.h"
#include "race/race_hud.h"
#include "race/race_message.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "race/view_transform.h"
#include "scene/effect_polys.h"
#include "scene/texture_pages.h"
#include "scene/view_state.h"

namespace kstest {


// One frame at 60 Hz, given to both the frame and the race time step in SetUp.
constexpr float kDt = 1.0f / 60.0f;

// The test font: ASCII 32..126, each its own glyph.
inline AbcFile HudTestFont()
{
    // Index 0 is the fallback: all 128 codes start at glyph 0, and the loop gives the printable
    // ones their own. 'A' (65) gets glyph 34 with u = 65/128, from which Texts recovers 65. A
    // glyph spans 1/256 in u, half the 1/128 spacing, so neighbours never overlap.
    AbcFile f;
    f.index.assign(128, 0);
    f.glyphs.push_back(MENU_GLYPH{0.0f, 0.25f, 1.0f / 256.0f, 0.75f, 0, 8, 10, 0});
    for (int c = 32; c < 127; ++c) {
        const float u = float(c) / 128.0f;
        // Taken before the push, so it is the index the new glyph is about to get.
        f.index[size_t(c)] = int16_t(f.glyphs.size());
        f.glyphs.push_back(MENU_GLYPH{u, 0.25f, u + 1.0f / 256.0f, 0.75f, 0, 8, 10, 0});
    }
    return f;
}

// A run of glyphs that Texts judged to belong together: same colour, scale and line, each starting
// where the pen stood.
struct DrawnText {
    std::wstring text;
    float x, y;        // top-left of the first glyph's cell
    float end;         // where the pen stopped
    uint32_t colour;
    float scale;       // text scale the glyphs were drawn at
};

// Read from vertices 0 and 2 of a quad's six, which are opposite corners; the colour is that of
// vertex 0.
struct DrawnQuad {
    float x0, y0, x1, y1;   // first and third corner
    float u0, v0, u1, v1;
    uint32_t colour;
    int32_t blendMode;
};

// The bound is inclusive, and a NaN is near nothing. The default suits screen units; texture
// coordinates need a tighter one, as 1/256 is already below 0.01.
inline bool Near(float a, float b, float tolerance = 0.01f) { return std::fabs(a - b) <= tolerance; }

// Ten racers at most, each with a body; slot 0 is the local player and the view player.
struct RACERS {
    // The game's list points into this array, and slots[i] uses bodies[i], so the object must
    // outlive every use of gPlayerList.
    PLAYER_SLOT slots[16];
    WORLD_OBJECT bodies[16];
};

class RaceHudTest : public MenuFontTest {
protected:
    void SetUp() override
    {
        MenuFontTest::SetUp();
        LoadTestFont(HudTestFont());
        LoadDefaultTexts();
        // The saves come before the defaults below overwrite the globals; savedEntries is already
        // filled by its initialiser.
        savedSettings = gPlayerSettings;
        savedSession = gSession;
        savedList = gPlayerList;
        savedView = gViewPlayer;
        savedLap = gLapLength;
        savedHudPage = gTexturePages[HUD_PAGE].texture;
        savedStarPage = gTexturePages[HUD_STAR_PAGE].texture;
        savedTiming = gRaceTimingActive;
        gPlayerSettings = PLAYER_SETTINGS_VALUES{};
        gSession = SESSION_STATE{};
        gSession.gameMode = GAME_MODE_SINGLE_RACE;
        gSession.laps = 3;
        gSession.pickups = 1;
        gSession.levelIndex = -1;
        gSplitRaceActive = 0;
        gSplitViewIndex = 0;
        gChampionship = CHAMPIONSHIP_STATE{};
        gRaceMessage = RACE_MESSAGE{};
        gStarProgress = STAR_PROGRESS{};
        gBestTimes.entries[0].timeMs = BEST_TIMES_DEFAULT_MS;
        gFrameDt = gRaceFrameDt = kDt;
        gWallTimeMs = 0;
        gCountdownMs = 0;
        gRaceTimeMs = 0;
        gRaceTimingActive = 1;
        gLapLength = 20000.0f;
        gRocketCamera = nullptr;
        gCurrentCamera = nullptr;
        SetProjectionViewport(0.0f, 0.0f, 640.0f, 480.0f, 512.0f);
        ResetHudViews();
        ResetViewGlobals();
        // One blank page serves both HUD pages, so a quad is told apart by its texture corner and
        // not by its texture.
        hudPage = CreateTextureHandle(256, 256, nullptr, false, false);
        gTexturePages[HUD_PAGE].texture = hudPage;
        gTexturePages[HUD_STAR_PAGE].texture = hudPage;
        // Needs gLapLength set above, from which it works out each racer's remaining distance.
        Racers(3);
    }
    void TearDown() override
    {
        // The page table gets its old textures back before the handle is released, so it never
        // points at a released one.
        gTexturePages[HUD_PAGE].texture = savedHudPage;
        gTexturePages[HUD_STAR_PAGE].texture = savedStarPage;
        ReleaseTextureHandle(hudPage);
        gPlayerSettings = savedSettings;
        gSession = savedSession;
        gPlayerList = savedList;
        gViewPlayer = savedView;
        gLapLength = savedLap;
        gRaceTimingActive = savedTiming;
        gRaceSetup.entryCount = savedEntries;
        gSplitRaceActive = 0;
        gRocketCamera = nullptr;
        gRaceMessage = RACE_MESSAGE{};
        gStarProgress = STAR_PROGRESS{};
        gBestTimes.entries[0].timeMs = BEST_TIMES_DEFAULT_MS;
        ResetHudViews();
        ResetViewGlobals();
        MenuFontTest::TearDown();
    }

    // Run by both SetUp and TearDown, so that animation state left by one test does not reach the
    // next.
    static void ResetViewGlobals()
    {
        std::memset(gHudBarLevels, 0, sizeof gHudBarLevels);
        gHudPosition = 0;
        gWrongWayShown = 0;
        gWrongWayTimer = 0.0f;
        gFinishDigitSize = 300.0f;
        // The same sizes as the height and width of the 640 by 480 viewport that SetUp sets, here
        // as negative start values.
        gResultsTableY = -480.0f;
        gFailBannerX = -640.0f;
        gChallengeBlinkMs = 2000;
        gViewFinishTimeMs = 0;
    }

    // n racers in slot order, a lap's tenth apart with the view player last.
    void Racers(int n)
    {
        // Replaces the former racers, so references got from View or Slot before this call are
        // dead. n must not exceed the 16 slots.
        racers = std::make_unique<RACERS>();
        for (int i = 0; i < n; ++i) {
            PLAYER_SLOT& s = racers->slots[i];
            s.index = i;
            s.type = i == 0 ? PLAYER_LOCAL : PLAYER_CPU;
            s.heldWeapon = -1;
            s.body = &racers->bodies[i];
            s.body->body.matrix = MATRIX3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
            s.body->body.pos = {0.0f, 0.0f, float(i) * 100.0f};
            s.car.topEnd = 1000.0f;
            s.car.bestLapMs = 300000;
            // Slot 0 has 120000 ms, slot 2 has 100000, and a tenth racer would have 30000.
            s.battleTimeLeftMs = 120000u - 10000u * uint32_t(i);
            // With a lap of 20000, slot 0 has 0.9 of it left (18000 units) and slot 2 has 0.8
            // (16000): a higher slot is further ahead.
            s.progress.lapFraction = 0.9f - 0.05f * float(i);
            s.progress.remaining = s.progress.lapFraction * gLapLength;
            std::snprintf(s.playerName, sizeof s.playerName, "Car%d", i);
            // The last racer ends the list with null.
            s.next = i + 1 < n ? &racers->slots[i + 1] : nullptr;
        }
        gPlayerList = &racers->slots[0];
        gViewPlayer = &racers->slots[0];
    }
    PLAYER_SLOT& View() { return racers->slots[0]; }
    PLAYER_SLOT& Slot(int i) { return racers->slots[i]; }

    // One HUD draw into a fresh frame.
    void Draw()
    {
        // No EndRenderFrame follows: Texts and Quads read the batches and vertices of the frame as
        // it stands after the draw.
        BeginRenderFrame(facade);
        DrawRaceHud();
    }

    // Rebuilds the strings from the vertices of the font's batches. The menu font must be loaded,
    // as its texture id picks those batches.
    static std::vector<DrawnText> Texts()
    {
        std::vector<DrawnText> out;
        const uint32_t font = gMenuFont->texture->id;
        // Where the next glyph of the current text must start. Both live outside the batch loop,
        // so a text split over two batches stays whole.
        float nextLeft = 0.0f, top = 0.0f;
        for (const DrawBatch& b : gFrameBatches) {
            if (b.texture != font) continue;
            // Six vertices make one glyph; an incomplete group at the end of a batch is left out.
            for (uint32_t i = b.firstVertex; i + 6 <= b.firstVertex + b.vertexCount; i += 6) {
                const DrawVertex& a = gFrameVertices[i];
                const DrawVertex& t = gFrameVertices[i + 1];
                const DrawVertex& c = gFrameVertices[i + 2];
                // A glyph is 8 units wide at scale 1, so one drawn 16 wide has scale 2 and moves
                // the pen by 20.
                const float scale = (c.x - a.x) / 8.0f;
                // At scale 1 a glyph at x = 100 is followed by one at 110; a gap, another line,
                // colour or scale begins a new text.
                const bool goesOn = !out.empty() && out.back().colour == a.colour && Near(t.y, top) &&
                                    Near(a.x, nextLeft) && Near(out.back().scale, scale);
                // Vertex positions are reported plus 0.5, here and in end, so the width between x
                // and end is unchanged.
                if (!goesOn) out.push_back(DrawnText{L"", a.x + 0.5f, t.y + 0.5f, 0.0f, a.colour, scale});
                // Inverts the font's u = c / 128; rounding absorbs float error.
                out.back().text += wchar_t(std::lround(a.u * 128.0f));
                nextLeft = a.x + 10.0f * scale;
                out.back().end = nextLeft + 0.5f;
                top = t.y;
            }
        }
        return out;
    }
    static std::vector<DrawnQuad> Quads()
    {
        std::vector<DrawnQuad> out;
        // Without a menu font the filter is off and every batch counts as quads.
        const uint32_t font = gMenuFont ? gMenuFont->texture->id : 0;
        for (const DrawBatch& b : gFrameBatches) {
            if (font && b.texture == font) continue;
            for (uint32_t i = b.firstVertex; i + 6 <= b.firstVertex + b.vertexCount; i += 6) {
                const DrawVertex& a = gFrameVertices[i];
                const DrawVertex& c = gFrameVertices[i + 2];
                out.push_back({a.x, a.y, c.x, c.y, a.u, a.v, c.u, c.v, a.colour, b.blendMode});
            }
        }
        return out;
    }
    // The first text that reads `text`, null when none.
    static const DrawnText* FindText(const std::vector<DrawnText>& texts, const std::wstring& text)
    {
        // Compares whole texts, not parts. The result points into the caller's vector, which must
        // stay alive while it is used.
        for (const DrawnText& t : texts)
            if (t.text == text) return &t;
        return nullptr;
    }
    static bool HasText(const std::wstring& text) { return FindText(Texts(), text) != nullptr; }
    // The quads whose first texture corner is (u, v) in 256ths.
    static std::vector<DrawnQuad> QuadsAt(float u, float v)
    {
        // The 1e-4 tolerance is far below one 256th (about 0.0039), so a corner one step away does
        // not match. For example, u = 64 looks for 0.25.
        std::vector<DrawnQuad> out;
        for (const DrawnQuad& q : Quads())
            if (Near(q.u0, u / 256.0f, 1e-4f) && Near(q.v0, v / 256.0f, 1e-4f)) out.push_back(q);
        return out;
    }

    std::unique_ptr<RACERS> racers;
    TextureHandle* hudPage = nullptr;
    PLAYER_SETTINGS_VALUES savedSettings;
    SESSION_STATE savedSession;
    PLAYER_SLOT* savedList = nullptr;
    PLAYER_SLOT* savedView = nullptr;
    float savedLap = 0.0f;
    // Read when the fixture object is built, before SetUp runs; GoogleTest builds a new one for
    // each test.
    int32_t savedEntries = gRaceSetup.entryCount;
    TextureHandle* savedHudPage = nullptr;
    TextureHandle* savedStarPage = nullptr;
    int32_t savedTiming = 0;
};


} // namespace kstest
