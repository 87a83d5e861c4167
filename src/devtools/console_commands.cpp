// The console's command table: finishing the race, pickups, the car switch,
// the bot overlay and the help texts. The race tools' commands go first
// (devtools/race_debug_commands.cpp).
#include "devtools/console_commands.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "devtools/battle_bot_overlay.h"
#include "devtools/console_words.h"
#include "devtools/devtools_services.h"
#include "devtools/race_debug_tools.h"
#include "objects/pickups.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/car_setup.h"
#include "physics/physics_services.h"
#include "physics/player_slots.h"
#include "race/race_clock.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

// The position of a name is its pickup number: FindPickup returns the index and GivePickup
// receives it, so reordering the list changes what each name gives.
const char* const gConsolePickupNames[CONSOLE_PICKUP_COUNT] = {
    "shockwave", "firework", "fireworks", "bomb",  "waterbomb", "electropulse",
    "oil",       "ball",     "turbo",     "clone", "global"};

namespace {

using WORDS = std::vector<std::string>;

constexpr char kUnknown[] = "[WARNING] Unknown command or arguments. Use /help.\n";
constexpr char kPickupList[] =
    "Pickups: shockwave, firework, fireworks, bomb, waterbomb, electropulse, oil, ball, turbo, clone, global\n";
constexpr char kPickupUsage[] = "Usage: /pickup <name> <1..99> (replaces your current pickup supply)\n";
constexpr char kHelpFinish[] = "/finishrace - finish offline Single Race or Championship using current standings\n";
constexpr char kHelpCommands[] =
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
    "/help - show commands\n";
constexpr int32_t kLastSlot = DEBUG_SLOT_COUNT - 1;
constexpr int32_t kMostPickups = 99;
constexpr uint32_t kFinishGapMs = 1000;

// ---- /finishrace ----------------------------------------------------------------------

void FinishRace(const WORDS& words, bool live)
{
    // A surplus word is refused rather than ignored, so nothing is finished by a mistyped line.
    if (words.size() > 1) return PrintConsoleLine("Usage: /finishrace\n");
    const int32_t mode = gSession.gameMode;
    if (!ConsoleRacePlayer(live) || gOnlineSessionActive ||
        (mode != GAME_MODE_SINGLE_RACE && mode != GAME_MODE_CHAMPIONSHIP))
        return PrintConsoleLine("[WARNING] /finishrace requires an offline Single Race or Championship race.\n");
    // At least 1, because a finish time of 0 means that the driver is still racing.
    uint32_t t = std::max<uint32_t>(gRaceTimeMs, 1);
    std::vector<PLAYER_SLOT*> racing;
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        if (p->type != PLAYER_LOCAL && p->type != PLAYER_CPU) continue;
        // Raising t to the latest real finish puts the simulated drivers behind everyone who has
        // already arrived.
        if (p->finishTimeMs != 0) t = std::max(t, p->finishTimeMs);
        else racing.push_back(p);
    }
    // The list is collected and sorted before the first PlayerFinished call, so the order comes
    // from the standings at the moment of the command. Drivers with equal places keep their order
    // in the player list.
    std::stable_sort(racing.begin(), racing.end(), [](const PLAYER_SLOT* a, const PLAYER_SLOT* b) {
        return a->progress.racePlace < b->progress.racePlace;
    });
    for (PLAYER_SLOT* p : racing) {
        // Each driver finishes one second after the one before. With the clock at 60000 and a real
        // finish at 61500, the next two get 62500 and 63500.
        t += kFinishGapMs;
        // Set before PlayerFinished, so the call finds the driver with all laps done.
        p->car.lapsDone = gSession.laps;
        PlayerFinished(p, t);
    }
    char text[96];
    std::snprintf(text, sizeof text, "Race finished: simulated %zu drivers using current standings.\n", racing.size());
    PrintConsoleLine(text);
}

// ---- /pickup and /botpickup -------------------------------------------------------------

std::string LowerAscii(std::string word)
{
    // Changes only A to Z. Other bytes, such as those of UTF-8 letters, pass unchanged whatever
    // the locale.
    for (char& c : word)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return word;
}

// The weapon number of a pickup name or alias; -1 for none.
int32_t FindPickup(const std::string& word)
{
    static const struct {
        const char* alias;
        const char* name;
    } kAliases[] = {{"fireworkpack", "fireworks"}, {"rockets", "fireworks"}, {"rocket", "firework"},
                    {"puttybomb", "bomb"},         {"oilslick", "oil"},      {"chromeball", "ball"},
                    {"battery", "turbo"}};
    std::string name = LowerAscii(word);
    // Aliases become list names before the search: "Rockets" turns into "rockets", then
    // "fireworks", and gives 2. The loop may run on after a match because no alias leads to a name
    // that is itself an alias.
    for (const auto& a : kAliases)
        if (name == a.alias) name = a.name;
    for (int32_t i = 0; i < CONSOLE_PICKUP_COUNT; ++i)
        if (name == gConsolePickupNames[i]) return i;
    return -1;
}

