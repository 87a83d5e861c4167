// The built-in checks of the custom championships: the file round trip, the
// CPU cars of each round, the variants, the legacy format and the refusals
// (CUSTOM_CUP_TEST), and the race of a round as it was loaded (CUSTOM_CUP_CHECK).
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/frontend_services.h"
#include "frontend/screens/custom_cups.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "race/championship.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "vehicle/car_info.h"

namespace {

// Throws on the first condition that does not hold, so a PASS line is printed only when all checks
// before it succeeded.
void Require(bool ok, const char* message) {
    if (!ok) throw std::runtime_error(message);
}

// Gives -1 when there is no car table or the index is outside it, so callers can pass a car of -1.
int32_t RatingOf(int32_t car) { return gCarInfo && car >= 0 && car < gCarCount ? gCarInfo[car].rating : -1; }

// Written, read back and started, as a saved championship is.
void RoundTrip(const CustomCup& cup) { StartCustomCup(ReadCustomCup(WriteCustomCup(cup))); }

// WriteCustomCup writes values without checking them, so a bad cup reaches the reader as text.
// Only a std::runtime_error counts as a refusal; any other exception passes through to the caller.
bool ReadBackRefused(const CustomCup& cup) {
    try {
        ReadCustomCup(WriteCustomCup(cup));
    } catch (const std::runtime_error&) {
        return true;
    }
    return false;
}

// Ten rounds over the installed race tracks, every rating and variant in turn.
CustomCup BuildTestCup(const std::vector<int32_t>& tracks) {
    CustomCup cup;
    // Exactly 24 characters, the longest name allowed; one more must be refused, which the broken
    // cups below use.
    cup.name = "123456789012345678901234";
    for (int32_t i = 0; i < CUSTOM_CUP_MAX_ROUNDS; i++) {
        CustomCupRound round;
        // Wraps around when fewer than ten tracks are installed: with three, round index 4 takes
        // track 1. The list must not be empty, which the caller checks first.
        round.track = GetLevelEntry(tracks[size_t(i) % tracks.size()])->folder;
        round.laps = i + 1;
        round.botCategory = i % 5;
        round.mirrored = i % 2;
        // Together with the line above, four rounds in a row cover all pairs of mirrored and
        // reversed: 0/1, 1/1, 0/0, 1/0.
        round.reversed = (i / 2 + 1) % 2;
        cup.rounds.push_back(round);
    }
    return cup;
}

// The selected car when it lies in the car table, else car 0.
int32_t DefaultPlayerCar() { return gCarInfo && gSelectedCar >= 0 && gSelectedCar < gCarCount ? gSelectedCar : 0; }

} // namespace

