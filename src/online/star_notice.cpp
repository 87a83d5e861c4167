// The star notice of an online Battle Tag race: who just took the star, or
// that it lies free, in a small panel at the top of the screen.
#include <algorithm>
#include <string>

#include "frontend/menu/menu_font.h"
#include "frontend/menu/panels.h"
#include "objects/objects_services.h"
#include "objects/world_object.h"
#include "online/owner_motion.h"
#include "online/online_state.h"
#include "online/online_text.h"
#include "online/packet_codec.h"
#include "online/waiting_room.h"
#include "physics/player_slots.h"
#include "race/session_state.h"

namespace {

constexpr uint32_t kNormal = 0xffebebebu, kYellow = 0xffebeb10u;

} // namespace

std::string StarNoticeText(std::string* holderName) {
    // Cleared first, so every early return leaves the caller without a name.
    if (holderName) holderName->clear();
    if (!gOnlineSessionActive || gSession.gameMode != GAME_MODE_BATTLE_TAG) return "";
    const PLAYER_SLOT* carrier = gBattleStarObject ? gBattleStarObject->owner : nullptr;
    // -1 stands for a star nobody carries, which later gives "Find the star!".
    const int32_t holder = carrier ? carrier->index : -1;
    const std::string name = carrier ? carrier->playerName : "";
    const uint64_t now = OnlineNowMs();
    // Fed before the tests for a pause or a missing local slot, so a change of holder is passed on
    // even when no text is returned.
    gStarNotice.Show(holder, name, now);
    const PLAYER_SLOT* local = GetOnlineLocalSlot();
    if (!gStarNotice.IsActive(now) || gSession.paused || !local) return "";
    if (holder < 0) return "Find the star!";
    if (carrier == local) return "Star captured!";
    // The returned text begins with exactly this name; DrawStarCaptureNotice relies on that when
    // it cuts the text by the name's length.
    if (holderName) *holderName = gStarNotice.text;
    return gStarNotice.text + " captured the star!";
}

void DrawStarCaptureNotice() {
    std::string name;
    const std::string text = StarNoticeText(&name);
    if (text.empty()) return;
    // The font scale is shared by all menu text, so it is kept here and put back at the end.
    const float keepX = gMenuFont->scaleX, keepY = gMenuFont->scaleY;
    const std::wstring whole = WidenLatin1(text);
    float w = 0.0f, h = 0.0f;
    SetTextScale(0.8f, 0.8f);
    GetTextExtent(whole.c_str(), &w, &h);
    // Shrinks a wide text to about 400 units and never enlarges one: a width of 500 at 0.8 gives
    // 0.8 * 400 / 500 = 0.64.
    const float s = 0.8f * std::min(1.0f, 400.0f / std::max(w, 1.0f));
    SetTextScale(s, s);
    GetTextExtent(whole.c_str(), &w, &h);
    // The box leaves 12 units around the text, which therefore starts at y 16 + 12 = 28.
    DrawBoxDefault(320.0f - w / 2.0f - 12.0f, 16.0f, w + 24.0f, h + 24.0f);
    const float x = 320.0f - w / 2.0f;
    if (name.empty()) {
        DrawText(x, 28.0f, kYellow, whole.c_str(), 0, 0.0f);
    } else {
        const std::wstring yellow = WidenLatin1(name), rest = WidenLatin1(text.substr(name.size()));
        float nw = 0.0f, nh = 0.0f;
        GetTextExtent(yellow.c_str(), &nw, &nh);
        DrawText(x, 28.0f, kYellow, yellow.c_str(), 0, 0.0f);
        DrawText(x + nw, 28.0f, kNormal, rest.c_str(), 0, 0.0f);
    }
    SetTextScale(keepX, keepY);
}
