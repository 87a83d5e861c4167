// A recorded two-car race viewed on OpenGL in a focused window, driven by
// synthetic SDL keyboard events through the input layer as the frame loop
// reads them: Space pauses, S speeds up, P follows the other car, C turns
// the camera; each frame is the whole race frame (world pass and the race
// draw with the viewer's bar). The frame after C is read back: the bar's
// panel and title where the viewer puts them and only the Camera label in
// orange. It is written to build/replay-bar.bmp in the checkout, to be looked
// at. Escape then asks to leave the replay.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "app/input.h"
#include "app/prompt_atlas.h"
#include "devtools/gl_race_fixture.h"
#include "frontend/menu/panels.h"
#include "render/texture_loader.h"
#include "replay/replay_load.h"
#include "replay/replay_playback.h"
#include "replay/replay_services.h"
#include "replay/replay_session.h"
#include "replay/replay_viewer.h"
#include "scene/texture_pages.h"
#include "test_support.h"

namespace {

class ReplayBarReadBack : public kstest::GlRaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        DestroyRenderer(facade_);
        recorder_ = nullptr;
        started_ = StartBackendFacade(kstest::Backend::OpenGl, facade_, window_, reason_);
        BeginRenderFrame(facade_);
        if (!started_) return;
        ASSERT_EQ(CreateMenuFont(), TEXT_OK);
        gMenuBoxTexture = LoadTexture("gfx/Box.bmp", "gfx/Box_a.bmp", true);
        LoadTexturePage("gfx/spru.bmp", 81);
        LoadPromptAtlases();   // the control hints under the labels
    }
    void TearDown() override
    {
        gReplayDrainEachSample = false;
        EndReplaySession();
        ReleasePromptAtlases();
        if (gMenuBoxTexture) ReleaseTextureHandle(gMenuBoxTexture);
        gMenuBoxTexture = nullptr;
        ReleaseTexturePage(81);
        gRaceEndRequest = 0;
        GlRaceFixture::TearDown();
    }

    // Four seconds of two CPU-driven cars, saved at path.
    void Record(const std::string& path)
    {
        gReplayDrainEachSample = true;
        kstest::RACE_CHOICE choice;
        choice.cars = 2;
        kstest::ChooseRace(choice);
        SetUpRace(choice.mode);
        ASSERT_EQ(LoadRace(), "");
        for (PLAYER_SLOT* p : Players()) GiveCpuControlSource(p);
        while (gRecordingHeader.durationMs < 4000) StepFrame();
        testing::internal::CaptureStdout();
        SaveReplayRecording(path);
        testing::internal::GetCapturedStdout();
        gReplayDrainEachSample = false;
        FreeRace();
    }

    // One frame as the frame loop runs it: the window's events (each key
    // press latched for the input layer), the devices read, the race frame
    // updated and drawn.
    void Frame()
    {
        SDL_PumpEvents();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            TrackLastInputDevice(event);
            LatchPressEvent(event);
        }
        PollInputDevices();
        DrawnWorldFrame();
    }
    static void Key(SDL_Scancode scancode, bool down)
    {
        SDL_Event event = {};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        event.key.windowID = SDL_GetWindowID(SDL_GetKeyboardFocus());
        SDL_PushEvent(&event);
    }
    // A key pressed for one frame and let go on the next.
    void Press(SDL_Scancode scancode)
    {
        Key(scancode, true);
        Frame();
        Key(scancode, false);
        Frame();
    }
    int Count(int x0, int y0, int x1, int y1, bool (*colour)(const std::array<int, 3>&)) const
    {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const size_t i = (size_t(y) * 640 + size_t(x)) * 4;
                n += colour({pixels_[i], pixels_[i + 1], pixels_[i + 2]});
            }
        return n;
    }
    std::vector<uint8_t> pixels_;
};

