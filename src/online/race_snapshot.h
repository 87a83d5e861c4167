// The race snapshot (kind 9): the host's whole race in one unreliable message
// at most every 33 ms, and a client's reader, which checks every count, index
// and range of the message before it applies any of it. Snapshots that come
// late or out of order are dropped whole. Main thread only.
//
// Layout after the header: the head (race id, sequence, bot change sequence,
// host clock, race time, countdown, player count P); P player blocks in
// roster order (star set, car motion, controls, race and weapon state, four
// wheels); P bot paths; the 256 pickups; the Battle Tag owner and P timers;
// the replicated objects (id, type, owner, flags, motion, effect state).
#pragma once
#include <cstddef>
#include <cstdint>

#include "online/packet_codec.h"

constexpr uint32_t kSnapshotCountdownLimitMs = 120000;
constexpr uint32_t kSnapshotLapLimit = 10000;
constexpr uint32_t kSnapshotAmmoLimit = 100;
constexpr int32_t kSnapshotWeaponCount = 11;
constexpr int32_t kSnapshotMaterialCount = 27;
constexpr uint32_t kSnapshotObjectLimit = 1024;
constexpr uint32_t kSnapshotEffectLimit = 1024;
constexpr uint32_t kSnapshotHeadBytes = 37;
constexpr uint32_t kSnapshotPlayerBytes = 316;   // without its stars
constexpr uint32_t kSnapshotPickupBytes = 20;
constexpr uint32_t kSnapshotObjectBytes = 106;   // without its effect state
constexpr uint32_t kRemoteObjectIdBit = 0x80000000u;   // ids of replicated effect objects on a client
constexpr uint32_t kSnapshotTestSequence = 60;   // test runs: player 1 written off its place once
constexpr float kSnapshotTestOffset = 1500.0f;

// Host: the next snapshot of the live race (the sequence counts on).
PacketWriter BuildRaceSnapshot();
// Host: BuildRaceSnapshot broadcast unreliably. One over the message limit is
// not sent; the first of a race prints "Snapshot of N bytes exceeds the
// message limit".
void WriteRaceSnapshot();
// Client, kind 9 during a launched race; the reader stands after the header.
void ReadRaceSnapshot(PacketReader& reader);
