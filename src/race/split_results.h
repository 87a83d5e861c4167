// The results of a split race once it is over (the split screen's states 80
// and 81, race/split_engine.h), and how a split championship goes on.
#pragma once
#include <cstdint>

// The results table still stands over a split Single Race, Battle Tag or
// Stunt Arena: the race is over and the result menu's fade-in has not pushed
// it out yet.
bool IsSplitResultsOverlayVisible();
// One frame of the results state: 81 opens the result menu when player 1
// confirms 3 s or more after the end; 80 counts the championship standings
// (with the race frame's time, a key only from player 1 after 3 s) and opens
// the result menu, going on with ContinueSplitChampionship, once they have
// been shown and have slid out.
void StepSplitResults(int32_t state);
// The next round set up and started like a restart (end request 5); after
// the last round the podium record (places 1..3 from the sorted standings,
// the last repeated for fewer entries; player 1's car) and the podium is
// due (end request 1). The menu closes and no screen is current.
void ContinueSplitChampionship();
// The result menu itself is OpenResultMenu (replay/replay_screens.h).