bool Orange(const std::array<int, 3>& c) { return c[0] > 150 && c[1] > 50 && c[1] < c[0] - 40 && c[2] < c[1] - 20; }
bool Cyan(const std::array<int, 3>& c) { return c[0] < 100 && c[1] > 150 && c[2] > 150; }
bool White(const std::array<int, 3>& c) { return c[0] > 170 && c[1] > 170 && c[2] > 170; }

TEST_F(ReplayBarReadBack, KeysDriveTheViewerAndTheBarShowsTheSelectedButton)
{
    if (!started_) KS_SKIP_WITHOUT_DISPLAY(reason_);
    const kstest::ScratchDir folder;
    const std::string path = (folder / "bar.ktr").string();
    Record(path);
    LoadReplayFile(path, true);
    ASSERT_TRUE(StartQueuedReplay());
    ASSERT_EQ(LoadRace(), "");
    ASSERT_TRUE(gReplayViewing);

    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    SDL_SetWindowInputFocus(window_);
    for (int i = 0; i < 60 && !SDL_GetKeyboardFocus(); i++) {
        SDL_Delay(10);
        SDL_PumpEvents();
    }
    if (!SDL_GetKeyboardFocus()) GTEST_SKIP() << "the window got no keyboard focus";
    gRebindAction = -1;
    gWaitInputRelease = false;

    for (int i = 0; i < 30; i++) Frame();   // the keys held at the start count as let go
    ASSERT_FALSE(gReplayPaused);
    const double playing = gReplayPositionMs;
    EXPECT_GT(playing, 0.0);

    Press(SDL_SCANCODE_SPACE);
    EXPECT_TRUE(gReplayPaused);
    const double paused = gReplayPositionMs;
    for (int i = 0; i < 5; i++) Frame();
    EXPECT_DOUBLE_EQ(gReplayPositionMs, paused);
    Press(SDL_SCANCODE_S);
    EXPECT_EQ(gReplaySpeedIndex, 3);
    Press(SDL_SCANCODE_P);
    EXPECT_EQ(gReplayFollowedEntry, 1);
    EXPECT_EQ(gViewPlayer, &gPlayerSlots[1]);
    Press(SDL_SCANCODE_C);
    EXPECT_EQ(gReplayCameraMode, 1);
    EXPECT_EQ(gReplaySelectedButton, REPLAY_BUTTON_CAMERA);

    ReadFramePixels(facade_, pixels_);
    ASSERT_EQ(pixels_.size(), 640u * 480u * 4u);
    {
        std::vector<uint8_t> rgb(640 * 480 * 3);
        for (size_t i = 0; i < 640 * 480; ++i)
            for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = pixels_[i * 4 + k];
        const std::string out = std::string(KESTRUNE_SOURCE_DIR) + "/build/replay-bar.bmp";
        EXPECT_NE(stbi_write_bmp(out.c_str(), 640, 480, 3, rgb.data()), 0) << out;
    }
    // The title centred on x 320 at y 357, in cyan.
    EXPECT_GT(Count(200, 348, 440, 368, Cyan), 100);
    EXPECT_EQ(Count(0, 0, 640, 340, Cyan), 0) << "nothing of the bar above its panel";
    // The labels at y 409: only the selected button's is orange.
    for (int b = 0; b < REPLAY_BUTTON_COUNT; b++) {
        const int x0 = int(18 + b * REPLAY_BUTTON_WIDTH) + 1, x1 = int(18 + (b + 1) * REPLAY_BUTTON_WIDTH) - 1;
        const int orange = Count(x0, 400, x1, 420, Orange);
        if (b == REPLAY_BUTTON_CAMERA) {
            EXPECT_GT(orange, 30) << "button " << b;
        } else {
            EXPECT_EQ(orange, 0) << "button " << b;
            EXPECT_GT(Count(x0, 400, x1, 420, White), 10) << "button " << b;
        }
    }

    Press(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(gRaceEndRequest, 1);
}

} // namespace
