// A full online room over the real transport: this process hosts a session
// (the session's own transport on UDP port 1997) and fifteen clients speak the
// protocol to it, each on a transport of its own, through the codec: Hello,
// Ready, Loaded, then every 16 ms frame Controls and OwnerMotion, while they
// read the host's Welcome, StartRace, RaceRunning and snapshots. The host runs
// the session as the frame loop does (pump, race update with its snapshots)
// on the generated track_00 with sixteen cars, on the recording back-end, in
// frames paced by the wall clock. Everything runs in a network namespace of
// its own (root only; the benchmark is skipped elsewhere).
//
// One iteration is one frame of the running race; the time reported is the
// host pump's (UpdateOnlineSession) per frame, which is to stay within 1 ms.
// Counters: down_Bps_per_client (host to each client), up_Bps_per_client,
// snapshots_applied (the share of the host's snapshots a client took in
// order, averaged over the clients), race_update_ms (the host's race update,
// the snapshot writes among it), pump_p99_ms and pump_max_ms.
//
//   build/release/bench/kestrune_bench --benchmark_filter=BM_OnlineRoom
// Needs the generated content (scripts/content).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "level/content_discovery.h"
#include "level/render_world.h"
#include "online/car_folders.h"
#include "online/car_motion.h"
#include "online/content_digest.h"
#include "online/lobby_operations.h"
#include "online/net_transport.h"
#include "online/network_namespace.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/owner_motion.h"
#include "online/packet_codec.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/race_session_setup.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 15;
constexpr uint32_t kFrameMs = 16;

double MsSince(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

void SendTo(NetTransport& net, NetConnection link, const PacketWriter& writer, bool reliable) {
    net.Send(link, writer.Bytes().data(), writer.Size(), reliable);
}

// One protocol-speaking client.
struct RoomClient {
    NetTransport net;
    NetConnection link = 0;
    int index = 0;
    uint32_t playerId = 0;
    uint32_t raceId = 0;
    bool welcomed = false;
    bool running = false;
    uint32_t controlsSeq = 0;
    uint32_t motionSeq = 0;
    uint32_t lastSnapshot = 0;
    uint64_t snapshotsApplied = 0;
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
    bool counting = false;

    void Hello() {
        HelloMessage hello;
        hello.version = kOnlineGameVersion;
        hello.entry.name = "Client " + std::to_string(index);
        hello.entry.carFolder = GetCarFolderName(gSelectedCar);
        hello.carDigest = ComputeCarDigest(hello.entry.carFolder);
        SendTo(net, link, WriteHelloMessage(hello), true);
    }

    void Take(const NetEvent& event) {
        if (event.kind == NET_EVENT_CONNECTED) return Hello();
        if (event.kind != NET_EVENT_MESSAGE) return;
        if (counting) bytesIn += event.bytes.size();
        PacketReader r(event.bytes);
        switch (ReadOnlineHeader(r)) {
        case MSG_WELCOME:
            r.ReadString(64);
            playerId = r.ReadU32();
            welcomed = true;
            SendTo(net, link, WriteReadyMessage(true), true);
            return;
        case MSG_START_RACE: {
            raceId = r.ReadU32();
            RaceDigestMessage loaded;
            loaded.raceId = raceId;
            loaded.trackDigest = ComputeTrackDigest();
            SendTo(net, link, WriteLoadedMessage(loaded), true);
            return;
        }
        case MSG_RACE_RUNNING: running = true; return;
        case MSG_SNAPSHOT: {
            if (r.ReadU32() != raceId) return;
            const uint32_t sequence = r.ReadU32();
            if (sequence <= lastSnapshot) return;   // late: dropped whole
            lastSnapshot = sequence;
            if (counting) snapshotsApplied++;
            return;
        }
        default: return;
        }
    }

    void Receive() {
        for (const NetEvent& event : net.ReceiveEvents()) Take(event);
    }

    // The client's frame: its controls and its own car's motion.
    void SendFrame() {
        if (!running) return;
        ControlsMessage controls;
        controls.raceId = raceId;
        controls.sequence = ++controlsSeq;
        controls.throttle = -127;
        const PacketWriter c = WriteControlsMessage(controls);
        SendTo(net, link, c, false);
        const int32_t at = FindRosterIndex(playerId);
        if (at < 0 || at >= PLAYER_SLOT_COUNT || !gPlayerSlots[at].body) return;
        const PLAYER_SLOT& slot = gPlayerSlots[at];
        OwnerMotionMessage motion;
        motion.raceId = raceId;
        motion.sequence = ++motionSeq;
        motion.motion = CaptureCarMotion(slot.body->body);
        motion.collides = true;
        const PacketWriter m = WriteOwnerMotionMessage(motion);
        SendTo(net, link, m, false);
        if (counting) bytesOut += c.Size() + m.Size();
    }
};

struct Room {
    fs::path previous;
    RendererFacade facade{};
    RenderWorldHolder* holder = nullptr;
    std::vector<std::unique_ptr<RoomClient>> clients;
    bool raceLoaded = false;
    std::string error;

    Room() {
        error = kstest::EnterDataFolder(fs::path(KESTRUNE_SOURCE_DIR) / "game", "levels/track_00/track_00.w",
                                        &previous);
        if (!error.empty()) return;
        kstest::WithoutStandardOutput([] { DiscoverContent(); });
        facade = CreateRendererFacade(CreateRecordingBackend());
        BeginRenderFrame(facade);
        holder = CreateRenderWorldHolder();
        kstest::ChooseRace(kstest::RACE_CHOICE{});
        try {
            HostOnlineSession();
            gRoomRules.playerLimit = kClients + 1;
            for (int i = 0; i < kClients; i++) {
                auto client = std::make_unique<RoomClient>();
                client->index = i + 1;
                client->net.Open("Kestrune");
                client->link = client->net.Connect("127.0.0.1");
                clients.push_back(std::move(client));
            }
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    ~Room() {
        clients.clear();
        ResetOnlineSession();
        if (holder) kstest::FreeRaceContent(holder);
        if (holder) DestroyRenderer(facade);
        if (!previous.empty()) fs::current_path(previous);
    }

    // One host frame: the pump (its time returned), the race start the
    // session asks for, the race update.
    double HostFrame(double* raceMs) {
        kstest::AdvanceFrameClocks(kFrameMs);
        const Clock::time_point start = Clock::now();
        UpdateOnlineSession();
        const double pumpMs = MsSince(start);
        if (gRaceRequested && !raceLoaded) {
            SetupRaceForMode();
            kstest::WithoutStandardOutput([this] {
                try {
                    LoadRace(*holder);
                    raceLoaded = true;
                } catch (const std::exception& e) {
                    error = e.what();
                }
            });
            if (!raceLoaded) throw std::runtime_error("race load: " + error);
        }
        if (raceLoaded) {
            const Clock::time_point raceStart = Clock::now();
            BeginRenderFrame(facade);
            UpdateRaceFrame();
            EndRenderFrame();
            if (raceMs) *raceMs = MsSince(raceStart);
        }
        return pumpMs;
    }

    void ClientsFrame() {
        for (auto& client : clients) {
            client->Receive();
            client->SendFrame();
        }
    }

    // Until every client has joined, the race has loaded and it runs.
    bool Start() {
        const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
        bool started = false;
        while (Clock::now() < until) {
            ClientsFrame();
            HostFrame(nullptr);
            if (!started && gRoster.size() == size_t(kClients + 1) &&
                std::all_of(gRoster.begin(), gRoster.end(), [](const RosterEntry& e) { return e.ready; }))
                started = StartOnlineRace();
            if (gOnlineRaceRunning &&
                std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->running; }))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(kFrameMs));
        }
        error = "the room did not start its race (status: " + gOnlineStatusText + ")";
        return false;
    }
};

