/*
 * Carries an online race from the room's rules to the loaded grid, through the running race and
 * back to the lobby. ApplyOnlineRaceSettings writes the setup; after the load, UpdateOnlineLoading
 * hands out control sources, then a client reports to the host and the host checks whether the
 * race can start. During the race a client sends its controls and its own motion, while the host
 * applies received controls through ApplyRemoteControls and sends snapshots. A roster index is
 * also a player slot index here, so the roster keeps departed players until
 * ReturnOnlineRaceToLobby removes them.
 */
#include "online/online_race_flow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "ai/ai_services.h"
#include "level/level_queries.h"
#include "objects/objects_services.h"
#include "objects/world_object.h"
#include "online/car_folders.h"
#include "online/car_motion.h"
#include "online/content_digest.h"
#include "online/lobby_operations.h"
#include "online/online_scoring.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/online_test.h"
#include "online/owner_motion.h"
#include "online/packet_codec.h"
#include "online/race_launch.h"
#include "online/race_snapshot.h"
#include "online/remote_smoothing.h"
#include "online/room_roster.h"
#include "physics/car_controls.h"
#include "physics/player_frame.h"
#include "physics/player_slots.h"
#include "race/race_clock.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "vehicle/car_skins.h"

OnlinePressCounts gOnlinePressCounts;
uint64_t gOnlineControlsSendMs = 0;
uint64_t gOnlineMotionSendMs = 0;

namespace {

// The slot roster entry i drives, when its car exists.
PLAYER_SLOT* EntrySlot(size_t index) {
    // Null when the index lies past the slots or the slot has no car body, so callers test the
    // result before using it.
    if (index >= size_t(PLAYER_SLOT_COUNT)) return nullptr;
    PLAYER_SLOT* slot = &gPlayerSlots[index];
    return slot->type != PLAYER_NONE && slot->body ? slot : nullptr;
}

// Single races and championships both run as GAME_MODE_MULTIPLAYER.
int32_t OnlineGameMode() {
    if (gOnlineMode == ONLINE_MODE_BATTLE_TAG) return GAME_MODE_BATTLE_TAG;
    if (gOnlineMode == ONLINE_MODE_STUNT_ARENA) return GAME_MODE_STUNT_ARENA;
    return GAME_MODE_MULTIPLAYER;
}

// The roster's skin where the car has it, else the car's first.
int32_t GridSkin(int32_t car, int32_t skin) { return skin >= 0 && skin < GetCarSkinCount(car) ? skin : 0; }

bool RaceRunsHere() { return gOnlineSessionActive && gInOnlineRace && gOnlineRaceLoaded && gOnlineRaceRunning; }

// Counts the change from up to down: fire held over three calls adds one. previousButtons must
// keep its old value until all three counters are checked, so SendOnlineControls stores the new
// one afterwards.
void CountPress(uint16_t buttons, uint16_t bit, uint32_t& counter) {
    if ((buttons & bit) && !(gOnlinePressCounts.previousButtons & bit)) counter++;
}

} // namespace

// A send time of 0 stands for nothing sent yet, which lets the first message of a race out without
// waiting for the spacing.
void ResetOnlineControlCounters() {
    gOnlinePressCounts = {};
    gOnlineControlsSendMs = 0;
    gOnlineMotionSendMs = 0;
}

// Launched and loaded but not yet reported running (or no longer running):
// the race's logic, physics and timers stand.
bool IsOnlineRaceWaiting() { return gInOnlineRace && !gOnlineRaceRunning; }

void ApplyPendingOnlineRaceSettings() {
    if (!gOnlinePendingRaceSettings) return;
    gOnlinePendingRaceSettings = false;
    ApplyOnlineRaceSettings();
}

