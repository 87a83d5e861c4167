// A headless online peer: one process hosts a room on every address or joins
// 127.0.0.1, and races through the session as the game's frame loop would
// drive it, on the recording back-end, in frames of 16 ms paced by the wall
// clock (the session's timers are the wall clock). Each frame pumps the
// session, starts a race the session requested and loads it, runs the race
// update, and frees an ended race and returns it to the lobby, as the screen
// transitions do at full black. The client holds full throttle.
//
// The host waits for one client to be ready, starts a race, ends it once the
// client's car has moved more than 100 units and at least 100 of its owner
// motions have arrived, and does the same once more; the client readies in
// the lobby, applies the host's snapshots (the test role's own check refuses
// one that moves its own car) and counts them. Each side prints its steps and
// at the end
//
//   PASS online pair: host two races, snapshots and lobby
//   PASS online pair: client two races, snapshots and lobby
//
// With --host-lost the client instead waits, in a running race, for the host
// to go (tests/run_online_pair.sh kills it) and passes once the session has
// ended with "Disconnected: ..." and the race has returned to the lobby.
// Every failure prints "FAIL online pair: <role> <why>" and exits 1.
//
// usage: kestrune_online_peer <data folder> host|client [--host-lost] [--seconds <limit>]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "level/content_discovery.h"
#include "level/render_world.h"
#include "online/car_motion.h"
#include "online/lobby_operations.h"
#include "online/online_race_flow.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/owner_motion.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/local_input.h"
#include "race/race_clock.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/race_session_setup.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kFrameMs = 16;
constexpr uint16_t kThrottleKey = 0x1;   // the keyboard's up key: full throttle
constexpr float kClientTravel = 100.0f;
constexpr uint32_t kOwnerMotionsWanted = 100;
constexpr uint32_t kSnapshotsWanted = 20;
constexpr int kRaces = 2;

std::string gRole;

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

[[noreturn]] void Fail(const std::string& why) {
    Say("FAIL online pair: " + gRole + " " + why);
    std::fflush(stderr);
    std::_Exit(1);
}

