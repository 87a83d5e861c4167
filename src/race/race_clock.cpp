#include "race/race_clock.h"

#include "ai/race_progress.h"
#include "audio/sound_events.h"
#include "online/online_services.h"
#include "physics/physics_services.h"
#include "platform/frame_clock.h"
#include "race/cameras.h"
#include "race/race_services.h"
#include "race/race_timers.h"
#include "race/session_state.h"
#include "replay/replay_services.h"

int32_t gRaceTimingActive = 0;
int32_t gCountdownMs = 0;
int32_t gCountdownEndMs = 0;
int32_t gRaceStartMs = 0;
uint32_t gRaceTimeMs = 0;
uint32_t gRaceFrameMs = 0;
bool gRaceStarted = false;

namespace {

constexpr int32_t kImmediateStartMs = 4999;
constexpr int32_t kPlaybackLeadMs = 1000;   // playback starts this long before the first event

// The wall clock as the race's signed millisecond values use it.
int32_t Now() { return static_cast<int32_t>(gWallTimeMs); }

// A paused race stands still, unless the race is online: peers cannot wait.
bool RaceClocksStand() { return gSession.paused && !gOnlineSessionActive; }

// Modes whose race clock starts from zero at the start signal.
bool ClockStartsAtSignal() {
    const int32_t mode = gSession.gameMode;
    return mode == GAME_MODE_MULTIPLAYER || mode == GAME_MODE_BATTLE_TAG || mode == GAME_MODE_TIME_TRIAL ||
           IsOnlineStuntArenaRace();
}

void GiveStartSignal(int32_t left) {
    gRaceStartMs = gCountdownEndMs;
    if (ClockStartsAtSignal()) gRaceClockMs = static_cast<uint32_t>(-left);
    gCountdownMs = 0;
    gRaceStarted = true;
    PlaySoundEvent(COUNTDOWN_SOUND, 0, nullptr, START_SIGNAL_HZ[0], 127);
    PlaySoundEvent(COUNTDOWN_SOUND, 0, nullptr, START_SIGNAL_HZ[1], 127);
    // A view player whose lap clock waits for its first crossing keeps every
    // lap clock waiting.
    if (!(gViewPlayer && gViewPlayer->progress.timingPending))
        for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) p->car.lapStartMs = gRaceStartMs;
    RestorePlayerHandlers();
}

void RunCountdown() {
    const int32_t now = Now();
    const uint32_t previous = static_cast<uint32_t>(gCountdownMs);
    // 1.-2. The time left; exactly 0 still counts as running.
    if (RaceClocksStand()) gCountdownEndMs = WallClockAdd(gCountdownEndMs, static_cast<int32_t>(gRaceFrameMs));
    const int32_t left = WallClockSub(gCountdownEndMs, now);
    gCountdownMs = left == 0 ? 1 : left;
    // 3. Some modes hold the race clock until the signal.
    if (ClockStartsAtSignal()) gRaceClockMs = 0;
    // 4. A beep whenever a whole second boundary below 3500 ms is passed. The
    // left time is taken unsigned, so the frame of the signal does not beep.
    const uint32_t current = static_cast<uint32_t>(gCountdownMs);
    if (current < 3500 && current / 1000 < previous / 1000)
        PlaySoundEvent(COUNTDOWN_SOUND, 0, nullptr, COUNTDOWN_BEEP_HZ, 127);
    // 5. The start signal.
    if (left < 0) GiveStartSignal(left);
    // 6. Progress only: no lap counts during the countdown.
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        UpdateCarZone(p);
        ComputeRaceProgress(p, nullptr);
    }
}

} // namespace

void ArmStartCountdown() {
    const int32_t now = Now();
    gCountdownMs = RACE_COUNTDOWN_MS;
    gRaceStartMs = now;
    gCountdownEndMs = WallClockAdd(now, RACE_COUNTDOWN_MS);
    gRaceStarted = false;
    gStepRemainderMs = 0;
    gRaceClockMs = 0;
    gRaceTimeMs = 0;
    gFrameDt = 0.0f;
}

void EndStartCountdown() {
    if (gCountdownMs == 0) return;
    gCountdownEndMs = Now();
    GiveStartSignal(0);
}

void SetUpRaceStart() {
    SetGridCamera(gCurrentCamera, gViewPlayer ? gViewPlayer->body : nullptr, 0, 0);
    HoldAllCars();
    gRaceTimingActive = 1;
    gGhostsEnabled = false;
    gEventReplay.playing = 0;
    StartEventReplay();
    gPlaybackStepping = 0;
    ArmStartCountdown();
}

void StartRaceAtOnce() {
    const int32_t now = Now();
    gRaceTimingActive = 1;
    gPlaybackStepping = 0;
    gEventReplay.playing = 0;
    gEventReplay.active = 0;
    gCountdownEndMs = WallClockAdd(now, 1);
    gCountdownMs = 1;
    gRaceClockMs = kImmediateStartMs;
    gRaceTimeMs = kImmediateStartMs;
    gRaceStartMs = WallClockSub(now, kImmediateStartMs);
    gRaceStarted = false;
    gStepRemainderMs = 0;
    gFrameDt = 0.0f;
    RestorePlayerHandlers();
}

void StartPlaybackAt(uint32_t firstEventMs) {
    const int32_t now = Now();
    if (firstEventMs != 0) {
        const uint32_t start = firstEventMs + kPlaybackLeadMs;
        gRaceClockMs = start;
        gRaceTimeMs = start;
        gCountdownMs = start < static_cast<uint32_t>(RACE_COUNTDOWN_MS)
                           ? RACE_COUNTDOWN_MS - static_cast<int32_t>(start)
                           : 0;
        gRaceStartMs = WallClockSub(now, static_cast<int32_t>(start));
        gRaceStarted = gCountdownMs == 0;
    } else {
        HoldAllCars();
        gCountdownMs = RACE_COUNTDOWN_MS;
        gRaceStartMs = now;
        gRaceClockMs = 0;
        gRaceTimeMs = 0;
        gRaceStarted = false;
    }
    gCountdownEndMs = WallClockAdd(now, gCountdownMs);
    gFrameDt = 0.0f;
    gStepRemainderMs = 0;
}

void UpdateRaceTimers() {
    if (!gRaceTimingActive) return;
    if (gCountdownMs != 0) RunCountdown();
    else RunLapTimers();
}