// Empties the grid and rebuilds it from the roster, so a second call does not add the entries
// twice. Values that gRaceSetup and gSession both hold are written together to keep the two in
// step.
void ApplyOnlineRaceSettings() {
    RACE_SETUP& setup = gRaceSetup;
    setup.randomSeed = gOnlineRaceSeed;
    setup.mirror = gRoomRules.mirror ? 1 : 0;
    setup.reverse = gOnlineLocal.reverse ? 1 : 0;
    gSession.physicsMode = gRoomRules.handlingMode;
    gBattleStarObject = nullptr;
    std::memset(setup.levelFolder, 0, sizeof setup.levelFolder);
    setup.entryCount = 0;
    setup.localEntry = 0;
    setup.humanCount = 0;

    const int32_t mode = OnlineGameMode();
    setup.gameMode = mode;
    gSession.gameMode = mode;
    gSession.levelIndex = FindLevelIndex(gRoomRules.track.c_str());
    setup.laps = gSession.laps = gRoomRules.laps;
    setup.pickups = gSession.pickups = gRoomRules.pickups ? 1 : 0;
    gSession.mirror = setup.mirror;
    gSession.reverse = setup.reverse;
    gSession.randomCars = 0;
    gSession.randomTracks = 0;
    // The buffer was zeroed above and its last byte is left alone, so a track name that is too
    // long is cut but still ends in a zero.
    std::strncpy(setup.levelFolder, gRoomRules.track.c_str(), RACE_SETUP_FOLDER_SIZE - 1);

    for (size_t i = 0; i < gRoster.size(); i++) {
        const RosterEntry& entry = gRoster[i];
        const int32_t car = FindCarByFolderName(entry.carFolder);
        // The count before AddGridEntry is the index of the entry it adds, which the skin and
        // localEntry need. A refusal ends the loop, and the roster entries after it get no grid
        // entry.
        const int32_t at = setup.entryCount;
        if (!AddGridEntry(entry.bot ? GRID_KIND_CPU : GRID_KIND_HUMAN, int32_t(i), car,
                          entry.bot ? CONTROL_SOURCE_NONE : CONTROL_SOURCE_LOCAL, int32_t(entry.playerId),
                          entry.name.c_str()))
            break;
        setup.entries[at].skin = GridSkin(car, entry.skin);
        if (entry.playerId == gOnlineLocal.playerId) setup.localEntry = at;
    }
    // Stays one however many roster entries were added as GRID_KIND_HUMAN.
    setup.humanCount = 1;
}

void UpdateOnlineLoading() {
    if (!gOnlineSessionActive) return;
    gStarNotice.Reset();
    ResetBattleBots();
    if (gOnlineMode == ONLINE_MODE_BATTLE_TAG)
        for (size_t i = 0; i < gRoster.size(); i++)
            if (PLAYER_SLOT* slot = EntrySlot(i)) slot->battleTimeLeftMs = gRoomRules.timeLimitSeconds * 1000u;
    std::fprintf(stderr, "ONLINE loaded\n");
    gOnlineRaceLoaded = true;
    // A player who left before the load ended still has a car. It is put out of play and stops
    // colliding, but keeps its slot so that the other indices hold.
    for (size_t i = 0; i < gRoster.size(); i++) {
        if (!gOnlineDeparted.count(gRoster[i].playerId)) continue;
        if (PLAYER_SLOT* slot = EntrySlot(i)) {
            slot->outOfPlay = 1;
            slot->body->body.bodyCollide = 0;
        }
    }
    gOnlineRemoteMotion.clear();
    gOnlineMotionSendMs = 0;
    gOnlineOwnerMotionSeq = 0;
    gOnlineLocal.snapshotReceivedMs = 0;
    gOnlineSentControls = {};
    // Must come before the host's start check at the end: that check can start the race at once,
    // and clearing the flag after it would leave the race waiting.
    gOnlineRaceRunning = false;
    gRaceTimingActive = 0;
    NoteOnlineTestRaceLoaded();

    for (size_t i = 0; i < gRoster.size(); i++) {
        RosterEntry& entry = gRoster[i];
        const bool own = entry.playerId == gOnlineLocal.playerId;
        if (PLAYER_SLOT* slot = EntrySlot(i)) {
            // On the host the own car and the bots keep the control source they already have. The
            // cars that follow received data are the remote humans on the host and, on a client,
            // everyone but the own car, bots included.
            if (own) {
                if (!gOnlineIsHost) slot->readControls = ReadOnlineLocalControls;
            } else if (!gOnlineIsHost || !entry.bot) {
                slot->readControls = ApplyRemoteControls;
                slot->body->onFrame = UpdateRemotePlayerFrame;
            }
        }
        // These need no Loaded message from another machine, so they are marked here; other
        // players' entries are left as they are.
        if (own || (gOnlineIsHost && entry.bot)) entry.loaded = true;
    }

    // Set first: a host whose players have all loaded starts the race at
    // once, and its status then reads that the race runs.
    SetOnlineStatusText("Waiting for players to load");
    if (gOnlineIsHost) {
        StartRaceWhenAllLoaded();
    } else {
        RaceDigestMessage loaded;
        loaded.raceId = gOnlineRaceId;
        loaded.trackDigest = ComputeTrackDigest();
        SendOnlineMessage(gOnlineHostConnection, WriteLoadedMessage(loaded), true);
    }
}

