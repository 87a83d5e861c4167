// The stage of the in-game audio checks: what they change is saved here and put
// back, and the test car stands at (0, 0, 100) with its owner's own sounds.
#include "audio/game_audio_stage.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "audio/audio_services.h"
#include "audio/audio_system.h"
#include "audio/mixer.h"
#include "physics/projection.h"
#include "platform/frame_clock.h"
#include "race/race_services.h"
#include "race/session_state.h"

namespace ks_audio_checks {

// Constructing this object is the act of saving: the member initialisers read the globals at that
// moment. It must therefore be built before the stage changes anything, and only while gAudio
// exists.
struct SavedAudioState {
    CAMERA* currentCamera = gCurrentCamera;
    CAMERA* rocketCamera = gRocketCamera;
    float frameDt = gFrameDt;
    SESSION_STATE session = gSession;
    float pitchScale = gSoundPitchScale;
    float effectsGain = gEffectsGain;
    float focalLength = gFocalLength;
    int32_t splitCount = gSplitPlayerCount;
    uint8_t splitRaceActive = gSplitRaceActive;
    CAMERA* splitCameras[4] = {gSplitListenerCameras[0], gSplitListenerCameras[1], gSplitListenerCameras[2],
                               gSplitListenerCameras[3]};
    CAR_INFO_EXT ext = *GetCarInfoExt(kTestCarInfo);
    uint8_t effectsPaused = gAudio->impl->effectsPaused;
    // The checks mix buffers of their own: the next real buffer still plays
    // what was pending before them, through the limiter as it stood.
    float limiterGain = gAudio->impl->limiterGain;
    float pendingMix[kAudioBufferFrames][2];

