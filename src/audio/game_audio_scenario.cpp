// --test-audio: the game's sound events checked inside the started game, on
// gAudio, with a test car, cameras and split views of its own. Runs once the
// audio system has started and before any frame.
#include <cstdio>

#include "audio/audio_scenarios.h"
#include "audio/game_audio_stage.h"

void RunAudioTests()
{
    using namespace ks_audio_checks;
    GameAudioStage stage;
    CheckCustomCarSounds(stage);
    CheckReplacementEngines(stage);
    CheckMissingSounds();
    CheckReplaySeek(stage);
    CheckReplaySpeed(stage);
    CheckTyrePitch(stage);
    CheckCarSkidIntegration(stage);
    CheckMenuSounds();
    const SpatialFigures figures = CheckSpatialAudio(stage);
    CheckRocketAndEngineDoppler(stage);
    CheckSplitScreenAudio();
    CheckMotors(figures);
    CheckOwnedHandles();
    std::fflush(stdout);
}
