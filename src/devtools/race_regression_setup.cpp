// The race regressions of the race setup and the menus: the track variants
// the next race applied, the New Race choices (kept, or applied with the bot
// car rules) and the race options reached through the pause menu.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "devtools/race_regressions.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/player_settings_values.h"
#include "frontend/screens/options_screen.h"
#include "physics/car_setup.h"
#include "physics/player_slots.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "vehicle/car_info.h"

namespace {

// The race options' rows in order: game, audio, video and controller
// settings, each opening its page.
constexpr int32_t kOptionPageIds[] = {6, 9, 7, 10};
constexpr int32_t kOptionPageCount = 4;

int32_t LocalEntryCar()
{
    const int32_t entry = gRaceSetup.localEntry;
    if (entry < 0 || entry >= gRaceSetup.entryCount || entry >= GRID_ENTRY_MAX) return -1;
    return gRaceSetup.entries[entry].car;
}

bool CarsAre(int32_t car)
{
    return RegressionLocalPlayer().car.carInfoIndex == car && LocalEntryCar() == car;
}

// The catalogue's rating of a car; -1 outside the catalogue.
int32_t CarRating(int32_t car)
{
    if (!gCarInfo || car < 0 || car >= gCarCount) return -1;
    return gCarInfo[car].rating;
}

// The CPU entries got their cars by the player settings of the single race:
// all the player's car, or all of the rating the setting names (-2: the
// player car's own); any other negative value sets no rule.
bool BotCarRulesApplied()
{
    const int32_t localCar = RegressionLocalPlayer().car.carInfoIndex;
    const int32_t sameCar = gPlayerSettings.single_same_car;
    const int32_t setting = gPlayerSettings.single_bot_rating;
    const int32_t rating = setting == -2 ? CarRating(localCar) : setting;
    if (!sameCar && setting < 0 && setting != -2) return true;
    for (int32_t i = 0; i < gRaceSetup.entryCount && i < GRID_ENTRY_MAX; ++i) {
        const GRID_ENTRY& e = gRaceSetup.entries[i];
        if (e.kind != GRID_KIND_CPU) continue;
        if (sameCar ? e.car != localCar : CarRating(e.car) != rating) return false;
    }
    return true;
}

} // namespace

void TestTrackVariants(const std::string& text)
{
    const int32_t want = text == "race-variants-both" ? 1 : 0;
    const bool on = gSession.mirror != 0, reversed = gSession.reverse != 0;
    if (on != (want != 0) || reversed != (want != 0))
        throw std::runtime_error("Next race track variants were not applied or cancelled correctly");
    std::printf("PASS next race variants: mirror=%ld reverse=%ld\n", long(gSession.mirror), long(gSession.reverse));
    std::fflush(stdout);
}

void RememberNewRaceCars(const std::string&)
{
    RegressionLocalPlayer();
    gRaceRegressionState.firstCar = LocalEntryCar();
    gRaceRegressionState.nextCar = NextSelectableCar(gRaceRegressionState.firstCar);
}

void TestNewRaceCancelled(const std::string&)
{
    const bool kept = !gSession.paused && gRaceSetup.entryCount == 8 && gSession.laps == 3 &&
                      CarsAre(gRaceRegressionState.firstCar) && gSession.levelIndex == 0;
    if (!kept) throw std::runtime_error("Cancelling New Race changed the current race");
}

void TestNewRaceConfigured(const std::string&)
{
    const bool applied = gRaceSetup.entryCount == 9 && gSession.laps == 4 && !gSession.pickups &&
                         CarsAre(gRaceRegressionState.nextCar) && !gSession.paused && gSession.levelIndex != 0;
    if (!applied) throw std::runtime_error("New Race did not apply the selected track and race settings");
    if (!BotCarRulesApplied()) throw std::runtime_error("Next Race bot car rules were not applied");
    std::printf("PASS Next Race bot car rules\n");
    std::fflush(stdout);
}

void TestRaceOptionsPages(const std::string&)
{
    if (!gMenu.currentPage || gMenu.rowCount != kOptionPageCount)
        throw std::runtime_error("Race Options must expose exactly four settings pages");
    for (int32_t i = 0; i < kOptionPageCount; ++i) {
        const MENU_ROW* row = gMenu.rows[i];
        if (!row || row->textId != kOptionPageIds[i] || !(row->flags & ROW_ENABLED))
            throw std::runtime_error("Race Options entry missing or disabled");
    }
}

void TestRaceOptionsPage(const std::string& text)
{
    const MENU_PAGE* want = text == "race-options-video" ? &gVideoSettingsPage : &gControllerSettingsPage;
    if (gMenu.currentPage != want) throw std::runtime_error("Race Options opened a legacy settings page");
}

void TestRaceOptionsResumed(const std::string&)
{
    if (gSession.paused || gCurrentStateEngine) throw std::runtime_error("Options did not return to the running race");
}
