// The menu controller and the screen chain against fakes of their neighbours:
// a font that is 8 px per character (widest line) and 37 px per line, a
// camera that records the viewpoints asked for, and drawing that records what
// was drawn. The clicks go to the sound-event log of a silent audio system.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_services.h"
#include "audio/game_sound_system.h"
#include "audio/sound_events.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"
#include "frontend/state_engine.h"
#include "platform/frame_clock.h"
#include "platform/local_input.h"
#include "race/session_state.h"
#include "race/split_screen.h"
#include "render/draw_list.h"
#include "scene/texture_pages.h"
#include "scene/view_state.h"

namespace menutest {

struct DRAWN_TEXT {
    float x, y;
    uint32_t colour;
    std::wstring text;
    uint32_t flags;
    float maxWidth;
};

struct DRAWN_VALUE {
    bool highlighted;
    uint32_t colour;
    float x, y;
    std::wstring text;
    float maxWidth;
};

struct DRAWN_BOX {
    int32_t style;
    float x, y, w, h, u, v;
};

struct FAKE_MENU_WORLD {
    int32_t cameraIndex = 0;
    std::vector<int> cameraMoves;
    int cameraUpdates = 0;
    std::vector<DRAWN_TEXT> texts;
    std::vector<DRAWN_VALUE> values;
    std::vector<DRAWN_BOX> boxes;
    std::vector<float> logoAlphas;
    int textStateResets = 0;
};

inline FAKE_MENU_WORLD gFake;

// 8 px per character of the widest line.
inline float FakeTextWidth(const wchar_t* text) {
    size_t widest = 0, line = 0;
    for (const wchar_t* p = text; *p; ++p) {
        if (*p == L'\n') line = 0;
        else widest = std::max(widest, ++line);
    }
    return 8.0f * static_cast<float>(widest);
}

inline const MENU_SERVICES kFakeMenuServices = {
    .GetFrontendCameraIndex = [] { return gFake.cameraIndex; },
    .MoveFrontendCamera =
        [](int index) {
            gFake.cameraIndex = index;
            gFake.cameraMoves.push_back(index);
        },
    .UpdateFrontendCamera = [] { gFake.cameraUpdates++; },
    .GetTextExtent =
        [](const wchar_t* text, float* width, float* height) -> int32_t {
            if (!text || !width || !height) return int32_t(0x80070057u);
            *width = FakeTextWidth(text);
            *height = 37.0f * static_cast<float>(1 + std::count(text, text + std::wcslen(text), L'\n'));
            return 0;
        },
    .DrawText =
        [](float x, float y, uint32_t colour, const wchar_t* text, uint32_t flags, float maxWidth) {
            gFake.texts.push_back({x, y, colour, text, flags, maxWidth});
        },
    .DrawValueWithArrows =
        [](bool highlighted, uint32_t colour, float x, float y, const wchar_t* text, float maxWidth) {
            gFake.values.push_back({highlighted, colour, x, y, text, maxWidth});
        },
    .ResetTextDrawState = [] { gFake.textStateResets++; },
    .DrawBox = [](int32_t style, float x, float y, float w, float h, float u,
                  float v) { gFake.boxes.push_back({style, x, y, w, h, u, v}); },
    .DrawProgramLogo = [](float, float, float, float alpha) { gFake.logoAlphas.push_back(alpha); },
};

// A screen that only runs the menu: the screen below the one a test enters.
class CMenuOnlyScreen final : public CUIStateEngine {
public:
    const wchar_t* GetName() override { return L"MenuOnly"; }
    int32_t Process() override {
        UpdateMenu(gMenu);
        return 1;
    }
};

// The rows of a test page: CreateFromRows adds gRows[0 .. gRowCount - 1] with
// their own flags and widens the value column to at least gValueWidth.
inline MENU_ROW gRows[8];
inline int gRowCount;
inline float gValueWidth;
inline void CreateFromRows(MENU_STATE* menu, MENU_PAGE*) {
    for (int i = 0; i < gRowCount; i++) AddMenuRow(&gRows[i], gRows[i].flags);
    menu->valueWidth = std::max(menu->valueWidth, gValueWidth);
}
// A row labelled with a literal (its datum is the label).
inline MENU_ROW LiteralRow(const wchar_t* label, uint32_t flags) {
    MENU_ROW row{};
    row.data = const_cast<wchar_t*>(label);
    row.flags = flags | ROW_LITERAL;
    return row;
}

// Everything the controller and the chain touch, saved and put back.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedServices_ = gMenuServices;
        gMenuServices = kFakeMenuServices;
        gFake = FAKE_MENU_WORLD{};
        for (MENU_ROW& row : gRows) row = MENU_ROW{};
        gRowCount = 0;
        gValueWidth = 0.0f;
        savedMenu_ = gMenu;
        InitMenu(gMenu);
        savedCurrent_ = gCurrentStateEngine;
        gCurrentStateEngine = nullptr;
        savedDt_ = gFrameDt;
        gFrameDt = 1.0f / 60.0f;
        for (int i = 0; i < 4; i++) savedInputs_[i] = gLocalInputs[i];
        for (LocalInputState& input : gLocalInputs) input.menuAction = -1;
        savedSplit_ = SaveSplitJoinState();
        ResetSplitSession();
        savedSplitView_ = gSplitViewIndex;
        savedSplitMenuPlayer_ = gSplitMenuPlayer;
        savedSession_ = gSession;
        gSession.gameMode = 10;
        savedLogoFlag_ = gTitleLogoFlag;
        gTitleLogoFlag = 0;
        gMenuLogoAlpha = 0.0f;
        gTitlePublished = 0;
        gPublishedTitle[0] = L'\0';
        gQuestionAnswer = 0;
        std::copy(std::begin(gTextTable), std::end(gTextTable), savedTexts_);
        savedDrawState_ = gDrawState;
        savedBlendPreset_ = gBlendPreset;
        savedTexturePage_ = gCurrentTexturePage;
        savedVertices_ = gFrameVertices;
        savedBatches_ = gFrameBatches;
        sound_.emplace();   // the event log hears every sound
    }
    void TearDown() override {
        sound_.reset();
        gFrameBatches = savedBatches_;
        gFrameVertices = savedVertices_;
        gCurrentTexturePage = savedTexturePage_;
        gBlendPreset = savedBlendPreset_;
        gDrawState = savedDrawState_;
        std::copy(std::begin(savedTexts_), std::end(savedTexts_), gTextTable);
        gTitleLogoFlag = savedLogoFlag_;
        gMenuLogoAlpha = 0.0f;
        gTitlePublished = 0;
        gQuestionAnswer = 0;
        gSession = savedSession_;
        gSplitViewIndex = savedSplitView_;
        gSplitMenuPlayer = savedSplitMenuPlayer_;
        RestoreSplitJoinState(savedSplit_);
        for (int i = 0; i < 4; i++) gLocalInputs[i] = savedInputs_[i];
        gFrameDt = savedDt_;
        gCurrentStateEngine = savedCurrent_;
        gMenu = savedMenu_;
        gMenuServices = savedServices_;
    }

    // The sounds played since the last call.
    std::vector<uint32_t> TakeSounds() {
        std::vector<uint32_t> sounds;
        for (const SoundEventRecord& record : gSoundEventLog) sounds.push_back(record.sound);
        gSoundEventLog.clear();
        return sounds;
    }

    // One frame with `action` on local slot `slot` (-1: no action).
    void Frame(int32_t action = -1, int slot = 0) {
        for (LocalInputState& input : gLocalInputs) input.menuAction = -1;
        if (action >= 0) gLocalInputs[slot].menuAction = action;
        UpdateMenu(gMenu);
        for (LocalInputState& input : gLocalInputs) input.menuAction = -1;
    }

    // One frame of the current screen with `action` on local slot 0; what the
    // fakes recorded before is dropped.
    void ScreenFrame(int32_t action = -1) {
        for (LocalInputState& input : gLocalInputs) input.menuAction = -1;
        gLocalInputs[0].menuAction = action;
        gFake.texts.clear();
        gFake.values.clear();
        gFake.boxes.clear();
        if (gCurrentStateEngine) gCurrentStateEngine->Process();
        gLocalInputs[0].menuAction = -1;
    }

    // Frames until the menu comes to rest on a page (at most 200).
    int SettleMenu() {
        int frames = 0;
        do {
            Frame();
            frames++;
        } while (gMenu.slideState != MENU_SLIDE_REST && frames < 200);
        return frames;
    }

private:
    MENU_SERVICES savedServices_{};
    MENU_STATE savedMenu_{};
    CStateEngine* savedCurrent_ = nullptr;
    float savedDt_ = 0.0f;
    LocalInputState savedInputs_[4]{};
    SPLIT_JOIN_STATE savedSplit_{};
    int32_t savedSplitMenuPlayer_ = 0;
    int32_t savedSplitView_ = 0;
    SESSION_STATE savedSession_{};
    int32_t savedLogoFlag_ = 0;
    const wchar_t* savedTexts_[576]{};
    DrawState savedDrawState_{};
    int16_t savedBlendPreset_ = 0;
    int32_t savedTexturePage_ = 0;
    std::vector<DrawVertex> savedVertices_;
    std::vector<DrawBatch> savedBatches_;
    std::optional<kstest::ScopedGameSound> sound_;
};

} // namespace menutest
