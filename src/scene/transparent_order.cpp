/*
 * Puts transparent faces in back-to-front order. OrderTransparentKeys first tries the view's
 * remembered permutation in one linear pass; if that fails, it sorts through SortTransparentKeys
 * and rebuilds the permutation from the face numbers. SortKeysDescending chooses among radix,
 * insertion and merge sort by list length and by whether all depths are finite. The key and
 * scratch vectors trade storage along the way, so pointers to their elements do not survive a
 * call.
 */
#include "scene/transparent_order.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

std::vector<TRANSPARENT_KEY> gTransparentKeys;
std::vector<TRANSPARENT_KEY> gTransparentKeyScratch;
int32_t gLastTransparentSortPath = TRANSPARENT_SORT_NONE;

namespace {

constexpr size_t kRadixMinimum = 256;
constexpr size_t kInsertionMaximum = 32;
constexpr size_t kFixedMergeBuffer = 512;

// a goes before b.
inline bool Before(const TRANSPARENT_KEY& a, const TRANSPARENT_KEY& b) { return a.depth > b.depth; }

// Unsigned key whose ascending order is descending depth; both zeros equal.
inline uint32_t RadixKey(float depth)
{
    uint32_t b;
    std::memcpy(&b, &depth, sizeof b);
    // Without this, -0.0 and 0.0 would get different keys and lose their list order, although they
    // compare equal.
    if ((b & 0x7FFFFFFFu) == 0) b = 0;
    // Flipping the bits makes unsigned order follow float order, and the final complement reverses
    // it. Depth 2.0 becomes 0x3FFFFFFF, 1.0 becomes 0x407FFFFF and -1.0 becomes 0xBF800000, so the
    // farthest sorts first.
    const uint32_t k = (b & 0x80000000u) ? ~b : (b ^ 0x80000000u);
    return ~k;
}

void RadixSort(std::vector<TRANSPARENT_KEY>& keys, std::vector<TRANSPARENT_KEY>& scratch)
{
    const size_t n = keys.size();
    scratch.resize(n);
    // Goes from the lowest byte to the highest. Each pass keeps the order of equal bytes, so the
    // work of earlier passes survives, and the swap leaves the result in keys after every pass.
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t count[256] = {};
        for (const TRANSPARENT_KEY& k : keys) ++count[(RadixKey(k.depth) >> shift) & 255u];
        // Turns counts into start positions: 3, 0, 2 becomes 0, 3, 3.
        uint32_t sum = 0;
        for (uint32_t& c : count) {
            const uint32_t here = c;
            c = sum;
            sum += here;
        }
        TRANSPARENT_KEY* out = scratch.data();
        for (const TRANSPARENT_KEY& k : keys) out[count[(RadixKey(k.depth) >> shift) & 255u]++] = k;
        std::swap(keys, scratch);
    }
}

void InsertionSort(TRANSPARENT_KEY* a, size_t n)
{
    for (size_t i = 1; i < n; ++i) {
        const TRANSPARENT_KEY x = a[i];
        size_t j = i;
        // Moves past strictly smaller depths only, so equal ones keep their order.
        for (; j > 0 && a[j - 1].depth < x.depth; --j) a[j] = a[j - 1];
        a[j] = x;
    }
}

// Stable merge of [first, middle) and [middle, last) without a buffer.
void MergeInPlace(TRANSPARENT_KEY* first, TRANSPARENT_KEY* middle, TRANSPARENT_KEY* last)
{
    const size_t len1 = size_t(middle - first), len2 = size_t(last - middle);
    if (len1 == 0 || len2 == 0) return;
    if (len1 + len2 == 2) {
        if (Before(*middle, *first)) std::swap(*first, *middle);
        return;
    }
    TRANSPARENT_KEY* cut1;
    TRANSPARENT_KEY* cut2;
    // Halves the longer run and finds the matching cut in the other. For 9 5 3 | 8 4 the cuts fall
    // before 5 and before 4; the rotation gives 9 8 5 3 4, leaving 9 | 8 and 5 3 | 4 to merge.
    // Lower bound on the right and upper bound on the left keep equal depths from the left run in
    // front.
    if (len1 > len2) {
        cut1 = first + len1 / 2;
        cut2 = std::lower_bound(middle, last, *cut1, Before);
    } else {
        cut2 = middle + len2 / 2;
        cut1 = std::upper_bound(first, middle, *cut2, Before);
    }
    TRANSPARENT_KEY* newMiddle = std::rotate(cut1, middle, cut2);
    MergeInPlace(first, cut1, newMiddle);
    MergeInPlace(newMiddle, cut2, last);
}

void Merge(TRANSPARENT_KEY* a, size_t mid, size_t n, TRANSPARENT_KEY* buffer, size_t bufferSize)
{
    if (!Before(a[mid], a[mid - 1])) return;   // already in order
    if (mid <= bufferSize) {
        // With the left half copied out, writing forward cannot overtake the unread right half,
        // and whatever remains of the right half is already in place.
        std::copy(a, a + mid, buffer);
        size_t i = 0, j = mid, k = 0;
        while (i < mid && j < n) a[k++] = Before(a[j], buffer[i]) ? a[j++] : buffer[i++];
        while (i < mid) a[k++] = buffer[i++];
    } else if (n - mid <= bufferSize) {
        // The mirror case fills from the end, so on a tie the right half's key is placed first,
        // which puts it behind the left one.
        std::copy(a + mid, a + n, buffer);
        size_t i = mid, j = n - mid, k = n;
        while (i > 0 && j > 0) a[--k] = Before(buffer[j - 1], a[i - 1]) ? a[--i] : buffer[--j];
        while (j > 0) a[--k] = buffer[--j];
    } else {
        MergeInPlace(a, a + mid, a + n);
    }
}