    SavedAudioState() { std::memcpy(pendingMix, gAudio->impl->pendingMix, sizeof pendingMix); }
};

namespace {

// strncpy leaves no terminator when the path fills the buffer, so the last byte is set by hand and
// a longer path is cut short. It also zero-fills the rest, leaving nothing of an earlier, longer
// path.
void CopyPath(char (&to)[CAR_SOUND_PATH_SIZE], const char* path)
{
    std::strncpy(to, path, CAR_SOUND_PATH_SIZE - 1);
    to[CAR_SOUND_PATH_SIZE - 1] = '\0';
}

} // namespace

void Check(bool ok, const char* message)
{
    if (!ok) throw std::runtime_error(message);
}

// A NaN argument makes the comparison false, so a missing voice fails the check instead of passing
// it.
bool Near(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }

GameAudioStage::GameAudioStage()
{
    // This has to come first, since the saved state reads through gAudio->impl.
    if (!gAudio) throw std::runtime_error("The audio system is not running");
    saved_ = std::make_unique<SavedAudioState>();
    gCurrentCamera = nullptr;
    gRocketCamera = nullptr;
    gFrameDt = kCheckFrameDt;
    gSession.paused = 0;
    gSplitPlayerCount = 0;
    gSplitRaceActive = 0;
    for (CAMERA*& camera : gSplitListenerCameras) camera = nullptr;
    gEffectsGain = 1.0f;
    gFocalLength = 512.0f;
    SetGlobalSoundPitchScale(1.0f);
    StopAllSounds();
    SetAllVoicesPaused(gAudio, false);

    // This is the shared catalogue record, not a copy, so the change is visible to the whole game
    // until the destructor writes the saved one back.
    CAR_INFO_EXT& own = *GetCarInfoExt(kTestCarInfo);
    CopyPath(own.sfxEngine, "wavs/petrol.wav");
    CopyPath(own.sfxServo, "wavs/servo.wav");
    CopyPath(own.sfxHonk, "wavs/honka.wav");

    player_ = std::make_unique<PLAYER_SLOT>();
    player_->index = 0;
    player_->type = PLAYER_LOCAL;
    player_->heldWeapon = -1;
    // Player and body point at each other through raw pointers into this object, which is why the
    // stage can be neither copied nor moved.
    player_->body = &body_;
    player_->car.body = &body_;
    player_->car.carInfoIndex = kTestCarInfo;
    player_->car.soundSurface = -1;
    player_->car.soundSkidKind = -1;
    body_.type = OBJECT_TYPE_CAR_BODY;
    body_.owner = player_.get();
    body_.model = -1;
    body_.cell = -1;
    body_.body.surfaceMaterial = -1;
    PlaceBody(body_, {0.0f, 0.0f, 100.0f});
}

GameAudioStage::~GameAudioStage()
{
    // Sounds stop first, while body_ and player_ still exist, because sound instances hold
    // pointers to the body that owns them.
    StopAllSounds();
    ClearVoiceKeepMarks(gAudio);
    SavedAudioState& s = *saved_;
    gCurrentCamera = s.currentCamera;
    gRocketCamera = s.rocketCamera;
    gFrameDt = s.frameDt;
    gSession = s.session;
    // Written straight to the global: with the sounds stopped, there is no voice left whose pitch
    // would need updating.
    gSoundPitchScale = s.pitchScale;
    gEffectsGain = s.effectsGain;
    gFocalLength = s.focalLength;
    gSplitPlayerCount = s.splitCount;
    gSplitRaceActive = s.splitRaceActive;
    for (int i = 0; i < 4; ++i) gSplitListenerCameras[i] = s.splitCameras[i];
    *GetCarInfoExt(kTestCarInfo) = s.ext;
    gAudio->impl->effectsPaused = s.effectsPaused;
    gAudio->impl->limiterGain = s.limiterGain;
    std::memcpy(gAudio->impl->pendingMix, s.pendingMix, sizeof s.pendingMix);
}

// Looked up through the car's index, which the constructor set to kTestCarInfo, so edits land in
// the record that the destructor restores.
CAR_INFO_EXT& GameAudioStage::ext() { return *GetCarInfoExt(player_->car.carInfoIndex); }

void PlaceBody(WORLD_OBJECT& body, VECTOR3 pos, VECTOR3 vel)
{
    body.body.pos = pos;
    body.body.vel = vel;
    body.body.matrix = gIdentityMatrix;
    body.body.quat = QUAT{0.0f, 0.0f, 0.0f, 1.0f};
}

void PlaceTracksideCamera(CAMERA& camera, VECTOR3 pos, bool turned)
{
    // The setter runs first so that it cannot overwrite the position, velocity and matrix given
    // here. With zero velocity, any Doppler shift comes from the source alone.
    SetFreeCamera(&camera);
    camera.pos = camera.prevPos = pos;
    camera.vel = {0.0f, 0.0f, 0.0f};
    camera.matrix = gIdentityMatrix;
    // Negating two axes keeps the determinant at +1, a true rotation; negating one alone would
    // mirror the view.
    if (turned) {   // half a turn about the up axis: right and look reversed
        camera.matrix.m[0][0] = -1.0f;
        camera.matrix.m[2][2] = -1.0f;
    }
}

void SetCarView(CAMERA& camera, WORLD_OBJECT& target, CarView view)
{
    // Callers reuse one camera for view after view, so whatever the previous view or a check's own
    // velocity left in it is cleared.
    camera = CAMERA{};
    camera.matrix = gIdentityMatrix;
    camera.visibility = 1.0f;
    camera.lineOfSight = 1;
    // Row numbers belong to separate tables, so an attached view returns before its row could
    // index the follow table.
    if (view.mode == CAMERA_MODE_ATTACHED) {
        SetAttachedCamera(&camera, &target, view.row);
        return;
    }
    camera.offset = gFollowCameraRows[view.row].offset;   // placed where the row puts it, not easing in
    SetFollowCamera(&camera, &target, view.row);
}

AudioVoice* VoiceOf(SOUND_SLOT* slot)
{
    const SoundInstance* inst = slot ? GetSoundInstance(slot) : nullptr;
    return inst && inst->voiceId != 0 ? FindAudioVoice(gAudio, inst->voiceId) : nullptr;
}

float VoicePitch(SOUND_SLOT* slot)
{
    // Without a voice the NaN makes every comparison a check applies to it false, whether by
    // tolerance, order or equality.
    const AudioVoice* voice = VoiceOf(slot);
    return voice ? voice->pitch : std::nanf("");
}

void MixBuffers(int buffers)
{
    // The samples are thrown away, each buffer overwriting the last, but mixing still moves the
    // voices on. The car skid check relies on that to get a loop position above zero.
    int16_t pcm[kAudioBufferFrames * kAudioOutputChannels];
    for (int i = 0; i < buffers; ++i) MixAudioBuffer(gAudio, pcm);
}

void FreeHandle(SOUND_SLOT*& slot)
{
    // A null handle is allowed, so a car's whole handle array can be passed through here, and a
    // second call on the same handle does nothing.
    if (!slot) return;
    FreeSoundInstance(slot);
    slot = nullptr;
}

} // namespace ks_audio_checks
