// The console's first stage: the race tools' switches and the debug bots.
#include <cstdio>

#include "devtools/console_commands.h"
#include "devtools/console_words.h"
#include "devtools/race_debug_tools.h"
#include "online/online_services.h"
#include "physics/player_slots.h"
#include "platform/text_format.h"
#include "race/race_load.h"
#include "race/session_state.h"
#include "replay/replay_services.h"

namespace {

constexpr char kLiveRaceWarning[] = "[WARNING] This command requires a live race.\n";
constexpr char kBotUsage[] = "Usage: /addbot [1..16] | /removebot <slot|all>\n";
constexpr char kFlyHint[] =
    "WASD move, E up, Q down, arrows turn/look, Shift faster. Freecam takes priority when both are on.\n";
constexpr int32_t kMostBotsAdded = 16;
constexpr int32_t kLastSlot = DEBUG_SLOT_COUNT - 1;

// The seven commands: four switches, then the bot commands.
enum FIRST_STAGE : int32_t {
    SWITCH_NOCLIP, SWITCH_FREECAM, SWITCH_BOT_PATHS, SWITCH_BOT_PICKUPS, LIST_BOTS, ADD_BOTS, REMOVE_BOTS
};

// Anything but the first three kinds reads as the bot pickups switch, so callers must pass only
// the four switch kinds.
bool SwitchState(int32_t which)
{
    switch (which) {
    case SWITCH_NOCLIP: return gNoclipEnabled;
    case SWITCH_FREECAM: return gFreecamEnabled;
    case SWITCH_BOT_PATHS: return gShowBotPaths;
    default: return gShowBotPickups;
    }
}

void SetSwitch(int32_t which, bool on)
{
    // Read before the change, so that switching on something already on does not start it again.
    // The start functions set their flag only on success, so the requested state may not be
    // reached.
    const bool was = SwitchState(which);
    switch (which) {
    case SWITCH_NOCLIP:
        if (on && !was) StartNoclip();
        if (!on) EndNoclip();
        gNoclipEnabled = on && gNoclipEnabled;   // a car without a body stays out of noclip
        break;
    case SWITCH_FREECAM:
        if (on && !was) StartFreecam();
        if (!on) EndFreecam();
        gFreecamEnabled = on && gFreecamEnabled;   // without a camera there is nothing to detach
        break;
    case SWITCH_BOT_PATHS: gShowBotPaths = on; break;
    default: gShowBotPickups = on; break;
    }
}

void RunSwitch(int32_t which, const std::vector<std::string>& words)
{
    // Without an argument the command toggles; "on" or "off" below replaces this.
    bool on = !SwitchState(which);
    if (words.size() > 1) {
        if (words[1] == "on") on = true;
        else if (words[1] == "off") on = false;
        else return PrintConsoleLine("Usage: on|off (omit to toggle)\n");
    }
    // Refused before SetSwitch, so a line with extra words changes nothing.
    if (words.size() > 2) return PrintConsoleLine("Unexpected argument; use on|off.\n");
    SetSwitch(which, on);
    // Read back instead of echoing the request: "/noclip on" without a body prints OFF.
    const bool now = SwitchState(which);
    PrintConsoleLine(words[0] + (now ? " ON\n" : " OFF\n"));
    if (now && IsNoclipOrFreecamActive()) PrintConsoleLine(kFlyHint);
}

void ListBots()
{
    for (int32_t slot = 0; slot < DEBUG_SLOT_COUNT; ++slot) {
        if (!IsActiveBotSlot(slot)) continue;
        const PLAYER_SLOT& bot = gPlayerSlots[slot];
        // The name is an argument, never the format; %ld is 32 bits here.
        const TEXT_ARG args[] = {TEXT_ARG::Int(slot), TEXT_ARG::Narrow(bot.playerName),
                                 TEXT_ARG::Int(bot.heldWeapon), TEXT_ARG::Int(bot.ammo)};
        wchar_t line[128];
        FormatWideText(line, std::size(line), L"Bot %d: %S, pickup %ld x %ld\n", args, std::size(args));
        // Four bytes per wide character is the most UTF-8 needs, so the longest line still fits.
        PrintConsoleLine(WideToUtf8(line, 4 * std::size(line)));
    }
}

void ChangeBots(bool add, const std::vector<std::string>& words, const PLAYER_SLOT& local)
{
    if (gOnlineSessionActive && !IsOnlineHost())
        return PrintConsoleLine("[WARNING] Only the host can add/remove bots.\n");
    // A count when adding, 1 by default; a slot number when removing, with -1 standing for all
    // slots.
    int32_t n = add ? 1 : 0;
    bool valid = words.size() <= 2;
    if (add && words.size() == 2) valid = valid && ParseConsoleNumberIn(words[1], 1, kMostBotsAdded, &n);
    if (!add) {
        // Removing has no default: a bare "/removebot" prints the usage.
        if (words.size() < 2) valid = false;
        else if (words[1] == "all") n = -1;
        else valid = valid && ParseConsoleNumberIn(words[1], 0, kLastSlot, &n);
    }
    if (!valid) return PrintConsoleLine(kBotUsage);
    // In an online session the host's request is handed over with the same meaning of n, and the
    // local slots are not touched here.
    if (gOnlineSessionActive) return ChangeOnlineBots(add, n);
    if (add) {
        for (int32_t i = 0; i < n; ++i) {
            const PLAYER_SLOT* bot = AddDebugBot(local.car.carInfoIndex, -1);
            // Bots added before the slots ran out stay: "/addbot 5" with three free slots adds
            // three, then prints this.
            if (!bot) return PrintConsoleLine("No free car slots.\n");
            char text[32];
            std::snprintf(text, sizeof text, "Added bot %d\n", int(bot->index));
            PrintConsoleLine(text);
        }
        return;
    }
    if (n >= 0) {
        RemoveDebugBot(n);
        return;
    }
    // Only "all" gets here, with n at -1. The call is made for each slot without first asking
    // whether it holds a bot.
    for (int32_t slot = 0; slot < DEBUG_SLOT_COUNT; ++slot) RemoveDebugBot(slot);
}

// Words are compared whole, slash included, with the first word of the line. A new switch also
// needs its case in SwitchState and SetSwitch, whose defaults act on the bot pickups.
const struct {
    const char* word;
    FIRST_STAGE kind;
} kFirstStage[] = {
    {"/noclip", SWITCH_NOCLIP}, {"/freecam", SWITCH_FREECAM}, {"/botpaths", SWITCH_BOT_PATHS},
    {"/botpickups", SWITCH_BOT_PICKUPS}, {"/bots", LIST_BOTS}, {"/addbot", ADD_BOTS}, {"/removebot", REMOVE_BOTS},
};

} // namespace

