// The console's commands in a Single Race of four cars on the generated
// track_00: each line's exact reply and what it did to the race.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "devtools/console_commands.h"
#include "devtools/devtools_services.h"
#include "devtools/race_debug_tools.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/player_slots.h"
#include "race/race_clock.h"
#include "race/race_fixture.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/race_session_setup.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

// Expected both when the race is not live and while playback is stepping, so one string serves
// both refusals.
const char kLiveWarning[] = "[WARNING] This command requires a live race.\n";
// Besides unknown words, this is also the reply when /switchcar gets no folder or more than one.
const char kUnknown[] = "[WARNING] Unknown command or arguments. Use /help.\n";
const char kPickupList[] =
    "Pickups: shockwave, firework, fireworks, bomb, waterbomb, electropulse, oil, ball, turbo, clone, global\n";
// After a bad name or count this line is printed first and kPickupList right after it, so the
// tests compare against the two joined together.
const char kPickupUsage[] = "Usage: /pickup <name> <1..99> (replaces your current pickup supply)\n";
const char kOfflineRaceWarning[] = "[WARNING] /finishrace requires an offline Single Race or Championship race.\n";

// Runs one console line and returns all it printed to standard output, so a test can compare the
// whole reply, line feeds included. The capture has to start before the command runs. GoogleTest
// allows one stdout capture at a time, so calls to this must not be nested. `live` is handed
// straight to ExecuteConsoleCommand and changes no race state.
std::string Command(const std::string& line, bool live = true)
{
    testing::internal::CaptureStdout();
    ExecuteConsoleCommand(line, live);
    return testing::internal::GetCapturedStdout();
}

// Goes from catalogue index to path to folder name. The tests look cars up this way because an
// index depends on the order of the catalogue.
std::string CarFolder(int32_t car) { return CatalogueFolderName(GetCarCataloguePath(car)); }

// Gives each test its own loaded race with four players. The tests rely on the slot layout: slot 0
// is the local player and slots 1 to 3 are the other cars.
class ConsoleCommands : public kstest::RaceFixture {
protected:
    // The choice has to be made before SetUpRace, and LoadRace reports success with an empty
    // string. A few frames are stepped before local_ is read.
    // FinishRaceFinishesTheRestInStandingsOrder also calls this by hand, so it must work again
    // after TearDown.
    void SetUp() override
    {
        RaceFixture::SetUp();
        kstest::RACE_CHOICE choice;
        choice.cars = 4;
        kstest::ChooseRace(choice);
        SetUpRace(GAME_MODE_SINGLE_RACE);
        ASSERT_EQ(LoadRace(), "");
        StepFrames(4);
        local_ = gViewPlayer;
        ASSERT_NE(local_, nullptr);
        ASSERT_EQ(gPlayerCount, 4);
    }
    // These flags are globals and would carry over into the next test. They are cleared before the
    // base class takes the race down. gPlaybackStepping is not among them, so a test that sets it
    // has to put it back itself.
    void TearDown() override
    {
        gOnlineSessionActive = false;
        gOnlineIsHost = false;
        gInOnlineRace = false;
        ResetDebugToolState();
        RaceFixture::TearDown();
    }
    PLAYER_SLOT* local_ = nullptr;
};