// Serves both commands. `next` is the position of the pickup name, 1 for /pickup and 2 for
// /botpickup, whose slot comes first. All words are checked before any race state, so a malformed
// line gets its usage text even outside a race.
void GivePickupCommand(const WORDS& words, bool live, bool toBot)
{
    int32_t slot = -1;
    size_t next = 1;
    if (toBot) {
        if (words.size() < 2 || !ParseConsoleNumberIn(words[1], 0, kLastSlot, &slot))
            return PrintConsoleLine("Usage: /botpickup <slot> <pickup name> <1..99>; /bots lists slots\n");
        next = 2;
    }
    const int32_t pickup = words.size() > next ? FindPickup(words[next]) : -1;
    int32_t count = 0;
    // The word count must match exactly, 3 for /pickup and 4 for /botpickup. It is tested before
    // words[next + 1] is read, so a missing count never reaches past the end.
    if (pickup < 0 || words.size() != next + 2 || !ParseConsoleNumberIn(words[next + 1], 1, kMostPickups, &count)) {
        PrintConsoleLine(kPickupUsage);
        return PrintConsoleLine(kPickupList);
    }
    // Needed for /botpickup as well: once the local player has finished, bots can no longer be
    // given pickups from here.
    PLAYER_SLOT* local = ConsoleRacePlayer(live);
    if (!local || local->finishTimeMs != 0)
        return PrintConsoleLine("[WARNING] /pickup requires an active race and a local player.\n");
    const char* name = gConsolePickupNames[pickup];
    char text[96];
    if (toBot) {
        if (!IsActiveBotSlot(slot)) return PrintConsoleLine("[WARNING] No active bot in that slot.\n");
        // Offline the first term is false and the whole test is passed over. Online it asks for
        // the host in debug mode with the race loaded, running and not yet ending.
        if (gOnlineSessionActive && !(IsOnlineHost() && gOnlineDebugMode && gInOnlineRace && gOnlineRaceLoaded &&
                                      gOnlineRaceRunning && !gOnlineRaceEnding))
            return PrintConsoleLine("[WARNING] Only the debug host can give bots pickups.\n");
        GivePickup(&gPlayerSlots[slot], pickup, count);
        std::snprintf(text, sizeof text, "Bot %d: %s x%d\n", int(slot), name, int(count));
        return PrintConsoleLine(text);
    }
    if (gOnlineSessionActive) {
        // In an online session the supply goes through RequestOnlinePickup, and GivePickup is not
        // called here, even on the host.
        if (!RequestOnlinePickup(pickup, count))
            return PrintConsoleLine("[WARNING] Online race is not ready for pickups.\n");
    } else {
        GivePickup(local, pickup, count);
    }
    // Only a client's answer carries the "requested from host" note; offline and on the host the
    // line ends after the count.
    const bool requested = gOnlineSessionActive && !IsOnlineHost();
    std::snprintf(text, sizeof text, "Pickup %s: %d%s\n", name, int(count), requested ? " (requested from host)" : "");
    PrintConsoleLine(text);
}

// ---- /cars and /switchcar -------------------------------------------------------------

bool SameIgnoringCase(const std::string& a, const std::string& b) { return LowerAscii(a) == LowerAscii(b); }

void ListCars()
{
    for (size_t car = 0; car < gCarCatalogue.size(); ++car) PrintConsoleLine(GetCarFolderName(int32_t(car)) + "\n");
}

// The first installed car whose folder is `folder` in any letter case; -1 none.
int32_t FindCarFolder(const std::string& folder)
{
    // The smaller of the two counts, so the loop stays within the catalogue even when gCarCount is
    // larger.
    const int32_t count = std::min<int32_t>(gCarCount, int32_t(gCarCatalogue.size()));
    for (int32_t car = 0; car < count; ++car)
        if (IsCarInstalled(car) && SameIgnoringCase(GetCarFolderName(car), folder)) return car;
    return -1;
}

