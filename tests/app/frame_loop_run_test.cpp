// The frame loop run for real on a hidden window, drawing through a back-end
// without a device: the fixed step of non-interactive runs and the audio job
// that has to end before an error thrown mid-frame leaves the loop.
#include "test_support.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "app/frame_loop.h"
#include "app/launch_options.h"
#include "app/window.h"
#include "frontend/frontend_services.h"
#include "frontend/state_engine.h"
#include "level/render_world.h"
#include "platform/frame_clock.h"
#include "platform/job_worker.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"

namespace {

// A screen that stays and draws nothing: a run with no screen and no race
// request would end at once.
class CIdleScreen final : public CStateEngine {
public:
    constexpr CIdleScreen() = default;
    const wchar_t* GetName() override { return L"Idle"; }
    int32_t Process() override { return 1; }
};
constinit CIdleScreen sIdleScreen;

// Presents until the given frame, then fails as a lost device would.
struct FailingPresent : RecordingBackend {
    uint32_t failAt;
    explicit FailingPresent(uint32_t frame) : failAt(frame) {}
    bool PresentFrame() override {
        if (framesPresented + 1 == failAt) throw std::runtime_error("present failed");
        return RecordingBackend::PresentFrame();
    }
};

class FrameLoopRunTest : public testing::Test {
protected:
    void SetUp() override {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) KS_SKIP_WITHOUT_DISPLAY(SDL_GetError());
        SDL_Quit();
        gQuitRequested = false;
        CreateMainWindow(false, 640, 480);
        ASSERT_NE(gMainWindow, nullptr);
        holder_ = CreateRenderWorldHolder();
        sIdleScreen.Enter(nullptr);
    }
    void TearDown() override {
        StopJobWorker();
        DestroyRenderWorldHolder(holder_);
        DestroyRenderer(facade_);
        if (gMainWindow) ShutdownWindow();
        gQuitRequested = false;
        gCurrentStateEngine = nullptr;
    }
    void UseBackend(std::unique_ptr<RenderBackend> backend) {
        facade_ = CreateRendererFacade(std::move(backend));
        BeginRenderFrame(facade_);
    }
    void Run(int32_t frames) {
        options_.frameBudget = frames;
        state_.lastFrameTime = state_.fpsStamp = std::chrono::steady_clock::now();
        FrameLoopContext context{state_, options_, &facade_, *holder_, gMainWindow};
        RunFrameLoop(context);
    }

    RendererFacade facade_;
    RenderWorldHolder* holder_ = nullptr;
    LaunchOptions options_;   // a scenario run: not interactive, not scripted
    MainLoopState state_;
};

TEST_F(FrameLoopRunTest, ANonInteractiveRunAdvancesByTheFixedStepWhateverTheMachineTakes) {
    UseBackend(std::make_unique<RecordingBackend>());
    std::atomic<int> mixed{0};
    StartJobWorker([&mixed] {
        // A slow mixer: frames take what they take, and each still counts 1/60 s.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        mixed++;
    });
    gWallTimeMs = 0;
    gFrameDt = 0.0f;
    Run(1050);

    EXPECT_EQ(state_.frameCounter, 1050);
    EXPECT_EQ(mixed.load(), 1050);                 // one audio job per frame
    EXPECT_EQ(gFrameDt, 1.0f / 60.0f);
    EXPECT_EQ(gWallTimeMs, 17500u);                // 1050 frames of 1/60 s, fractions carried
    EXPECT_EQ(GetRecordingBackend(facade_)->framesPresented, 1050u);
}

TEST_F(FrameLoopRunTest, AnErrorInTheFrameWaitsForTheAudioJobBeforeItLeaves) {
    UseBackend(std::make_unique<FailingPresent>(3));
    std::atomic<int> jobsDone{0};
    StartJobWorker([&jobsDone] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        jobsDone++;
    });
    bool threw = false;
    try {
        Run(10);
    } catch (const std::runtime_error& e) {
        threw = true;
        EXPECT_STREQ(e.what(), "present failed");
        // The frame's data the job works on may go away now: the third frame's
        // job has finished too.
        EXPECT_EQ(jobsDone.load(), 3);
    }
    EXPECT_TRUE(threw);
    EXPECT_EQ(state_.frameCounter, 2);
}

} // namespace
