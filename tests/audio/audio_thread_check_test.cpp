/*
 * Checks which thread may call the audio system around a worker job. The death test makes one
 * main-thread call per case inside the job's window and expects the program to stop with that
 * call's name. The other test makes calls from the job, waits, and then calls from the main
 * thread, which must all pass.
 */
#include <gtest/gtest.h>

#include "audio/audio_services.h"
#include "audio/audio_system.h"
#include "audio/mixer.h"
#include "platform/job_worker.h"

namespace {

// Between PostWorkerJob and WaitWorkerJob the audio job owns the audio system:
// in the checked builds a call from the main thread stops the program, naming it.
TEST(AudioThreadCheckDeathTest, AMainThreadCallWhileTheJobRunsStops) {
#if !KESTRUNE_THREAD_CHECKS
    GTEST_SKIP() << "the thread checks are built into the sanitizer builds";
#else
    // The threadsafe style runs each death test in a freshly started process, instead of only
    // forking one that may already hold threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        void (*call)(AudioSystem*);
    } cases[] = {
        {"SetMusicVolume", [](AudioSystem* a) { SetMusicVolume(a, 0.5f); }},
        {"PlaySoundVoice", [](AudioSystem* a) { PlaySoundVoice(a, 1, false, 0.0f, 1.0f); }},
        {"StopVoice", [](AudioSystem* a) { StopVoice(a, 1); }},
        {"GetMixedFrameCount", [](AudioSystem* a) { GetMixedFrameCount(a); }},
        {"SubmitAudio", [](AudioSystem* a) { SubmitAudio(a); }},
    };
    for (const Case& c : cases) {
        EXPECT_DEATH(
            {
                AudioSystem* audio = CreateAudioSystem();
                StartJobWorker([] {});
                PostWorkerJob();
                c.call(audio);
            },
            std::string("Audio call ") + c.name + " between PostWorkerJob and WaitWorkerJob")
            << c.name;
    }
#endif
}

TEST(AudioThreadCheck, TheJobItselfAndTheMainThreadAfterTheWaitMayCall) {
    AudioSystem* audio = CreateAudioSystem();
    uint32_t started = 0;
    // The job writes to locals by reference, so the main thread reads started only after
    // WaitWorkerJob.
    StartJobWorker([&] {
        SetMusicVolume(audio, 0.25f);
        started = PlaySoundVoice(audio, 1, false, 0.0f, 1.0f);
        SubmitAudio(audio);
    });
    PostWorkerJob();
    WaitWorkerJob();
    EXPECT_EQ(started, 0u);   // nothing in the bank
    EXPECT_EQ(audio->impl->musicVolume, 0.25f);
    SetMusicVolume(audio, 1.0f);
    EXPECT_FALSE(IsInsideWorkerJobWindow());
    // The worker stops before the system its job refers to is destroyed.
    StopJobWorker();
    DestroyAudioSystem(audio);
}

} // namespace