// The local car rebuilt as `car` where it stands.
void SwitchLiveCar(PLAYER_SLOT* local, int32_t car)
{
    const RIGID_BODY& body = local->body->body;
    // Position and orientation are copied, not referenced: `body` refers to the live car, which
    // SetupCarFromInfo is about to rebuild.
    const VECTOR3 position = body.pos;
    const MATRIX3 orientation = body.matrix;
    SetupCarFromInfo(local, car);
    // Placing has to follow the setup, so that the rebuilt car takes the saved pose. The skin
    // comes next and UpdateCarPose last, when the car already stands in its place.
    PlaceCar(&local->car, &position, &orientation);
    ApplyCarSkinToPlayer(local, GetCarSelectedSkin(car));
    // Keeps the grid entry in step with the car now driven. The range test skips this when there
    // is no valid local entry.
    UpdateCarPose(&local->car);
    if (gRaceSetup.localEntry >= 0 && gRaceSetup.localEntry < GRID_ENTRY_MAX)
        gRaceSetup.entries[gRaceSetup.localEntry].car = car;
}

// Changes the car in the race when `live` is set, and in any case the selection for later. The
// checks run from the folder name to the online state, so an unknown folder is reported first even
// during an online race.
void SwitchCar(const WORDS& words, bool live)
{
    if (words.size() != 2) return PrintConsoleLine(kUnknown);
    const std::string& folder = words[1];
    const int32_t car = FindCarFolder(folder);
    if (car < 0) return PrintConsoleLine("[ERROR] Car folder not found: " + folder + ". Use /cars.\n");
    if (gInOnlineRace || gOnlineLocal.leaving)
        return PrintConsoleLine("[WARNING] Switch cars in the online lobby after the current race ends.\n");
    if (live) {
        PLAYER_SLOT* local = gViewPlayer;
        // A car holding a bomb or the star is refused, because the switch rebuilds the car in the
        // middle of the race.
        if (!local || !local->body || local->car.bombCarried != 0 || local->starHolder != 0)
            return PrintConsoleLine("[WARNING] Car switch unavailable while carrying a bomb or the Battle Tag star.\n");
        // Done before gSelectedCar is written: if the rebuild throws, the selection keeps its old
        // value and ExecuteConsoleCommand prints the error.
        SwitchLiveCar(local, car);
    }
    gSelectedCar = car;
    // Outside a race the session may still be active, in the lobby, and then has to be told of the
    // new choice.
    if (gOnlineSessionActive) SubmitOnlineCarSelection(car);
    PrintConsoleLine("Car switched: " + folder + (live ? "\n" : " (selected for the next race)\n"));
}

// ---- The table ------------------------------------------------------------------------

const struct {
    // Matched whole and with letter case, so "/pickup" and "/pickups" stay apart whatever their
    // order in the table. Each handler gets the split words, the raw line and `live`, and uses
    // what it needs.
    const char* word;
    void (*run)(const WORDS& words, const std::string& line, bool live);
} kCommands[] = {
    {"/finishrace", [](const WORDS& w, const std::string&, bool live) { FinishRace(w, live); }},
    {"/pickup", [](const WORDS& w, const std::string&, bool live) { GivePickupCommand(w, live, false); }},
    {"/botpickup", [](const WORDS& w, const std::string&, bool live) { GivePickupCommand(w, live, true); }},
    {"/pickups", [](const WORDS&, const std::string&, bool) { PrintConsoleLine(kPickupList); }},
    {"/help",
     [](const WORDS&, const std::string&, bool) { PrintConsoleLine(std::string(kHelpFinish) + kHelpCommands); }},
    {"/botdebug", [](const WORDS&, const std::string& line, bool) {
         RunBotDebugCommand(line);
         // RunBotDebugCommand answers with printf and not through PrintConsoleLine, so its text is
         // flushed here.
         std::fflush(stdout);
     }},
    {"/cars", [](const WORDS&, const std::string&, bool) { ListCars(); }},
    {"/switchcar", [](const WORDS& w, const std::string&, bool live) { SwitchCar(w, live); }},
};

} // namespace

// Runs one console line. `live` is handed on to the handlers, where it decides between acting on
// the race and refusing or only storing a choice.
void ExecuteConsoleCommand(const std::string& line, bool live)
{
    try {
        // A result other than 0 means that the race tools have dealt with the line; with 0 the
        // table below gets its turn.
        if (ExecuteRaceDebugCommand(line, live) != 0) return;
        const WORDS words = SplitConsoleWords(line);
        // An empty line has no words[0] to compare, so it skips the table and gets the
        // unknown-command answer.
        if (!words.empty())
            for (const auto& command : kCommands)
                if (words[0] == command.word) return command.run(words, line, live);
        PrintConsoleLine(kUnknown);
    } catch (const std::exception& e) {
        // A command that failed half-way (a car that would not load) is
        // reported; the frame goes on.
        PrintConsoleLine(std::string("[ERROR] ") + e.what() + "\n");
    }
}