TEST_F(ConsoleCommands, PickupNamesAliasesAndCounts)
{
    struct CASE {
        const char* line;
        int32_t weapon, ammo;   // -9: nothing given, usage and list printed
        const char* reply;
    };
    // The accepted rows cover aliases, capitals and tabs or repeated blanks between words, and
    // their replies show the listed name, not the typed one. The refused rows sit around the range
    // 1..99. 4294967301 is 2^32 + 5, so a count cut down to 32 bits would turn into a valid 5.
    const CASE cases[] = {
        {"/pickup FireWorks 99", 2, 99, "Pickup fireworks: 99\n"},
        {"/pickup rockets 5", 2, 5, "Pickup fireworks: 5\n"},
        {"/pickup rocket 1", 1, 1, "Pickup firework: 1\n"},
        {"/pickup PuttyBomb 2", 3, 2, "Pickup bomb: 2\n"},
        {"/pickup battery 7", 8, 7, "Pickup turbo: 7\n"},
        {"  /pickup\tglobal   1 ", 10, 1, "Pickup global: 1\n"},
        {"/pickup fireworks 0", -9, 0, nullptr},
        {"/pickup fireworks 100", -9, 0, nullptr},
        {"/pickup fireworks 9x", -9, 0, nullptr},
        {"/pickup fireworks 5 more", -9, 0, nullptr},
        {"/pickup fireworks -5", -9, 0, nullptr},
        {"/pickup fireworks 4294967301", -9, 0, nullptr},
        {"/pickup fireworks", -9, 0, nullptr},
        {"/pickup lasers 5", -9, 0, nullptr},
        {"/pickup", -9, 0, nullptr},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.line);
        // Every case starts with no pickup. Otherwise the first refused line would find the global
        // x 1 left by the row before it, and "nothing given" could not be checked.
        local_->heldWeapon = -1;
        local_->ammo = 0;
        const std::string out = Command(c.line);
        if (c.weapon == -9) {
            EXPECT_EQ(out, std::string(kPickupUsage) + kPickupList);
            EXPECT_EQ(local_->heldWeapon, -1);
            EXPECT_EQ(local_->ammo, 0);
            continue;
        }
        EXPECT_EQ(out, c.reply);
        EXPECT_EQ(local_->heldWeapon, c.weapon);
        EXPECT_EQ(local_->ammo, c.ammo);
    }
    // /pickups ignores extra words, while /pickup refuses them.
    EXPECT_EQ(Command("/pickups whatever"), kPickupList);
}

TEST_F(ConsoleCommands, PickupsNeedALiveRaceAndAnUnfinishedPlayer)
{
    const char kWarning[] = "[WARNING] /pickup requires an active race and a local player.\n";
    // With `live` false both commands give the same warning, although the lines themselves are
    // well formed.
    EXPECT_EQ(Command("/pickup bomb 3", false), kWarning);
    EXPECT_EQ(Command("/botpickup 1 bomb 3", false), kWarning);
    // Playback blocks pickups even though the line is run as live.
    gPlaybackStepping = 1;
    EXPECT_EQ(Command("/pickup bomb 3"), kWarning);
    gPlaybackStepping = 0;
    // A finish time other than 0 marks the player as finished, which is enough for a refusal while
    // the race goes on.
    local_->finishTimeMs = 5000;
    EXPECT_EQ(Command("/pickup bomb 3"), kWarning);
    EXPECT_EQ(local_->heldWeapon, -1);
    // Put back to 0 so that the next refusal comes from the online check and not from the finished
    // player.
    local_->finishTimeMs = 0;
    // An online session asks the session; the stand-in is never ready.
    gOnlineSessionActive = true;
    EXPECT_EQ(Command("/pickup bomb 3"), "[WARNING] Online race is not ready for pickups.\n");
    EXPECT_EQ(local_->heldWeapon, -1);
}

TEST_F(ConsoleCommands, BotPickupsGoToActiveBotsOnly)
{
    PLAYER_SLOT& bot = gPlayerSlots[2];
    ASSERT_EQ(bot.type, PLAYER_CPU);
    // The pickup name is matched without regard to case and printed in lower case. Oil is weapon
    // 6, and the checks further down use that value to prove that refused lines changed nothing.
    EXPECT_EQ(Command("/botpickup 2 Oil 4"), "Bot 2: oil x4\n");
    EXPECT_EQ(bot.heldWeapon, 6);
    EXPECT_EQ(bot.ammo, 4);
    const char kSlotUsage[] = "Usage: /botpickup <slot> <pickup name> <1..99>; /bots lists slots\n";
    // Slots that are out of range, negative, not a number or absent get the slot usage, even where
    // the rest of the line is valid.
    for (const char* line : {"/botpickup 30 bomb 1", "/botpickup -1 bomb 1", "/botpickup x bomb 1", "/botpickup"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Command(line), kSlotUsage);
    }
    // Here the slot is good and the pickup part is wrong, so the reply is the same usage and list
    // that /pickup prints.
    for (const char* line : {"/botpickup 2 bomb 0", "/botpickup 2 nothing 1", "/botpickup 2 bomb 1 2"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Command(line), std::string(kPickupUsage) + kPickupList);
    }
    EXPECT_EQ(bot.heldWeapon, 6);
    // Slot 7 is a well-formed number, but a race of four has no car there. That gives a warning of
    // its own instead of the usage text.
    EXPECT_EQ(Command("/botpickup 7 bomb 1"), "[WARNING] No active bot in that slot.\n");
    EXPECT_EQ(Command("/botpickup 0 bomb 1"), "[WARNING] No active bot in that slot.\n") << "the local player";
    // The host flag is set as well, so the refusal shows that being the online host is not enough
    // for this command.
    gOnlineSessionActive = true;
    gOnlineIsHost = true;
    EXPECT_EQ(Command("/botpickup 2 bomb 1"), "[WARNING] Only the debug host can give bots pickups.\n");
    EXPECT_EQ(bot.heldWeapon, 6);
}

