#include "physics/skid_marks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "level/moving_platforms.h"
#include "level/visiboxes.h"
#include "platform/maths.h"

SKID_MARK_RING gSkidMarks;

namespace {

constexpr int kFadeFrom = 7900;   // live marks beyond this fade the oldest ones

inline int WrapSlot(int i) { return ((i % SKID_MARK_COUNT) + SKID_MARK_COUNT) % SKID_MARK_COUNT; }

// The four corner colours of a mark faded: each of red, green and blue 2
// darker (0 at most), alpha 0. With SSE2 the four at once, a saturating
// subtraction per byte.
inline void FadeMark(SKID_MARK& mark)
{
#if defined(__SSE2__)
    static_assert(sizeof mark.colour == 16);
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mark.colour));
    c = _mm_and_si128(_mm_subs_epu8(c, _mm_set1_epi8(2)), _mm_set1_epi32(0x00FFFFFF));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(mark.colour), c);
#else
    for (uint32_t& colour : mark.colour) {
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t c = (colour >> shift) & 0xFF;
            out |= (c > 2 ? c - 2 : 0) << shift;
        }
        colour = out;
    }
#endif
}

} // namespace

SKID_MARK* AddSkidMark(const SKID_POINT* a, const SKID_POINT* b, uint32_t colour)
{
    SKID_MARK_RING& ring = gSkidMarks;
    const int slot = WrapSlot(ring.next);
    ring.next = slot + 1 < SKID_MARK_COUNT ? slot + 1 : 0;
    const int live = ring.count < 0 ? 1 : (ring.count < SKID_MARK_COUNT ? ring.count + 1 : SKID_MARK_COUNT);
    ring.count = live;

    SKID_MARK& mark = ring.marks[slot];
    const VECTOR3 sideA = CrossProduct(a->dir, a->normal) * a->halfWidth;
    const VECTOR3 sideB = CrossProduct(b->dir, b->normal) * b->halfWidth;
    mark.corner[0] = a->point + sideA;
    mark.corner[1] = a->point - sideA;
    mark.corner[2] = b->point - sideB;
    mark.corner[3] = b->point + sideB;
    for (uint32_t& c : mark.colour) c = colour;
    mark.object = a->object;
    UpdateContactLocalPoints(&mark);
    mark.centre = (mark.corner[0] + mark.corner[2]) * 0.5f;
    const float box[6] = {a->point.x, a->point.x, a->point.y, a->point.y, a->point.z, a->point.z};
    mark.visiboxMask = GetVisiboxMask(box);
    mark.drawCache[0] = mark.drawCache[1] = 0;

    // The live marks run from (next - live) to the new mark at next - 1: the
    // first (live - 7900) of them are the oldest.
    if (live > kFadeFrom) {
        int at = WrapSlot(ring.next - live);
        for (int k = 0; k < live - kFadeFrom; ++k) {
            FadeMark(ring.marks[at]);
            at = at + 1 < SKID_MARK_COUNT ? at + 1 : 0;
        }
    }
    return &mark;
}
