// A race drawn through OpenGL in a hidden window and read back, on the
// generated content: the debug overlays' on-screen checks run on it.
//
//   class MyGl : public kstest::GlRaceFixture {
//       void SetUp() override { StartGlRace("track_16"); }
//   };
//   TEST_F(MyGl, ...) { if (!started_) KS_SKIP_WITHOUT_DISPLAY(reason_); DrawnWorldFrame(); ... }
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>
#include <string>
#include "devtools/devtools_services.h"
#include "frontend/menu/menu_font.h"
#include "race/race_fixture.h"
#include "race/race_load.h"
#include "race/race_session_setup.h"
#include "render/backend_facade.h"

namespace kstest {

class GlRaceFixture : public RaceFixture {
protected:
    // The fixture's race set-up, then the OpenGL back-end in place of the
    // recording one, the menu font and a one-car Single Race on `track`
    // (the first track when null). Without a display started_ stays false
    // and reason_ says why.
    void StartGlRace(const char* track = nullptr)
    {
        RaceFixture::SetUp();
        DestroyRenderer(facade_);
        recorder_ = nullptr;
        started_ = StartBackendFacade(Backend::OpenGl, facade_, window_, reason_);
        BeginRenderFrame(facade_);
        if (!started_) return;
        ASSERT_EQ(CreateMenuFont(), TEXT_OK);
        RACE_CHOICE choice;
        if (track) choice.track = track;
        choice.cars = 1;
        ChooseRace(choice);
        SetUpRace(GAME_MODE_SINGLE_RACE);
        ASSERT_EQ(LoadRace(), "");
    }
    void TearDown() override
    {
        ResetDebugToolState();
        DestroyMenuFont();
        RaceFixture::TearDown();
        DestroyHiddenGlWindow(window_);
    }
    SDL_Window* window_ = nullptr;
    std::string reason_;
    bool started_ = false;
};

}  // namespace kstest