TEST_F(ConsoleCommands, FinishRaceFinishesTheRestInStandingsOrder)
{
    struct CASE {
        uint32_t raceTimeMs;
        // The first simulated driver finishes 1000 ms after the later of the race time and the
        // latest finish, and each further driver 1000 ms after the one before. Race time 6000
        // against a finish at 7000 gives 8000 and then 9000; race time 20000 gives 21000 and then
        // 22000.
        uint32_t leaderFinishMs;
    };
    // The latest finish is 7000 ms; a later race time counts from itself.
    const CASE cases[] = {{6000, 8000}, {20000, 21000}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.raceTimeMs);
        // The framework has already run SetUp for the first case, so only later ones rebuild the
        // race. SetUp also assigns local_ again, which is why the slots are picked up after this
        // block.
        if (&c != cases) {   // a fresh race for each case
            TearDown();
            SetUp();
        }
        PLAYER_SLOT* cpu1 = &gPlayerSlots[1];
        PLAYER_SLOT* third = &gPlayerSlots[2];
        PLAYER_SLOT* leader = &gPlayerSlots[3];
        PlayerFinished(local_, 5000);
        PlayerFinished(cpu1, 7000);
        // The places run against the slot order: slot 3 leads slot 2. Finishing the drivers by
        // slot number would therefore fail the checks below.
        third->progress.racePlace = 3;
        leader->progress.racePlace = 1;
        gRaceTimeMs = c.raceTimeMs;
        EXPECT_EQ(Command("/finishrace"), "Race finished: simulated 2 drivers using current standings.\n");
        EXPECT_EQ(leader->finishTimeMs, c.leaderFinishMs);
        EXPECT_EQ(third->finishTimeMs, c.leaderFinishMs + 1000);
        // Simulated drivers are credited with the full number of laps, not just with a finish
        // time.
        EXPECT_EQ(leader->car.lapsDone, gSession.laps);
        EXPECT_EQ(third->car.lapsDone, gSession.laps);
        EXPECT_LT(leader->finishPlace, third->finishPlace);
        // A second run finds nobody left without a finish time. It reports 0 drivers and must not
        // move the times already given.
        EXPECT_EQ(Command("/finishrace"), "Race finished: simulated 0 drivers using current standings.\n");
        EXPECT_EQ(leader->finishTimeMs, c.leaderFinishMs);
        EXPECT_EQ(third->finishTimeMs, c.leaderFinishMs + 1000);
        // The local player really finished, so the command leaves that time alone.
        EXPECT_EQ(local_->finishTimeMs, 5000u);
    }
}

