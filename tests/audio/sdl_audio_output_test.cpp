// The sound device through SDL, on SDL's dummy driver (which plays at the
// device's pace without a device) and on a driver that does not exist.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_output.h"
#include "test_support.h"

namespace {

// Only buffer 0 is waited for, because the dummy driver plays in real time; Reset must free the
// others.
TEST(SdlAudioOutput, QueuesFourBuffersAndFreesThemAsTheyPlay) {
    // The driver name must be in the environment before Open makes SDL pick its driver.
    kstest::ScopedEnv driver({{"SDL_AUDIODRIVER", "dummy"}});
    // The argument true lets the dummy driver count as a device; the next test leaves it out and
    // Open throws.
    auto out = CreateSdlAudioOutput(true);
    ASSERT_NO_THROW(out->Open());
    std::vector<int16_t> pcm(kAudioBufferFrames * kAudioOutputChannels, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(out->IsQueued(i));
        out->Write(i, pcm.data());
    }
    EXPECT_TRUE(out->IsQueued(3)) << "3,072 frames ahead of the device";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The deadline turns a stalled device into a failed check instead of an endless loop.
    while (out->IsQueued(0) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(out->IsQueued(0)) << "the first buffer played within 5 s";
    // Buffers 1 to 3 may still be waiting here, so the loop below tests Reset and not playback.
    out->Reset();
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(out->IsQueued(i)) << i;
    out->Close();
    EXPECT_THROW(out->Write(0, pcm.data()), std::runtime_error) << "a closed device refuses buffers";
}

TEST(SdlAudioOutput, TheDummyDriverOrAMissingDriverIsNoDevice) {
    for (const char* name : {"dummy", "no_such_audio_driver"}) {
        kstest::ScopedEnv driver({{"SDL_AUDIODRIVER", name}});
        auto out = CreateSdlAudioOutput();
        try {
            out->Open();
            // Reached only when Open returns normally. An exception of another type passes the
            // handler below and fails the test as well.
            ADD_FAILURE() << name << " opened";
        } catch (const AudioDeviceUnavailable& e) {
            EXPECT_STRNE(e.what(), "") << name;
        }
    }
}

} // namespace
