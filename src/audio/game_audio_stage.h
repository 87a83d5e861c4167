// The stage of the in-game audio checks (--test-audio): a test car whose owner
// brings its own engine, servo and horn files, listener cameras made with the
// camera setters, and the small helpers the checks share. The stage saves what
// the checks change (the current camera, the frame time, the pause flag, the
// split views, the pitch scale, the car's extension record...) and puts it
// back when it goes; every sound is stopped at both ends.
#pragma once
#include <cstdint>
#include <memory>

#include "audio/sound_events.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "race/cameras.h"
#include "vehicle/car_info.h"

struct AudioVoice;

namespace ks_audio_checks {

constexpr float kCheckFrameDt = 0.1f;
constexpr float kEngineRate = 22050.0f;   // the rate the revs curves are written for
constexpr int32_t kTestCarInfo = 0;       // the catalogue car whose extension record the test car uses

// Throws `message` unless ok.
void Check(bool ok, const char* message);

// The values the spatial checks measure and the motor checks' PASS line prints.
struct SpatialFigures {
    float nearGain = 0.0f;
    float distantGain = 0.0f;
    float approachDoppler = 0.0f;
    float recedeDoppler = 0.0f;
};

struct SavedAudioState;

class GameAudioStage {
public:
    GameAudioStage();
    ~GameAudioStage();
    GameAudioStage(const GameAudioStage&) = delete;
    GameAudioStage& operator=(const GameAudioStage&) = delete;

    PLAYER_SLOT& player() { return *player_; }
    WORLD_OBJECT& body() { return body_; }
    CAR_INFO_EXT& ext();

private:
    std::unique_ptr<SavedAudioState> saved_;
    std::unique_ptr<PLAYER_SLOT> player_;
    WORLD_OBJECT body_{};
};

// A body standing at `pos` (identity orientation) and moving at `vel`.
void PlaceBody(WORLD_OBJECT& body, VECTOR3 pos, VECTOR3 vel = {0.0f, 0.0f, 0.0f});
// A trackside (free) camera at `pos`; looking along +z, or along -z when turned.
void PlaceTracksideCamera(CAMERA& camera, VECTOR3 pos, bool turned = false);

// The views that ride with a car: the chase views and the cameras mounted on it.
struct CarView {
    int32_t mode;   // CAMERA_MODE_FOLLOW or CAMERA_MODE_ATTACHED
    int32_t row;    // of the follow or the attached table
};
constexpr CarView kCarViews[] = {
    {CAMERA_MODE_FOLLOW, FOLLOW_ROW_FAR},      {CAMERA_MODE_FOLLOW, FOLLOW_ROW_NEAR},
    {CAMERA_MODE_FOLLOW, FOLLOW_ROW_ORBIT},    {CAMERA_MODE_ATTACHED, ATTACHED_ROW_BONNET},
    {CAMERA_MODE_ATTACHED, 1},                 {CAMERA_MODE_ATTACHED, ATTACHED_ROW_REAR},
};
// A fresh camera in that view of `target`, placed at once by the view's setter.
void SetCarView(CAMERA& camera, WORLD_OBJECT& target, CarView view);

// The mixer voice of a handle's instance; null when it has none.
AudioVoice* VoiceOf(SOUND_SLOT* slot);
// The voice's target pitch; NaN without a voice.
float VoicePitch(SOUND_SLOT* slot);
// Mixes `buffers` output buffers of gAudio (the output stays as it is).
void MixBuffers(int buffers);
// Frees a handle the check holds and forgets it.
void FreeHandle(SOUND_SLOT*& slot);
bool Near(float a, float b, float tolerance);

// The checks, in the order RunAudioTests runs them; each throws its message.
void CheckCustomCarSounds(GameAudioStage& stage);
void CheckReplacementEngines(GameAudioStage& stage);
void CheckMissingSounds();
void CheckReplaySeek(GameAudioStage& stage);
void CheckReplaySpeed(GameAudioStage& stage);
void CheckTyrePitch(GameAudioStage& stage);
void CheckCarSkidIntegration(GameAudioStage& stage);
void CheckMenuSounds();
SpatialFigures CheckSpatialAudio(GameAudioStage& stage);
void CheckRocketAndEngineDoppler(GameAudioStage& stage);
void CheckSplitScreenAudio();
void CheckMotors(const SpatialFigures& figures);
void CheckOwnedHandles();

} // namespace ks_audio_checks