TEST_F(ConsoleCommands, FinishRaceOnlyInAnOfflineRaceOrCup)
{
    struct CASE {
        const char* what;
        int32_t mode;
        // `live` is passed to the command, while `online` and `playback` are written to the
        // globals before it runs.
        bool live, online, playback;
    };
    // Each row breaks exactly one condition, so no row can pass because of another row's reason.
    const CASE cases[] = {
        {"time trial", GAME_MODE_TIME_TRIAL, true, false, false},
        {"battle tag", GAME_MODE_BATTLE_TAG, true, false, false},
        {"practice", GAME_MODE_PRACTICE, true, false, false},
        {"in the menus", GAME_MODE_SINGLE_RACE, false, false, false},
        {"online", GAME_MODE_SINGLE_RACE, true, true, false},
        {"replay playback", GAME_MODE_CHAMPIONSHIP, true, false, true},
    };
    // Kept because the loop overwrites the mode, and the checks after it need the Single Race
    // back.
    const int32_t mode = gSession.gameMode;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        gSession.gameMode = c.mode;
        gOnlineSessionActive = c.online;
        gPlaybackStepping = c.playback;
        EXPECT_EQ(Command("/finishrace", c.live), kOfflineRaceWarning);
        for (PLAYER_SLOT* p : Players()) EXPECT_EQ(p->finishTimeMs, 0u);
    }
    gSession.gameMode = mode;
    gOnlineSessionActive = false;
    gPlaybackStepping = 0;
    // All the race conditions hold again here, so the usage line is caused by the extra word
    // alone. Nobody may be finished by it.
    EXPECT_EQ(Command("/finishrace now"), "Usage: /finishrace\n");
    for (PLAYER_SLOT* p : Players()) EXPECT_EQ(p->finishTimeMs, 0u);
    // Championship is the other accepted mode. Nobody has finished yet, so all four are simulated,
    // the local player among them.
    gSession.gameMode = GAME_MODE_CHAMPIONSHIP;
    EXPECT_EQ(Command("/finishrace"), "Race finished: simulated 4 drivers using current standings.\n");
    gSession.gameMode = mode;
}

TEST_F(ConsoleCommands, SwitchCarLoadsTheCarInPlace)
{
    int32_t car06 = -1;
    for (int32_t car = 0; car < gCarCount; ++car)
        if (CarFolder(car) == "car06") car06 = car;
    ASSERT_GE(car06, 0);
    // The player must start in another car, or the switch below would prove nothing.
    ASSERT_NE(local_->car.carInfoIndex, car06);
    // Position and rotation are copied before the switch, because the car has to be replaced where
    // it stands.
    const VECTOR3 at = local_->body->body.pos;
    const MATRIX3 turned = local_->body->body.matrix;

    // The folder is found without regard to case, and the reply repeats the name as it was typed.
    EXPECT_EQ(Command("/switchcar CAR06"), "Car switched: CAR06\n");
    EXPECT_EQ(local_->car.carInfoIndex, car06);
    EXPECT_EQ(gSelectedCar, car06);
    // The switch has to reach three places: the car on the track, the menu selection and the local
    // entry of the race setup.
    EXPECT_EQ(gRaceSetup.entries[gRaceSetup.localEntry].car, car06);
    // The comparison is byte for byte, so it has to come before StepFrames lets the car move.
    EXPECT_EQ(std::memcmp(&local_->body->body.pos, &at, sizeof at), 0);
    EXPECT_EQ(std::memcmp(&local_->body->body.matrix, &turned, sizeof turned), 0);
    StepFrames(2);   // the rebuilt car races on

    // Any index other than car06 will do: 1 if car06 is at 0, otherwise 0.
    const int32_t other = car06 == 0 ? 1 : 0;
    EXPECT_EQ(Command("/switchcar " + CarFolder(other), false),
              "Car switched: " + CarFolder(other) + " (selected for the next race)\n");
    EXPECT_EQ(gSelectedCar, other);
    EXPECT_EQ(local_->car.carInfoIndex, car06) << "outside a race only the selection changes";

    struct REFUSED {
        const char* line;
        std::string reply;
    };
    // The names are echoed as plain text, so %s%n must come back unchanged. None of these lines
    // may touch the car or the selection, which still differ from each other at this point.
    const REFUSED refused[] = {
        {"/switchcar ../missing", "[ERROR] Car folder not found: ../missing. Use /cars.\n"},
        {"/switchcar %s%n", "[ERROR] Car folder not found: %s%n. Use /cars.\n"},
        {"/switchcar", kUnknown},
        {"/switchcar car06 car07", kUnknown},
    };
    for (const REFUSED& r : refused) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(Command(r.line), r.reply);
        EXPECT_EQ(local_->car.carInfoIndex, car06);
        EXPECT_EQ(gSelectedCar, other);
    }
    const char kCarrying[] = "[WARNING] Car switch unavailable while carrying a bomb or the Battle Tag star.\n";
    // The bomb, the star and the online race are set one at a time and cleared again, so each
    // refusal has a single cause.
    local_->car.bombCarried = 1;
    EXPECT_EQ(Command("/switchcar car00"), kCarrying);
    local_->car.bombCarried = 0;
    local_->starHolder = 1;
    EXPECT_EQ(Command("/switchcar car00"), kCarrying);
    local_->starHolder = 0;
    gInOnlineRace = true;
    EXPECT_EQ(Command("/switchcar car00"), "[WARNING] Switch cars in the online lobby after the current race ends.\n");
    gInOnlineRace = false;
    EXPECT_EQ(local_->car.carInfoIndex, car06);
    EXPECT_EQ(gSelectedCar, other);
}