float Distance(const VECTOR3& a, const VECTOR3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Along the ground only: a car that settles on its wheels after the start
// has not driven.
float GroundDistance(const VECTOR3& a, const VECTOR3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// The race the session launches, as the frame loop's race start, race end
// and lobby return drive it.
class PeerRace {
public:
    explicit PeerRace(RendererFacade& facade) : facade_(facade) {
        BeginRenderFrame(facade_);   // the race loads into the renderer's frame
        holder_ = CreateRenderWorldHolder();
    }
    ~PeerRace() { kstest::FreeRaceContent(holder_); }

    bool Running() const { return running_; }

    void Frame() {
        kstest::AdvanceFrameClocks(kFrameMs);
        const PLAYER_SLOT* own = !gOnlineIsHost && gOnlineRaceLoaded ? GetOnlineLocalSlot() : nullptr;
        const VECTOR3 at = own ? own->body->body.pos : VECTOR3{};
        UpdateOnlineSession();
        // The snapshots the pump applied leave a client's own car where its
        // own physics put it.
        if (own && gOnlineRaceLoaded && own->body) {
            if (Distance(own->body->body.pos, at) != 0.0f) Fail("a snapshot moved its own car");
            if (gOnlineRemoteMotion.count(uint32_t(own->body->id))) Fail("a motion of its own car was stored");
        }
        // A launched race whose session ended goes back to the menus.
        if (!running_ && gInOnlineRace && !gOnlineSessionActive) {
            ReturnOnlineRaceToLobby();
            EnterOnlineMenus();
        }
        if (!running_ && gRaceRequested) Start();
        else if (running_ && gRaceEndRequest != 0) End();
        if (!running_) return;
        BeginRenderFrame(facade_);
        UpdateRaceFrame();
        EndRenderFrame();
    }

private:
    void Start() {
        SetupRaceForMode();
        Load();
        running_ = true;
    }
    void Load() {
        std::string error;
        kstest::WithoutStandardOutput([this, &error] {
            try {
                LoadRace(*holder_);
            } catch (const std::exception& e) {
                error = e.what();
            }
        });
        if (!error.empty()) Fail("race load: " + error);
        Say("ONLINE peer: race loaded");
    }
    void End() {
        int request = gRaceEndRequest;
        HandleRaceEndRequest(request);
        FreeRace(*holder_);
        ApplyPendingOnlineRaceSettings();
        gRaceEndRequest = 0;
        if (request >= 2 && request <= 5) return Load();
        running_ = false;
        gRaceRequested = 0;
        if (gInOnlineRace) ReturnOnlineRaceToLobby();
        Say("ONLINE peer: back in the lobby");
    }

    RendererFacade& facade_;
    RenderWorldHolder* holder_ = nullptr;
    bool running_ = false;
};

// What one side has seen of the races.
struct Tally {
    int racesRun = 0;       // races seen running
    int lobbyReturns = 0;   // races that came back to the lobby
    bool raceRunning = false;
    VECTOR3 clientStart{};
    float clientTravel = 0.0f;
    std::set<uint32_t> motionSequences;
    std::set<uint32_t> snapshots;
    uint32_t snapshotsTotal = 0;
};

class Peer {
public:
    Peer(bool host, bool hostLost) : host_(host), hostLost_(hostLost), race_(facade_) {}

    void Run(double seconds) {
        if (host_) HostOnlineSession();
        else JoinOnlineSession("127.0.0.1");
        Say(host_ ? "ONLINE peer: hosting" : "ONLINE peer: joining 127.0.0.1");
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(int64_t(seconds * 1000.0));
        Clock::time_point next = Clock::now();
        while (!done_) {
            if (Clock::now() > until) Fail("did not finish in " + std::to_string(int(seconds)) + " s (status: " +
                                           gOnlineStatusText + ")");
            next += std::chrono::milliseconds(kFrameMs);
            std::this_thread::sleep_until(next);
            if (!host_) gLocalInputs[0].buttons = kThrottleKey;
            race_.Frame();
            if (host_) HostStep();
            else ClientStep();
        }
    }

private:
    void Note(bool& flag, bool now, const std::string& line) {
        if (!flag && now) Say(line);
        flag = flag || now;
    }

    void SeeRaceState() {
        const bool running = gInOnlineRace && gOnlineRaceLoaded && gOnlineRaceRunning && race_.Running();
        if (running && !tally_.raceRunning) {
            tally_.racesRun++;
            Say("ONLINE peer: RaceRunning " + std::to_string(tally_.racesRun));
            tally_.motionSequences.clear();
            tally_.snapshots.clear();
            tally_.clientTravel = 0.0f;
            const PLAYER_SLOT* client = host_ ? ClientSlot() : nullptr;
            if (client) tally_.clientStart = client->body->body.pos;
        }
        if (!running && tally_.raceRunning && !gInOnlineRace) {
            tally_.lobbyReturns++;
            Say("ONLINE peer: lobby again after race " + std::to_string(tally_.racesRun));
        }
        if (!running && !gInOnlineRace) tally_.raceRunning = false;
        else if (running) tally_.raceRunning = true;
    }

    static PLAYER_SLOT* ClientSlot() {
        if (gRoster.size() < 2) return nullptr;
        PLAYER_SLOT* slot = &gPlayerSlots[1];
        return slot->type != PLAYER_NONE && slot->body ? slot : nullptr;
    }

    void HostStep() {
        if (!gOnlineSessionActive) Fail("the session ended: " + gOnlineStatusText);
        Note(sawJoin_, gRoster.size() >= 2, "ONLINE peer: a client joined");
        SeeRaceState();
        if (!gInOnlineRace && !race_.Running()) {
            if (tally_.racesRun >= kRaces) return FinishHost();
            const bool clientReady = gRoster.size() == 2 && gRoster[1].ready;
            if (clientReady && StartOnlineRace()) Say("ONLINE peer: StartRace " + std::to_string(tally_.racesRun + 1));
            return;
        }
        if (!tally_.raceRunning || gOnlineRaceEnding) return;
        const PLAYER_SLOT* client = ClientSlot();
        if (!client) Fail("the client's car is missing");
        tally_.clientTravel = std::max(tally_.clientTravel, GroundDistance(client->body->body.pos, tally_.clientStart));
        const auto motion = gOnlineRemoteMotion.find(uint32_t(client->body->id));
        if (motion != gOnlineRemoteMotion.end()) tally_.motionSequences.insert(motion->second.sequence);
        if (tally_.clientTravel > kClientTravel && tally_.motionSequences.size() >= kOwnerMotionsWanted) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "ONLINE peer: race %d client car moved %.0f units, %zu owner motions (countdown %d ms)",
                          tally_.racesRun, double(tally_.clientTravel), tally_.motionSequences.size(),
                          int(gCountdownMs));
            Say(line);
            EndOnlineRace();
            Say("ONLINE peer: EndRace " + std::to_string(tally_.racesRun));
        }
    }

    // The host passes once the client has gone, so that it never sees a host
    // that is lost before it passed.
    void FinishHost() {
        if (tally_.lobbyReturns < kRaces) Fail("a race did not return to the lobby");
        if (gRoster.size() > 1) {
            if (!clientLeaveSeen_) leaveDeadline_ = Clock::now() + std::chrono::seconds(10);
            clientLeaveSeen_ = true;
            if (Clock::now() > leaveDeadline_) Fail("the client did not leave");
            return;
        }
        Say("PASS online pair: host two races, snapshots and lobby");
        done_ = true;
    }

    void ClientStep() {
        Note(sawWelcome_, gOnlineLocal.connected, "ONLINE peer: Welcome");
        Note(sawRoom_, gOnlineLocal.connected && gRoster.size() >= 2, "ONLINE peer: RoomState");
        if (hostLost_ && !gOnlineSessionActive) return FinishHostLost();
        if (!gOnlineSessionActive) Fail("the session ended: " + gOnlineStatusText);
        const bool wasRunning = tally_.raceRunning;
        SeeRaceState();
        if (gInOnlineRace && !loadedSaid_ && gOnlineRaceLoaded) {
            loadedSaid_ = true;
            Say("ONLINE peer: StartRace and Loaded " + std::to_string(tally_.racesRun + 1));
        }
        if (!gInOnlineRace) loadedSaid_ = false;
        if (tally_.raceRunning && gOnlineLocal.snapshotSequence != 0 &&
            tally_.snapshots.insert(gOnlineLocal.snapshotSequence).second)
            tally_.snapshotsTotal++;
        if (wasRunning && !tally_.raceRunning) {
            if (tally_.snapshots.size() < kSnapshotsWanted)
                Fail("applied " + std::to_string(tally_.snapshots.size()) + " snapshots in race " +
                     std::to_string(tally_.racesRun));
            Say("ONLINE peer: race " + std::to_string(tally_.racesRun) + " applied " +
                std::to_string(tally_.snapshots.size()) + " snapshots");
        }
        if (sawRoom_ && !gInOnlineRace && !race_.Running()) {
            if (tally_.lobbyReturns >= kRaces) {
                Say("PASS online pair: client two races, snapshots and lobby");
                ResetOnlineSession();   // leaves the room
                done_ = true;
                return;
            }
            const RosterEntry* own = nullptr;
            for (const RosterEntry& entry : gRoster)
                if (entry.playerId == gOnlineLocal.playerId) own = &entry;
            if (own && !own->ready && Clock::now() >= nextReady_) {
                nextReady_ = Clock::now() + std::chrono::milliseconds(500);
                SetOnlineReady(true);
                if (!readySaid_) Say("ONLINE peer: ready");
                readySaid_ = true;
            }
        }
    }

    void FinishHostLost() {
        if (tally_.racesRun == 0) Fail("the session ended before a race ran: " + gOnlineStatusText);
        if (gOnlineStatusText.rfind("Disconnected: ", 0) != 0) Fail("status \"" + gOnlineStatusText + "\"");
        // The line as soon as the session ends; the pass once the race has
        // quit at the next frames.
        if (!disconnectSaid_) Say(gOnlineStatusText);
        disconnectSaid_ = true;
        if (race_.Running() || gInOnlineRace) return;
        Say("PASS online pair: client host lost, session ended");
        done_ = true;
    }

    bool host_;
    bool hostLost_;
    RendererFacade facade_{CreateRendererFacade(CreateRecordingBackend())};
    PeerRace race_;
    Tally tally_;
    bool done_ = false;
    bool sawJoin_ = false, sawWelcome_ = false, sawRoom_ = false, loadedSaid_ = false, readySaid_ = false;
    bool clientLeaveSeen_ = false;
    bool disconnectSaid_ = false;
    Clock::time_point leaveDeadline_{};
    Clock::time_point nextReady_{};
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[2], "host") != 0 && std::strcmp(argv[2], "client") != 0)) {
        std::fprintf(stderr, "usage: kestrune_online_peer <data folder> host|client [--host-lost] [--seconds <limit>]\n");
        return 2;
    }
    gRole = argv[2];
    bool hostLost = false;
    double seconds = 110.0;
    for (int i = 3; i < argc; i++) {
        if (std::strcmp(argv[i], "--host-lost") == 0) hostLost = true;
        else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atof(argv[++i]);
        else Fail(std::string("unknown option ") + argv[i]);
    }
    std::filesystem::path previous;
    const std::string entered = kstest::EnterDataFolder(argv[1], "levels/track_00/track_00.w", &previous);
    if (!entered.empty()) Fail("data folder: " + entered);
    try {
        kstest::WithoutStandardOutput([] { DiscoverContent(); });
        kstest::RACE_CHOICE choice;
        choice.playerName = gRole == "host" ? "Hosta" : "Clio";
        kstest::ChooseRace(choice);
        gOnlineTestRole = gRole;
        Peer peer(gRole == "host", hostLost);
        peer.Run(seconds);
        ResetOnlineSession();
    } catch (const std::exception& e) {
        Fail(std::string("error: ") + e.what());
    }
    return 0;
}