void BM_OnlineRoom(benchmark::State& state) {
    static const std::string network = kstest::EnterPrivateNetwork();
    if (!network.empty()) return state.SkipWithError(("no network namespace: " + network).c_str());
    Room room;
    if (!room.error.empty() || !room.Start()) return state.SkipWithError(room.error.c_str());
    for (auto& client : room.clients) client->counting = true;
    const uint32_t firstSnapshot = gOnlineLocal.messageSequence;
    const Clock::time_point begun = Clock::now();
    Clock::time_point next = begun;
    double pumpTotal = 0.0, pumpMax = 0.0, raceTotal = 0.0;
    int64_t frames = 0;
    std::vector<double> pumpTimes;
    for (auto _ : state) {
        next += std::chrono::milliseconds(kFrameMs);
        std::this_thread::sleep_until(next);
        room.ClientsFrame();
        double raceMs = 0.0;
        const double pumpMs = room.HostFrame(&raceMs);
        state.SetIterationTime(pumpMs / 1000.0);
        pumpTotal += pumpMs;
        pumpMax = std::max(pumpMax, pumpMs);
        pumpTimes.push_back(pumpMs);
        raceTotal += raceMs;
        frames++;
    }
    if (!gOnlineRaceRunning) return state.SkipWithError("the race stopped running");
    const double seconds = MsSince(begun) / 1000.0;
    const double snapshots = double(gOnlineLocal.messageSequence - firstSnapshot);
    uint64_t in = 0, out = 0, applied = 0;
    for (const auto& client : room.clients) {
        in += client->bytesIn;
        out += client->bytesOut;
        applied += client->snapshotsApplied;
    }
    state.counters["down_Bps_per_client"] = double(in) / kClients / seconds;
    state.counters["up_Bps_per_client"] = double(out) / kClients / seconds;
    state.counters["snapshots_applied"] = snapshots > 0 ? double(applied) / kClients / snapshots : 0.0;
    state.counters["snapshots_sent"] = snapshots;
    state.counters["pump_ms"] = frames ? pumpTotal / double(frames) : 0.0;
    state.counters["pump_max_ms"] = pumpMax;
    if (!pumpTimes.empty()) {
        std::sort(pumpTimes.begin(), pumpTimes.end());
        state.counters["pump_p99_ms"] = pumpTimes[std::min(pumpTimes.size() - 1, pumpTimes.size() * 99 / 100)];
    }
    state.counters["race_update_ms"] = frames ? raceTotal / double(frames) : 0.0;
}
BENCHMARK(BM_OnlineRoom)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

} // namespace
