// The pickups between two frames: each slot takes frame A's record (a state
// outside the table keeps the live one), its timer and position blended
// toward B's while B's slot is in the same state, then the slot's own
// animation at the replay's wall time; A's star collections aged to t; and the
// global pulse's flash running down from A's value.
#include <algorithm>

#include "objects/pickups.h"
#include "replay/replay_apply.h"
#include "replay/replay_playback.h"
#include "replay/replay_services.h"
#include "replay/replay_stars.h"

namespace {

bool KnownPickupState(int32_t state) { return state >= PICKUP_WAITING && state <= PICKUP_FREE; }

} // namespace

void ApplyReplayPickupsAndTimers(double t)
{
    const ReplayState& a = gReplayFrameA;
    const ReplayState& b = gReplayFrameB;
    const double span = double(b.sampleTimeMs) - double(a.sampleTimeMs);
    const float f = a.sampleTimeMs < b.sampleTimeMs ? float(std::clamp((t - a.sampleTimeMs) / span, 0.0, 1.0)) : 0.0f;
    const size_t count = std::min<size_t>(a.pickups.size(), PICKUP_SLOT_COUNT);
    for (size_t i = 0; i < count; i++) {
        const ReplayPickupRecord& r = a.pickups[i];
        PICKUP_SLOT& slot = gPickups[i];
        if (KnownPickupState(r.state)) slot.state = r.state;
        slot.timer = r.stateTimer;
        slot.position = {r.position[0], r.position[1], r.position[2]};
        slot.reserved = r.reserved;
        if (i < b.pickups.size() && b.pickups[i].state == r.state) {
            const ReplayPickupRecord& q = b.pickups[i];
            slot.timer = r.stateTimer + (q.stateTimer - r.stateTimer) * f;
            slot.position = {r.position[0] + (q.position[0] - r.position[0]) * f,
                             r.position[1] + (q.position[1] - r.position[1]) * f,
                             r.position[2] + (q.position[2] - r.position[2]) * f};
        }
        AnimatePickupSlot(&slot, gReplayWallTimeMs);
    }
    const float sinceA = float((t - a.sampleTimeMs) * 0.001);
    SetReplayStarCollections(a.stars, sinceA);
    gPulseFlashTime = std::max(0.0f, a.pulseFlashTimer - sinceA);
}