// Turns the last received controls into the slot's input. The input is neutral when the slot has
// no roster entry, the player has left or the data is over 500 ms old: at 500 ms the car still
// drives, at 501 it stops.
void ApplyRemoteControls(PLAYER_SLOT* slot) {
    CONTROL_INPUT& in = slot->controls;
    const auto stop = [&in] {
        in.steer = in.throttle = 0;
        in.buttons = 0;
    };
    if (slot->index < 0 || size_t(slot->index) >= gRoster.size()) return stop();
    const uint32_t id = gRoster[size_t(slot->index)].playerId;
    if (gOnlineDeparted.count(id)) return stop();
    // Indexing the map adds a default entry for a player whose controls have not arrived yet.
    ReceivedControls& received = gOnlineReceivedControls[id];
    if (OnlineNowMs() - received.receivedMs > 500) return stop();
    in.steer = int8_t(received.steer);
    in.throttle = int8_t(received.throttle);
    // A short tap may already be released in the held buttons; the pending bits bring it back.
    // Clearing the same bits in previousButtons makes it a new press even if the button was down
    // before: with fire pending and fire in previousButtons, the host's slot ends up with fire
    // down now and up previously. On a client the buttons stay 0, so a remote car there takes just
    // steering and throttle.
    const uint32_t pending = received.pendingPresses;
    in.buttons = gOnlineIsHost ? uint16_t((received.buttons | pending) & ~uint32_t(CONTROL_REPOSITION)) : 0;
    in.previousButtons = uint16_t(in.previousButtons & ~pending);
    // Used up here, else the same tap would be applied again on the next call.
    received.pendingPresses = 0;
    received.appliedSequence = received.sequence;
}

void SendOnlineControls() {
    if (!gOnlineSessionActive || gOnlineIsHost || !gInOnlineRace || !gOnlineRaceLoaded) return;
    PLAYER_SLOT* local = GetOnlineLocalSlot();
    if (!local) return;
    // ReadLocalControls writes into the slot, so the slot's controls are set aside and put back
    // once the reading is copied to now. While paused nothing is read and the controls stay
    // neutral.
    const CONTROL_INPUT kept = local->controls;
    local->controls = {};
    if (!gSession.paused) ReadLocalControls(local);
    CONTROL_INPUT now = local->controls;
    local->controls = kept;
    AdjustOnlineTestControls(now.steer, now.buttons);

    // Counted before the pacing test, so a tap between two sends is not missed. The counts keep
    // growing during the race, so a later message makes up for a lost one: if the message with
    // fire count 3 is lost, the next still says 3 or more.
    CountPress(now.buttons, CONTROL_FIRE, gOnlinePressCounts.fire);
    CountPress(now.buttons, CONTROL_REPOSITION, gOnlinePressCounts.reposition);
    CountPress(now.buttons, CONTROL_HORN, gOnlinePressCounts.horn);
    gOnlinePressCounts.previousButtons = now.buttons;

    const uint64_t nowMs = OnlineNowMs();
    // With calls 10 ms apart and a spacing of 16 ms, messages go out at 0, 20 and 40 ms.
    if (gOnlineControlsSendMs == 0 || nowMs - gOnlineControlsSendMs >= kOnlineControlsSpacingMs) {
        ControlsMessage message;
        message.raceId = gOnlineRaceId;
        message.sequence = ++gOnlineLocal.messageSequence;
        message.steer = now.steer;
        message.throttle = now.throttle;
        // Only the buttons a host takes: the local auto-righting's flip bit
        // (0x20) stays with the own car, else the host refuses the message.
        message.buttons = now.buttons & kControlButtonMask;
        message.firePresses = gOnlinePressCounts.fire;
        message.repositionPresses = gOnlinePressCounts.reposition;
        message.hornPresses = gOnlinePressCounts.horn;
        if (!DropOnlineTestControls(message.firePresses))
            SendOnlineMessage(gOnlineHostConnection, WriteControlsMessage(message), false);
        gOnlineControlsSendMs = nowMs;
    }
    // Refreshed even when the pacing held the message back, and kept without the fire bit.
    gOnlineSentControls = now;
    gOnlineSentControls.buttons = uint16_t(now.buttons & ~CONTROL_FIRE);
}

