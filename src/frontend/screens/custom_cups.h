// The saved custom championships: their folder and its scan, saving one,
// starting one as cup row 5 of the cup table, the CPU cars of its rounds and
// the built-in verification of all of it (menu-script steps CUSTOM_CUP_TEST
// and CUSTOM_CUP_CHECK, and a command-line race of cup 5).
//
// The folder is KESTRUNE_CUSTOM_CUPS_DIR when it is set (the player's own
// choice, written where it points), else "cups" inside the save folder.
// Files are called "cup-<n>.ktcup" with the lowest free n from 1 upward.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/screens/custom_cup_file.h"

// gCustomCups (the scan's list, sorted by name) and gCustomCupTitle are
// declared with the frontend services (frontend/frontend_services.h).
extern int32_t gSelectedCustomCup;      // into gCustomCups; 0 after a scan that leaves it out of range
extern CustomCup gActiveCustomCup;      // a copy of the championship started last; the round queries read it

std::string GetCustomCupsFolder();
// A regular file's first 4,097 bytes at most: one byte more than a
// championship may hold, so that a file that grew after the scan looked at
// its size is refused as too large rather than read whole. False when it
// cannot be opened or read.
bool ReadCustomCupFile(const std::string& path, std::string& text);
// The indices, in level order, of installed race tracks and custom race tracks.
std::vector<int32_t> ListInstalledRaceTracks();

// Validates (its errors propagate), fills cup row 5 of gCups, copies the
// championship into gActiveCustomCup and its name into gCustomCupTitle.
void StartCustomCup(const CustomCup& cup);
// The bot category of a round of the active championship: -1 when the round
// is not in it; the round's own; for "same as player" with a valid car that
// car's rating.
int32_t GetCustomRoundBotCategory(int32_t round, int32_t playerCar);

// Saves the championship: validated, the folder made, a new "cup-<n>.ktcup"
// for one that has no file yet, its text and a line feed written through a
// temporary file. Throws the validation's message, "Could not save
// championship." or "Could not replace championship file."; the championship
// keeps the path it is saved under, and is left as it was on failure.
void SaveCustomCup(CustomCup& cup);

// The online rooms' test championship: RunCustomCupTests, then the active
// championship cut or padded (with new rounds) to two rounds and started.
void StartTestCustomCup();