TEST_F(ConsoleCommands, CarsListsEveryCatalogueFolder)
{
    std::string want;
    for (size_t car = 0; car < gCarCatalogue.size(); ++car) want += CarFolder(int32_t(car)) + "\n";
    const std::string out = Command("/cars");
    EXPECT_EQ(out, want);
    // The line feeds on both sides make this match a whole line. It also needs some other folder
    // to be listed before car06.
    EXPECT_NE(out.find("\ncar06\n"), std::string::npos);
}

TEST_F(ConsoleCommands, BotsAreAddedListedAndRemoved)
{
    // Clears the three starting bots without a reply. The local player stays, so the next free
    // slot is 1.
    EXPECT_EQ(Command("/removebot all"), "");
    EXPECT_EQ(Command("/bots"), "");
    EXPECT_EQ(Command("/addbot"), "Added bot 1\n");
    EXPECT_EQ(Command("/bots"), "Bot 1: [BOT] Debug 1, pickup -1 x 0\n");
    // The number means a count for /addbot and a slot for /removebot: two bots are added in slots
    // 2 and 3, then only slot 2 is emptied.
    EXPECT_EQ(Command("/addbot 2"), "Added bot 2\nAdded bot 3\n");
    EXPECT_EQ(Command("/removebot 2"), "");
    // Names are printed as they are, never read as a format.
    std::snprintf(gPlayerSlots[3].playerName, PLAYER_NAME_SIZE, "%s", "%s%n%ld");
    gPlayerSlots[3].heldWeapon = 7;
    gPlayerSlots[3].ammo = 12;
    // Bot 3 keeps its number although slot 2 is empty, and words after /bots are ignored.
    EXPECT_EQ(Command("/bots ignored"), "Bot 1: [BOT] Debug 1, pickup -1 x 0\nBot 3: %s%n%ld, pickup 7 x 12\n");
    const char kUsage[] = "Usage: /addbot [1..16] | /removebot <slot|all>\n";
    for (const char* line : {"/addbot 17", "/addbot 0", "/addbot all", "/addbot 1 2", "/removebot",
                             "/removebot 30", "/removebot all 1", "/removebot -1"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Command(line), kUsage);
    }
    // The local player, bot 1 and bot 3 are left; none of the refused lines added or removed a
    // bot.
    EXPECT_EQ(gPlayerCount, 3);
    gOnlineSessionActive = true;
    EXPECT_EQ(Command("/addbot"), "[WARNING] Only the host can add/remove bots.\n");
    EXPECT_EQ(gPlayerCount, 3);
}