namespace {

// The host can time its snapshots with gOnlineControlsSendMs because SendOnlineControls returns
// early there. With updates 10 ms apart, the 33 ms spacing gives snapshots at 0, 40 and 80 ms.
void SendRaceMotion() {
    if (!RaceRunsHere()) return;
    const uint64_t now = OnlineNowMs();
    if (!gOnlineIsHost) {
        if (gOnlineMotionSendMs == 0 || now - gOnlineMotionSendMs >= kOnlineMotionSpacingMs) {
            SendOwnerMotion();
            gOnlineMotionSendMs = now;
        }
    } else if (gOnlineControlsSendMs == 0 || now - gOnlineControlsSendMs >= kOnlineSnapshotSpacingMs) {
        WriteRaceSnapshot();
        gOnlineControlsSendMs = now;
    }
}

} // namespace

// Scoring goes first so that a finish it sets is in place before the snapshot is written. If it
// ends the race, SendRaceMotion then finds the race stopped and sends nothing.
void UpdateOnlineRace() {
    if (!gOnlineSessionActive || !gInOnlineRace) return;
    if (gOnlineIsHost) UpdateOnlineScoring();
    SendRaceMotion();
    RunOnlineTestRaceChecks();
}

void EndOnlineRace() {
    if (!gOnlineSessionActive) return;
    gOnlineRaceEnding = true;
    if (gOnlineIsHost) BroadcastOnlineMessage(WriteEndRaceMessage(), true);
    gOnlineRaceRunning = false;
    gRaceEndRequest = 1;
}

// Does nothing while a championship runs, which is why ChangeRound marks the cup finished before
// calling it.
void LeaveOnlineRace() {
    if (!gOnlineSessionActive || IsOnlineChampionshipRunning()) return;
    gOnlineLeftRace = true;
    if (gOnlineIsHost) return EndOnlineRace();
    SendOnlineMessage(gOnlineHostConnection, WriteLeaveRaceMessage(LeaveRaceMessage{gOnlineRaceId, false, 0}), true);
    gOnlineLocal.leaving = true;
    gOnlineRaceRunning = false;
    gRaceEndRequest = 1;
}

void ReturnOnlineRaceToLobby() {
    gOnlineRaceRunning = false;
    gOnlineRaceLoaded = false;
    gInOnlineRace = false;
    gOnlineLocal.endRaceReceived = false;
    gOnlineLocal.heldRoomState.clear();
    if (IsOnlineHost()) {
        BroadcastOnlineMessage(WriteEndRaceMessage(), true);
        // Removing a player earlier would have moved later entries onto other slots. Now they may
        // close up: if entry 1 of four left, entries 2 and 3 become 1 and 2. The set is cleared
        // after the erase because the erase reads it.
        gRoster.erase(std::remove_if(gRoster.begin(), gRoster.end(),
                                     [](const RosterEntry& entry) {
                                         return gOnlineDepartedInRace.count(entry.playerId) != 0;
                                     }),
                      gRoster.end());
        gOnlineDepartedInRace.clear();
        gOnlineDeparted.clear();
    }
    gOnlineReceivedControls.clear();
    for (RosterEntry& entry : gRoster) {
        entry.loaded = false;
        // Bots and player id 0 count as ready at once; the others have to confirm again for the
        // next race.
        entry.ready = entry.bot || entry.playerId == 0;
    }
    // Without a session there is no lobby to return to, so the rest of the state is reset instead.
    if (!gOnlineSessionActive) return ResetOnlineSession();
    if (gOnlineIsHost) {
        // A room whose rating no installed car fits any more keeps its humans.
        try {
            RefillRoomBots(gOnlineMode != ONLINE_MODE_CHAMPIONSHIP);
            BroadcastRoomState();
        } catch (const std::runtime_error& error) {
            SetOnlineStatusText(error.what());
        }
    } else {
        SetOnlineReady(false);
    }
    // Lowered once used, so the next race's end opens the plain menus unless that race is left
    // too.
    if (gOnlineLeftRace) {
        gOnlineLeftRace = false;
        EnterOnlineWaitingRoom();
    } else {
        EnterOnlineMenus();
    }
}
