// Back-to-front order of the frame's transparent faces. Each view remembers
// the permutation it used last frame and tries it first; only when it no
// longer gives descending depths is the list sorted again (radix sort for 256
// finite keys or more, insertion sort up to 32, a stable merge sort otherwise).
// Every path gives the same order: descending depth, ties in list order.
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

struct TRANSPARENT_KEY {
    float depth;              // distance in front of the view's depth plane (larger is farther)
    int32_t face;             // index into the frame's face list
};

extern std::vector<TRANSPARENT_KEY> gTransparentKeys;
// The other buffer of the radix passes and of the permutation; the two vectors
// may swap storage.
extern std::vector<TRANSPARENT_KEY> gTransparentKeyScratch;

struct TransparentOrderCache {
    std::vector<uint32_t> order;     // ordered position -> unordered position
    std::vector<uint32_t> inverse;   // face -> unordered position (scratch)
};

// Orders gTransparentKeys for the view that owns `cache`, reusing and
// refreshing its remembered permutation.
void OrderTransparentKeys(TransparentOrderCache& cache);
// Sorts gTransparentKeys by descending depth, stably.
void SortTransparentKeys();
// The same sort on any key list, with `scratch` as its second buffer (the two
// may swap storage). Both keep their capacity.
void SortKeysDescending(std::vector<TRANSPARENT_KEY>& keys, std::vector<TRANSPARENT_KEY>& scratch);

// Which path the last SortTransparentKeys took (for the tests and profiles).
enum TRANSPARENT_SORT_PATH : int32_t {
    TRANSPARENT_SORT_NONE = 0,       // OrderTransparentKeys reused the permutation
    TRANSPARENT_SORT_RADIX = 1,
    TRANSPARENT_SORT_INSERTION = 2,
    TRANSPARENT_SORT_MERGE = 3,
};
extern int32_t gLastTransparentSortPath;