PLAYER_SLOT* ConsoleRacePlayer(bool live)
{
    // A replay or stepped playback counts as no live race, even when `live` is true. The result
    // can also be null because there is no view player, which the caller treats the same way.
    if (!live || gPlaybackStepping || gEventReplay.playing) return nullptr;
    return gViewPlayer;
}

void PrintConsoleLine(const std::string& text)
{
    // Written as raw bytes, not as a format, so a percent sign in a bot's name prints as it is.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Returns 0 when the line is empty or its first word is not in the table, and 1 once the word is
// recognised, even if the command is then refused.
int ExecuteRaceDebugCommand(const std::string& line, bool live)
{
    const std::vector<std::string> words = SplitConsoleWords(line);
    if (words.empty()) return 0;
    int32_t kind = -1;
    for (const auto& command : kFirstStage)
        if (words[0] == command.word) kind = command.kind;
    if (kind < 0) return 0;
    // Checked only after the word is recognised, so a line meant for another stage does not draw
    // the live race warning.
    const PLAYER_SLOT* local = ConsoleRacePlayer(live);
    if (!local) {
        PrintConsoleLine(kLiveRaceWarning);
        return 1;
    }
    if (kind == LIST_BOTS) ListBots();
    else if (kind == ADD_BOTS || kind == REMOVE_BOTS) ChangeBots(kind == ADD_BOTS, words, *local);
    else RunSwitch(kind, words);
    return 1;
}