// One cup is changed step by step and started again after each change, so each block builds on the
// one before. Each RoundTrip calls StartCustomCup, and the state that sets up is not put back
// afterwards.
void RunCustomCupTests() {
    const std::vector<int32_t> tracks = ListInstalledRaceTracks();
    Require(!tracks.empty(), "Custom test needs race tracks");
    CustomCup cup = BuildTestCup(tracks);

    RoundTrip(cup);
    // A reference, so it shows what the last RoundTrip put into the cup table.
    const CUP& row = gCups[CUP_CUSTOM];
    Require(row.roundCount == CUSTOM_CUP_MAX_ROUNDS && row.rounds[CUSTOM_CUP_MAX_ROUNDS - 1].laps == 10,
            "Custom round trip failed");
    for (int32_t r = 0; r < CUSTOM_CUP_MAX_ROUNDS; r++)
        Require(RatingOf(PickCupBotCars(r, r, DefaultPlayerCar())) == cup.rounds[size_t(r)].botCategory,
                "Custom bot category failed");
    for (int32_t r = 0; r < CUSTOM_CUP_MAX_ROUNDS; r++)
        Require(row.rounds[r].mirror == cup.rounds[size_t(r)].mirrored &&
                    row.rounds[r].reverse == cup.rounds[size_t(r)].reversed,
                "Custom track variants lost in round trip");

    // From here on round 0 has no fixed rating: its CPU cars must match whichever car the player
    // takes, which the loop tries with every car in the table.
    cup.rounds[0].botCategory = CUP_BOTS_SAME_AS_PLAYER;
    RoundTrip(cup);
    Require(gActiveCustomCup.rounds[0].botCategory == CUP_BOTS_SAME_AS_PLAYER, "Player bot rating lost in serialization");
    for (int32_t car = 0; car < gCarCount; car++)
        Require(RatingOf(PickCupBotCars(0, car, car)) == RatingOf(car), "Bot category did not follow selected player car");

    // Only the stored value is checked, since any rating would be a correct pick.
    cup.rounds[1].botCategory = CUP_BOTS_ANY;
    RoundTrip(cup);
    Require(gActiveCustomCup.rounds[1].botCategory == CUP_BOTS_ANY, "Any bot rating lost in serialization");

    // A version 1 text with one round: the track, 3 laps and category 0, without the two variant
    // numbers. The reader must fill those with 0.
    const std::string legacy = "KTCUP 1 " + QuoteCustomCupString(cup.name) + " 1 " +
                               QuoteCustomCupString(cup.rounds[0].track) + " 3 0";
    const CustomCup old = ReadCustomCup(legacy);
    Require(old.rounds.size() == 1 && old.rounds[0].mirrored == 0 && old.rounds[0].reversed == 0,
            "Legacy cup variants must default off");

    // Each copy gets one change to a cup that has just passed the round trip, so a refusal can
    // only come from that change.
    std::vector<CustomCup> broken(6, cup);
    broken[0].name += "5";
    // The eleventh round, one more than allowed.
    broken[1].rounds.push_back(cup.rounds[0]);
    broken[2].rounds[0].laps = 0;
    broken[3].rounds[0].track = "missing-test-track";
    broken[4].rounds[0].mirrored = 2;
    broken[5].rounds[0].reversed = -1;
    for (const CustomCup& bad : broken) Require(ReadBackRefused(bad), "Invalid custom cup accepted");

    std::printf("PASS custom championships: variants, legacy files, ten rounds, names, stable tracks, per-round bots, "
                "malformed data rejected\n");
    std::fflush(stdout);
}

// The round counts from 0; only the printed line adds 1. It compares the started cup with what the
// race setup and the session actually hold.
void CheckCustomCupRound(int32_t round) {
    // All bounds are tested before either array is indexed; a round outside them fails the check
    // below like a wrong track would.
    const bool inCup = round >= 0 && round < gCups[CUP_CUSTOM].roundCount && round < CUP_MAX_ROUNDS &&
                       round < int32_t(gActiveCustomCup.rounds.size());
    bool loaded = inCup;
    if (inCup) {
        const CUP_ROUND& row = gCups[CUP_CUSTOM].rounds[round];
        const CustomCupRound& chosen = gActiveCustomCup.rounds[size_t(round)];
        loaded = row.level == gSession.levelIndex && row.laps == gRaceSetup.laps &&
                 chosen.mirrored == gRaceSetup.mirror && chosen.mirrored == gSession.mirror &&
                 chosen.reversed == gRaceSetup.reverse && chosen.reversed == gSession.reverse;
    }
    Require(loaded, "Custom championship loaded wrong track/laps/variant");
    // Entry 0 is taken as the player's car; an empty grid gives -1.
    const int32_t playerCar = gRaceSetup.entryCount > 0 ? gRaceSetup.entries[0].car : -1;
    // A negative category means there is no rating to hold the CPU cars to, and the loop is
    // skipped.
    const int32_t category = GetCustomRoundBotCategory(round, playerCar);
    if (category >= 0)
        for (int32_t i = 0; i < gRaceSetup.entryCount && i < GRID_ENTRY_MAX; i++) {
            const GRID_ENTRY& entry = gRaceSetup.entries[i];
            if (entry.kind == GRID_KIND_CPU)
                Require(RatingOf(entry.car) == category, "Custom championship loaded wrong bot class");
        }
    std::printf("PASS custom championship round %d: track, laps and bot category\n", round + 1);
    std::fflush(stdout);
}
