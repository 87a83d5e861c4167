// Championships: a cup of up to ten rounds raced against seven CPU cars.
// Every round awards points by finishing place; a stock cup lost on a round
// can be retried while tries remain, and the end of a cup leads to the podium
// and saves progress.
//
// The race set-up starts a championship (StartChampionship, then
// StartChampionshipRace); after each round the race draw runs the results
// flow once per frame (UpdateChampionshipResults, race/race_services.h):
//
//   0 waiting for the player's finish -> 2 waiting for a key
//   2 -> 4 counting points (a podium place, or the custom cup)
//   2 -> 3 the retry question, or game over on the last try
//   3, 4 -> 5 done: the pause page takes the player's choice
//   1 the round was abandoned from the pause page (recorded as 2, no question)
//
// and the main loop calls AdvanceChampionship when the pause page asks to go
// on. The CPU field is drawn on the gameplay stream. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

constexpr int32_t CUP_COUNT = 6;              // 0 empty, 1..4 stock, 5 the custom championship
constexpr int32_t CUP_CUSTOM = 5;
constexpr int32_t CUP_MAX_ROUNDS = 10;
constexpr int32_t CUP_ENTRANTS = 8;           // the player and seven CPU cars
constexpr int32_t CUP_START_TRIES = 3;
constexpr int32_t CUP_RATING_COUNT = 5;       // RATING 0 Rookie .. 4 Pro

// What AdvanceChampionship does next.
enum CUP_NEXT_ACTION : int32_t {
    CUP_NEXT_NOTHING = 0,
    CUP_NEXT_RETRY = 1,
    CUP_NEXT_ROUND = 2,
};

// The results states of a round (gChampionship.raceEndState).
enum CUP_RESULT_STATE : int32_t {
    CUP_RESULTS_WAITING = 0,     // until the player has finished
    CUP_RESULTS_ABANDONED = 1,   // the pause page abandoned the round
    CUP_RESULTS_FINISHED = 2,    // waiting for a key
    CUP_RESULTS_QUESTION = 3,    // the retry question or the game over page
    CUP_RESULTS_COUNTING = 4,    // the standings panel counts the points up
    CUP_RESULTS_DONE = 5,
};

// One entrant's standing; entrant k drives player slot k.
struct CHAMP_STANDING {
    int32_t slot;                          // player slot index
    int32_t points;
    int32_t pending;                       // points still to add (counted up on screen)
    int32_t car;
    int32_t place[CUP_MAX_ROUNDS];         // 0-based finishing place of each round, -1 abandoned
    uint32_t timeMs[CUP_MAX_ROUNDS];       // finish time of each round
};

// The championship the session runs. `cup`, `round` and `raceEndState` are
// the cup index (1..5), the current round (0-based) and the results state.
struct CHAMPIONSHIP_STATE {
    int32_t cup;
    int32_t round;
    int32_t raceEndState;
    int32_t triesLeft;                     // retries left, 3 at the start
    int32_t nextAction;                    // CUP_NEXT_...
    CHAMP_STANDING standings[CUP_ENTRANTS];
    CHAMP_STANDING sortedStandings[CUP_ENTRANTS];   // display order, rebuilt while points count
};
extern CHAMPIONSHIP_STATE gChampionship;

// What the podium shows (read by the podium ceremony).
struct PODIUM_INFO {
    int32_t cupFinished;                   // 1 after the last round, 0 after a game over
    int32_t playerPlace;                   // 1-based; 8 when the player is not on the podium
    int32_t cars[3];                       // car ids of places 1, 2 and 3
    int32_t playerCar;
};
extern PODIUM_INFO gPodiumInfo;

// The CPU choice: the eligible cars of each rating, all of them together,
// and the car of each entrant (entrant 0 the player).
extern std::vector<int32_t> gCupCarPools[CUP_RATING_COUNT];
extern std::vector<int32_t> gCupEligibleCars;
extern int32_t gCupFieldCars[CUP_ENTRANTS];

// Seconds to the next counted point while the standings count up.
extern float gResultsTickTimer;

// Points of a 0-based finishing place: 10, 6, 4, 3, 2, 1, 0, 0; any other
// place (an abandoned round) 0.
int32_t GetCupPlacePoints(int32_t place);

// Begins a championship of gMenuRaceOptions.cup: round 0, three tries, the
// CPU field drawn by rating. Throws "Championship cup has no rounds" for a
// cup without rounds and "Championship requires a CPUSelectable car" without
// any CPU candidate.
void StartChampionship();
// Fills gSession and gRaceSetup for the current round.
void StartChampionshipRace();
// The next round or the retry when the results asked for one: 1 when a race
// was set up; 0 when there is nothing to do, no try is left, or the cup is
// over (the podium then due and progress saved).
int AdvanceChampionship();
// The sorted standings from the standings: more points first; on equal points
// the entrant with the worse place in the current round first (places
// compared unsigned, so an abandoned round is worst). Sets the player's
// podium place from it.
void SortChampionshipStandings();
