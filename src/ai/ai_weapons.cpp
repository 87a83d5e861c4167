// When a CPU driver fires its weapon: a rule per weapon on the cars ahead and
// behind, the road and the car's own speed. The bomb is never fired (its
// carrier drives into the car ahead instead), and human players are spared
// while player 0 has been racing for at most 10 s.
#include <cstdint>

#include "ai/ai_services.h"
#include "ai/route_data.h"
#include "objects/weapons.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"

namespace {

constexpr float kHumansSparedSeconds = 10.0f;
constexpr float kDropSpeed = 894.4543f;       // droppers need this speed on a narrow road
constexpr float kNarrowRoad = 800.0f;
constexpr float kVeryNarrowRoad = 400.0f;
constexpr float kTurboAlignment = 0.9f;

} // namespace

void UseAiWeapon(PLAYER_SLOT* player, uint16_t* buttons)
{
    if (player->heldWeapon < 0 || player->car.stunTime > 0.0f) return;
    AI_DRIVER& ai = player->ai;
    ai.aiWeaponTimer += gFrameDt;

    // Player 0's own clock decides whether humans may be targets yet.
    const int32_t excluded = gPlayerSlots[0].car.upTimer <= kHumansSparedSeconds ? PLAYER_LOCAL : PLAYER_NONE;
    const bool ahead = ai.aiCarAhead && ai.aiCarAhead->type != excluded;
    const bool behind = ai.aiCarBehind && ai.aiCarBehind->type != excluded;
    const float toAhead = ai.aiDistAhead, toBehind = ai.aiDistBehind;

    bool fire = false;
    switch (player->heldWeapon) {
    case WEAPON_SHOCKWAVE:
        fire = ahead && toAhead < 4000.0f;
        break;
    case WEAPON_FIREWORK:
    case WEAPON_FIREWORKS:
        fire = ai.aiHomingTarget && ahead && toAhead > 300.0f && toAhead < 4000.0f;
        break;
    case WEAPON_BOMB:
        break;
    case WEAPON_WATERBOMB:
        fire = ahead && toAhead > 200.0f && toAhead < 4000.0f;
        break;
    case WEAPON_ELECTROPULSE:
        fire = (ahead && toAhead < 500.0f) || (behind && toBehind < 600.0f);
        break;
    case WEAPON_OIL:
    case WEAPON_BALL:
    case WEAPON_CLONE: {
        // Dropped on a narrow road at speed, where the node asks for it;
        // elsewhere only on a car close behind.
        const AI_NODE* node = ai.aiNode;
        if (node && node->width <= kNarrowRoad && ai.aiSpeed > kDropSpeed)
            fire = node->width <= kVeryNarrowRoad || (node->weaponHints & 0x3) != 0;
        else
            fire = behind && toBehind < 600.0f;
        break;
    }
    case WEAPON_TURBO:
        fire = ai.aiAlignment >= kTurboAlignment && ai.aiState == AI_STATE_RACE;
        break;
    case WEAPON_GLOBAL:
        fire = true;
        break;
    default:
        break;
    }
    if (fire) *buttons |= CONTROL_FIRE;
}