void MergeSort(TRANSPARENT_KEY* a, size_t n, TRANSPARENT_KEY* buffer, size_t bufferSize)
{
    if (n <= 16) {
        InsertionSort(a, n);
        return;
    }
    const size_t mid = n / 2;
    MergeSort(a, mid, buffer, bufferSize);
    MergeSort(a + mid, n - mid, buffer, bufferSize);
    Merge(a, mid, n, buffer, bufferSize);
}

TRANSPARENT_KEY sFixedBuffer[kFixedMergeBuffer];
std::vector<TRANSPARENT_KEY> sHeapBuffer;   // keeps its capacity between frames

void StableMergeSort(std::vector<TRANSPARENT_KEY>& keys)
{
    const size_t n = keys.size();
    // The larger half: 1024 keys need 512 and fit the fixed buffer, 1025 need 513 and go to the
    // heap.
    const size_t need = n - n / 2;
    TRANSPARENT_KEY* buffer = sFixedBuffer;
    size_t size = kFixedMergeBuffer;
    if (need > kFixedMergeBuffer) {
        // If memory runs out, a buffer half the size is tried, down to one key. Should every
        // attempt fail, the fixed buffer stays in use and Merge handles halves that do not fit in
        // place.
        for (size_t want = need; want > 0; want /= 2) {
            try {
                if (sHeapBuffer.size() < want) sHeapBuffer.resize(want);
                buffer = sHeapBuffer.data();
                size = sHeapBuffer.size();
                break;
            } catch (const std::bad_alloc&) {
            }
        }
    }
    MergeSort(keys.data(), n, buffer, size);
}

} // namespace

void SortTransparentKeys()
{
    SortKeysDescending(gTransparentKeys, gTransparentKeyScratch);
}

void SortKeysDescending(std::vector<TRANSPARENT_KEY>& keys, std::vector<TRANSPARENT_KEY>& scratch)
{
    const size_t n = keys.size();
    bool finite = true;
    // One infinity or NaN rules out the radix sort, so a long list with such a depth goes to the
    // merge sort.
    for (const TRANSPARENT_KEY& k : keys)
        if (!std::isfinite(k.depth)) {
            finite = false;
            break;
        }
    if (n >= kRadixMinimum && finite) {
        gLastTransparentSortPath = TRANSPARENT_SORT_RADIX;
        RadixSort(keys, scratch);
    } else if (n <= kInsertionMaximum) {
        gLastTransparentSortPath = TRANSPARENT_SORT_INSERTION;
        InsertionSort(keys.data(), n);
    } else {
        gLastTransparentSortPath = TRANSPARENT_SORT_MERGE;
        StableMergeSort(keys);
    }
}

void OrderTransparentKeys(TransparentOrderCache& cache)
{
    std::vector<TRANSPARENT_KEY>& keys = gTransparentKeys;
    const size_t n = keys.size();

    // Last frame's permutation, when it still yields descending depths with
    // ties in list order.
    if (cache.order.size() == n && n > 0) {
        bool fits = true;
        for (size_t i = 0; i < n && fits; ++i) {
            const uint32_t j = cache.order[i];
            if (j >= n || !std::isfinite(keys[j].depth)) {
                fits = false;
                break;
            }
            if (i == 0) continue;
            const uint32_t p = cache.order[i - 1];
            const float dj = keys[j].depth, dp = keys[p].depth;
            // Each step must go strictly forward in depth, then list position. That also proves no
            // position occurs twice, so n entries below n form a full permutation. For depths 5,
            // 5, 9 the order 2, 0, 1 fits; if the second depth rises to 6 it does not.
            if (!(dj <= dp) || (dj == dp && !(p < j))) fits = false;
        }
        if (fits) {
            gTransparentKeyScratch.resize(n);
            for (size_t i = 0; i < n; ++i) gTransparentKeyScratch[i] = keys[cache.order[i]];
            std::swap(gTransparentKeys, gTransparentKeyScratch);
            gLastTransparentSortPath = TRANSPARENT_SORT_NONE;
            return;
        }
    }

    int64_t maxFace = -1;
    bool finite = true, faceValid = true;
    for (const TRANSPARENT_KEY& k : keys) {
        if (!std::isfinite(k.depth)) finite = false;
        if (k.face < 0) faceValid = false;
        maxFace = std::max<int64_t>(maxFace, k.face);
    }
    // The table below is indexed by face, so negative faces are refused and its size is bounded:
    // 1000 keys allow faces up to 4000. Clearing the order makes the next frame sort again instead
    // of trying a stale permutation.
    if (!finite || !faceValid || n < kRadixMinimum || maxFace > int64_t(4 * n)) {
        cache.order.clear();
        SortTransparentKeys();
        return;
    }
    cache.inverse.resize(size_t(maxFace) + 1);
    // Must be filled before the sort moves the keys. Old entries for faces absent from this frame
    // may remain, but only faces in the current list are looked up.
    for (size_t i = 0; i < n; ++i) cache.inverse[size_t(keys[i].face)] = uint32_t(i);
    SortTransparentKeys();
    cache.order.resize(n);
    for (size_t i = 0; i < n; ++i) cache.order[i] = cache.inverse[size_t(gTransparentKeys[i].face)];
}
