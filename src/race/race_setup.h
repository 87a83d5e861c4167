// The race setup: the one description of the race to load (game mode, laps,
// level variant, level folder and one grid entry per participant). The race
// load builds the race from gRaceSetup alone; the same bytes go into replay
// headers and online launches (race/race_setup_image.h), so the layout below is
// a stored and transmitted format.
//
// SetupRaceForMode turns the menus' choices into gRaceSetup and gSession for
// the offline game modes. Every draw here (opponent cars, grid order, the
// Tindrel shuffle, random tracks, the race's randomSeed) is on the gameplay
// random stream.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t GRID_ENTRY_MAX = 30;        // entries of a RACE_SETUP
constexpr int32_t GRID_ENTRY_LIMIT = 16;      // entries that may be added outside game mode 3
constexpr int32_t GRID_NAME_SIZE = 16;        // 15 characters and the terminator
constexpr int32_t RACE_SETUP_FOLDER_SIZE = 260;
constexpr int32_t BOT_NAME_COUNT = 30;

// GRID_ENTRY::kind: the PLAYER_TYPE the car is created with.
constexpr int32_t GRID_KIND_HUMAN = 1;
constexpr int32_t GRID_KIND_CPU = 3;
// GRID_ENTRY::controlSource: the control source handed to the player slot.
constexpr int32_t CONTROL_SOURCE_LOCAL = 1;    // local input
constexpr int32_t CONTROL_SOURCE_NONE = 2;     // CPU driver
constexpr int32_t CONTROL_SOURCE_SAMPLES = 5;  // recorded samples
constexpr int32_t CONTROL_SOURCE_DEMO = 6;     // random demo driver

// One participant, 52 bytes.
struct GRID_ENTRY {
    int32_t kind;            // GRID_KIND_HUMAN or GRID_KIND_CPU
    int32_t gridSlot;        // start position, 0 = front
    int32_t skin;            // a human's selected skin; 0 for CPU entries until RandomizeAiSkins
    int32_t car;             // index into the car table
    int32_t outOfPlay;       // the car starts out of play
    int32_t reserved20;      // written 0
    int32_t controlSource;   // CONTROL_SOURCE_*
    int32_t rosterId;        // online participant, 0 offline
    int32_t reserved32;      // never written here
    char name[GRID_NAME_SIZE];
};
static_assert(sizeof(GRID_ENTRY) == 52 && offsetof(GRID_ENTRY, name) == 36);

// 1,856 bytes; every byte belongs to a field.
struct RACE_SETUP {
    int32_t localEntry;      // the entry that is the local player (0 offline)
    int32_t entryCount;      // entries in use
    int32_t humanCount;      // entries of kind 1; they are the first entries
    int32_t gameMode;        // GAME_MODE
    int32_t laps;            // -1 endless
    int32_t mirror;
    int32_t reverse;
    uint32_t randomSeed;     // the race load seeds the gameplay stream from it
    int32_t pickups;
    char levelFolder[RACE_SETUP_FOLDER_SIZE];  // the level row's path ("D:\levels\<folder>"); look it up
                                               // with FindRaceSetupLevel, never open it as a path
    GRID_ENTRY entries[GRID_ENTRY_MAX];
};
static_assert(sizeof(RACE_SETUP) == 1856);
static_assert(offsetof(RACE_SETUP, levelFolder) == 36 && offsetof(RACE_SETUP, entries) == 296);

extern RACE_SETUP gRaceSetup;
extern RACE_SETUP gSavedRaceSetup;    // the copy kept for restarts and replay viewing

// Our own short names of the 29 CPU drivers of game mode 3.
extern const char* const gBotNames[BOT_NAME_COUNT];

// A new randomSeed for a race setup, drawn from the gameplay stream.
uint32_t DrawRaceSeed();
// 30 in game mode 3, else 16.
int32_t GetGridEntryLimit(const RACE_SETUP& setup);
// Appends an entry to gRaceSetup; false, changing nothing, when it is full. A
// human entry takes its car's selected skin; the name keeps 15 characters.
bool AddGridEntry(int32_t kind, int32_t gridSlot, int32_t car, int32_t controlSource, int32_t rosterId,
                  const char* name);
// Humans (the first humanCount entries) start last, the first human at the
// back; the CPU entries draw the front slots in a random order.
void AssignGridOrder();
// Game mode 3: the four Tindrel toy cars 29..32 in turn from a random start,
// then shuffled over the entries (the human's too).
void ShuffleTindrelGrid();
// Uniform among the cars whose SELECTABLE flag is set; throws "No selectable
// cars installed" when there is none.
int32_t PickRandomCpuCar();
// Uniform among the stock levels 0..20 that are selectable in gSession's game
// mode and unlocked; throws when there is none.
int32_t PickRandomStockLevel();
// The menus' six scene switches and spark level into the scene's render options.
void CopyWorldEnvironmentSettings();
// The four scene switches of the video settings alone (environment mapping,
// mirrors, shadows, dynamic lights): what the frontend world copies.
void CopySceneSwitches();
// Entries 1..entryCount-1 of gRaceSetup get cars (and their names) drawn from
// rating buckets, from the player car's rating downwards; entryCount becomes 1
// when no car is eligible.
void FillCpuGridByRating();
// Fills gRaceSetup and gSession for gSession.gameMode from the menus' choices.
// Modes 1, 2, 3, 8, 9 and 17 are set up here, and mode 7 starts a new
// championship (race/championship.h) with the cup's AI profile; a benchmark,
// a waiting replay, an online room or a split-screen race fill them
// themselves.
void SetupRaceForMode();
// The level of a setup (FindLevelIndex of its levelFolder); -1 when none.
int32_t FindRaceSetupLevel(const RACE_SETUP& setup);