TEST_F(ConsoleCommands, SwitchesToggleAndRefuseBadWords)
{
    // The hint follows an ON reply while noclip or the free camera is on. An OFF reply never
    // carries it here, not even "/botpaths OFF" with the free camera still on.
    const std::string hint =
        "WASD move, E up, Q down, arrows turn/look, Shift faster. Freecam takes priority when both are on.\n";
    EXPECT_EQ(Command("/noclip"), "/noclip ON\n" + hint);
    EXPECT_TRUE(gNoclipEnabled);
    EXPECT_EQ(Command("/noclip"), "/noclip OFF\n");
    EXPECT_FALSE(gNoclipEnabled);
    // A wrong word and a second word get different replies, and neither of them toggles the
    // switch.
    EXPECT_EQ(Command("/noclip maybe"), "Usage: on|off (omit to toggle)\n");
    EXPECT_EQ(Command("/noclip on off"), "Unexpected argument; use on|off.\n");
    EXPECT_FALSE(gNoclipEnabled);

    EXPECT_EQ(Command("/botpaths on"), "/botpaths ON\n");
    EXPECT_TRUE(gShowBotPaths);
    // An explicit "on" sets the state and does not toggle it, so repeating it changes nothing.
    EXPECT_EQ(Command("/botpaths on"), "/botpaths ON\n");
    EXPECT_EQ(Command("/botpickups"), "/botpickups ON\n");
    EXPECT_TRUE(gShowBotPickups);
    EXPECT_EQ(Command("/freecam on"), "/freecam ON\n" + hint);
    EXPECT_TRUE(gFreecamEnabled);
    EXPECT_EQ(Command("/botpaths off"), "/botpaths OFF\n");
    EXPECT_EQ(Command("/botpickups on"), "/botpickups ON\n" + hint) << "the free camera is on";
    EXPECT_EQ(Command("/freecam off"), "/freecam OFF\n");
    EXPECT_FALSE(gFreecamEnabled);
}

TEST_F(ConsoleCommands, RaceCommandsNeedALiveRace)
{
    for (const char* line :
         {"/noclip", "/freecam on", "/botpaths", "/botpickups off", "/bots", "/addbot", "/removebot all"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Command(line, false), kLiveWarning);
        // Playback counts as not live even when the caller says the race is live.
        gPlaybackStepping = 1;
        EXPECT_EQ(Command(line, true), kLiveWarning);
        gPlaybackStepping = 0;
    }
    EXPECT_FALSE(gNoclipEnabled);
    EXPECT_FALSE(gFreecamEnabled);
    EXPECT_EQ(gPlayerCount, 4);
}

TEST_F(ConsoleCommands, HelpAndUnknownWords)
{
    EXPECT_EQ(Command("/help extra"),
              "/finishrace - finish offline Single Race or Championship using current standings\n"
              "/switchcar <car folder> - switch offline car or lobby selection\n"
              "/cars - list installed car folders\n"
              "/pickup <name> <1..99> - set your pickup supply offline or online\n"
              "/pickups - list pickup names\n"
              "/botdebug on|off|nav|paths [slot] - show Battle Tag navigation and bot decisions (host)\n"
              "/noclip [on|off] - fly your car through collisions\n"
              "/freecam [on|off] - detach camera (WASD, E/Q, arrows, Shift)\n"
              "/bots - list bot slots\n"
              "/addbot [1..16] - add bots (online: host only)\n"
              "/removebot <slot|all> - remove bots from this race (host)\n"
              "/botpickup <slot> <name> <1..99> - give a bot pickups (host)\n"
              "/botpaths [on|off] - show chosen targets and traveled paths\n"
              "/botpickups [on|off] - show pickup icons and counts above bots\n"
              "/clear - clear visible log\n"
              "/help - show commands\n");
    // Command words need the slash, the exact case and a full match, so "/pickupx" does not fall
    // back to /pickup. "/clear" is unknown here although /help lists it, because the companion
    // handles it before anything is queued.
    for (const char* line : {"", "   ", "/Help", "/NOCLIP", "help", "/clear", "/pickupx bomb 1"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Command(line), kUnknown);
    }
    // "/botdebug" reaches its handler through the table; slot 16 passes.
    const std::string out = Command("/botdebug paths 16");
    // rfind from position 0 tests only the start of the reply, so whatever follows is left open.
    EXPECT_EQ(out.rfind("Bot debug: ON, slot 16 (-1 = all).", 0), 0u) << out;
    EXPECT_EQ(Command("/botdebug paths -1"), "Usage: /botdebug on|off|nav|paths [slot 0..15]\n");
}

} // namespace
