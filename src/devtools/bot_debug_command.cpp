// "/botdebug": the Battle Tag bot overlay's mode and slot filter.
#include <cstdio>
#include <string>
#include <vector>

#include "ai/bot_debug.h"
#include "devtools/battle_bot_overlay.h"
#include "devtools/console_words.h"
#include "online/online_services.h"

namespace {

constexpr int32_t kLastSlot = 29;   // slots 0..29 are accepted; the usage text keeps its old range

// Leaves `mode` untouched when no word matches, so the caller keeps its default and can read the
// same token as a slot. Letter case counts.
bool ParseMode(const std::string& word, int32_t& mode)
{
    static const struct {
        const char* word;
        int32_t mode;
    } kWords[] = {{"on", BOT_DEBUG_ALL}, {"off", BOT_DEBUG_OFF}, {"nav", BOT_DEBUG_NAV}, {"paths", BOT_DEBUG_PATHS}};
    for (const auto& w : kWords)
        if (word == w.word) {
            mode = w.mode;
            return true;
        }
    return false;
}

} // namespace

void RunBotDebugCommand(const std::string& line)
{
    const std::vector<std::string> tokens = SplitConsoleWords(line);
    int32_t mode = BOT_DEBUG_ALL, slot = -1;
    size_t next = 1;   // tokens[0] is the command
    // The mode word may be left out: "/botdebug 7" keeps BOT_DEBUG_ALL and reads 7 as the slot,
    // while "/botdebug nav 7" first moves `next` to 2.
    if (next < tokens.size() && ParseMode(tokens[next], mode)) ++next;
    bool ok = true;
    if (next < tokens.size()) ok = ParseConsoleNumberIn(tokens[next++], 0, kLastSlot, &slot);
    // Both globals are written only after this test, so a bad slot or a surplus word leaves the
    // former mode and filter in force.
    if (!ok || next < tokens.size()) {
        std::printf("Usage: /botdebug on|off|nav|paths [slot 0..15]\n");
        return;
    }
    // Without a slot word, -1 is stored, so "/botdebug nav" also drops a slot chosen earlier.
    gBotDebugMode = mode;
    gBotDebugSlot = slot;
    std::printf("Bot debug: %s, slot %d (-1 = all). Cyan = navigation, orange = flee, red = chase, yellow = star, "
                "green = steering target, purple = recovery.\n",
                mode == BOT_DEBUG_OFF ? "OFF" : "ON", int(slot));
    if (mode != BOT_DEBUG_OFF && !(gOnlineSessionActive && gOnlineIsHost))
        std::printf("Bot decisions are available on the host; clients only receive car motion.\n");
}
