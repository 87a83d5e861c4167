// The light table and the skid-mark ring of a recorded frame put back.
#include <cmath>
#include <cstring>

#include "physics/skid_marks.h"
#include "replay/replay_apply.h"
#include "scene/dynamic_lights.h"

namespace {

bool KnownLightKind(uint8_t kind) { return kind <= LIGHT_SHADOW_BOX; }

void ApplyLight(LIGHT& l, const ReplayLightRecord& r)
{
    l.position = {r.position[0], r.position[1], r.position[2]};
    l.reach = r.reach;
    l.reachSq = r.reachSq;
    std::memcpy(l.bounds, r.bounds, sizeof l.bounds);
    // The nine values lie row by row: index 5 goes to row 1, column 2, the same split CaptureLight
    // uses.
    for (int i = 0; i < 9; i++) l.axes.m[i / 3][i % 3] = r.axes[i];
    // The cone divides: a cone of 0 (or no number) keeps the live one.
    if (r.coneWidth != 0 && std::isfinite(r.coneWidth)) {
        l.coneWidth = r.coneWidth;
        l.coneFactor = r.coneFactor;
    }
    l.red = r.red;
    l.green = r.green;
    l.blue = r.blue;
    l.flags = r.flags;
    // An unknown kind keeps the live one, while the other fields of the light are still taken.
    if (KnownLightKind(r.kind)) l.kind = r.kind;
    l.flickerDivisor = r.flickerDivisor;
}

} // namespace

void ApplyReplayLights(const ReplayState& state)
{
    // Records match lights by position alone, so a list of another length is refused whole.
    if (state.lights.size() != LIGHT_COUNT) return;
    for (size_t i = 0; i < LIGHT_COUNT; i++) ApplyLight(gLights[i], state.lights[i]);
}

void ApplyReplaySkidMarks(const ReplayState& state)
{
    const size_t count = state.skidMarks.size();
    if (count > size_t(SKID_MARK_COUNT)) return;
    for (size_t i = 0; i < count; i++) {
        const ReplaySkidMark& r = state.skidMarks[i];
        SKID_MARK& m = gSkidMarks.marks[i];
        m.object = nullptr;
        for (int c = 0; c < 4; c++) {
            m.corner[c] = {r.corners[c][0], r.corners[c][1], r.corners[c][2]};
            m.colour[c] = r.intensity[c];
        }
        m.centre = {r.centre[0], r.centre[1], r.centre[2]};
        // The 64-bit mask travels as two 32-bit halves, low half in w and high half in x.
        m.visiboxMask = uint64_t(r.w) | (uint64_t(r.x) << 32);
    }
    gSkidMarks.count = int32_t(count);
    // Marks were recorded oldest first, so a full ring gives next = 0, the oldest mark and the
    // first to be overwritten; 300 marks in a larger ring give next = 300.
    gSkidMarks.next = int32_t(count % SKID_MARK_COUNT);
}
