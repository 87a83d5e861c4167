// The best times of a level variant: the time-trial list of the ten fastest
// laps with the split times of the fastest, kept in memory for the loaded
// level (gBestTimes) and in one file per level and variant in the save folder:
//
//   <save folder>/times/<Normal|Reverse|Mirror|ReverseMirror>/<level folder>.times
//
// The file is the 440-byte image of BEST_TIMES, little-endian, no header. A
// lap entered during the race carries a pending mark until it has been merged
// into the file; the merge never lets a lap into the file that does not beat
// the file's own tenth time, and saves through "<file>.tmp" and a rename, so
// an interrupted save leaves the old file whole. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

struct CAR;

constexpr int32_t BEST_TIMES_ENTRY_COUNT = 10;
constexpr int32_t BEST_TIMES_DEFAULT_MS = 1800000;   // 30 minutes: an empty place

struct BEST_TIME_ENTRY {
    int32_t timeMs;
    char name[16];     // player name; a written one ends in a 0 byte, the default "----------------" has none
    char car[20];      // the car's name, zero-terminated; default sixteen "-" and zeros
};
static_assert(sizeof(BEST_TIME_ENTRY) == 40);

struct BEST_TIMES {
    int32_t bestLapSplitsMs[10];                   // split times of the fastest lap of the list
    BEST_TIME_ENTRY entries[BEST_TIMES_ENTRY_COUNT];   // ascending time
};
static_assert(sizeof(BEST_TIMES) == 440);

extern BEST_TIMES gBestTimes;
// 1 while entry k was entered in this race and not yet merged into the file.
extern int32_t gBestTimesPending[BEST_TIMES_ENTRY_COUNT];

// Every split and time 1800000, every name sixteen "-".
void SetBestTimesDefaults(BEST_TIMES* times);
// The defaults, overwritten by the first `size` bytes of a file image (at most
// 440; a short file keeps the defaults for what it lacks).
void ReadBestTimesImage(const uint8_t* bytes, size_t size, BEST_TIMES* times);

// A completed time-trial lap (the car's lastLapMs) of a local car: enters the
// list behind any equal time, hands the lap to the stored ghost when it is the
// new best or beats the ghost, and earns the level's challenge bit.
void InsertTimeTrialLap(CAR* car);

struct BEST_TIMES_MERGE {
    bool changed;    // an entry went into the file image
    bool newBest;    // ... at place 0: the file's best-lap splits became those in memory
};
// Merges the entries of `memory` whose pending mark is set into the file image
// `file`, in order, each behind any equal time; an entry that does not beat
// the image's tenth is dropped. Every mark is cleared.
BEST_TIMES_MERGE MergeBestTimes(BEST_TIMES* file, const BEST_TIMES& memory, int32_t pending[BEST_TIMES_ENTRY_COUNT]);

// Merges the pending entries into the current variant's file (gSession's
// level, reverse and mirror), or creates the file from gBestTimes. When the
// merge made a new best the stored ghost is saved as the level's ghost, else
// the ghost file is read back into it. A merge that cannot be saved leaves
// the file and the pending marks as they were and returns false. A file that
// can neither be read nor created (saves write "<file>.tmp" first, making the
// variant's folder) is reported as the asset error "Failed to create record
// file" without throwing, so that the race still ends; the marks stay and
// false is returned.
bool UpdateBestTimesFile();
