/*
 * Compares the grid set-up and the session with the menu's race options, then each entry's car
 * with the selected car or the bot rating filter. The first mismatch throws, so the PASS line is
 * printed only when all checks held.
 */
#include "race/single_race_check.h"

#include <cstdio>
#include <stdexcept>

#include "frontend/player_settings_values.h"
#include "race/race_services.h"
#include "vehicle/car_info.h"
#include "vehicle/opponent_choice.h"

namespace {

void Check(bool ok, const char* message) {
    if (!ok) throw std::runtime_error(message);
}

// An unknown car rates -1, which can't match a filter, since filters below 0 are not compared.
int32_t CarRating(int32_t car) { return gCarInfo && car >= 0 && car < gCarCount ? gCarInfo[car].rating : -1; }

} // namespace

void CheckSingleRaceSettings(bool raceRunning) {
    const RACE_SETUP& setup = gRaceSetup;
    Check(raceRunning && setup.entryCount == gMenuRaceOptions.cars && gSession.laps == gMenuRaceOptions.laps &&
              gSession.pickups == gMenuRaceOptions.pickups,
          "Single race settings were not applied");
    const bool sameCar = gPlayerSettings.single_same_car != 0;
    const int32_t rating = ResolveRatingFilter(gPlayerSettings.single_bot_rating, gSelectedCar);
    for (int32_t i = 0; i < setup.entryCount && i < GRID_ENTRY_MAX; i++) {
        const int32_t car = setup.entries[i].car;
        if (i == setup.localEntry || sameCar)
            Check(car == gSelectedCar, "Single race changed the selected player car");
        else if (rating >= 0)
            Check(CarRating(car) == rating, "Single race bot rating filter failed");
    }
    // With one car for all, the grid must already be full, and trying to add one more entry must
    // be refused.
    if (sameCar)
        Check(setup.entryCount == GRID_ENTRY_LIMIT &&
                  !AddGridEntry(GRID_KIND_CPU, setup.entryCount, gSelectedCar, CONTROL_SOURCE_NONE, 0, "Overflow"),
              "Single race exceeded the 16 car limit");
    std::printf("PASS single race settings, player identity, bot selection and car limit\n");
}
