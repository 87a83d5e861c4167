/*
 * Turns a grid slot number into a world position and a car orientation. A slot first gets a local
 * point, by formula or from a table, which is then turned by the start heading and moved to the
 * start position. The start globals must therefore be set before the first call.
 */
#include "physics/car_grid.h"

#include <algorithm>

#include "race/race_setup.h"
#include "race/session_state.h"

int32_t gStartGridType = 0;
float gStartAngle = 0.0f;
VECTOR3 gStartPos = {0, 0, 0};

const GRID_ROW gGridTable[4][16] = {
    {{0, 0, 0, 0}, {256, 0, -40, 0}, {0, 0, -300, 0}, {256, 0, -340, 0}, {0, 0, -600, 0}, {256, 0, -640, 0}},
    {{0, 0, 0, 0}, {-256, 0, -40, 0}, {0, 0, -300, 0}, {-256, 0, -340, 0}, {0, 0, -600, 0}, {-256, 0, -640, 0}},
    {{-1600, -250, -1100, 0}, {-1700, -250, -1200, 0}, {-1500, -250, -1000, 0}, {1600, -200, 1200, -0.25f}},
    {{0, 0, 300, 0}, {256, 0, 270, 0}, {-256, 0, 240, 0}, {-44, 0, 100, 0}, {212, 0, 70, 0}, {-300, 0, 40, 0}},
};

namespace {

// A local grid point turned by the start heading and put at the start.
VECTOR3 FromStart(float x, float y, float z)
{
    MATRIX3 heading;
    RotationMatrixY(&heading, -gStartAngle);
    // Cosine and sine come from the same rotation the cars get, so grid and cars turn together.
    const float c = heading.m[0][0], s = heading.m[0][2];
    return {gStartPos.x + x * c - z * s, gStartPos.y + y, gStartPos.z + x * s + z * c};
}

} // namespace

bool IsTindrelFerragoRace()
{
    return gSession.gameMode == GAME_MODE_TINDREL_FERRAGO ||
           (gSession.gameMode == GAME_MODE_REPLAY && gSavedRaceSetup.gameMode == GAME_MODE_TINDREL_FERRAGO);
}

void GetGridPosition(int32_t n, VECTOR3* position, MATRIX3* orientation)
{
    if (IsTindrelFerragoRace()) {
        // Rows of five; any slot number gives a place (64-bit, so none overflows).
        const int64_t slot = n;
        RotationMatrixY(orientation, -gStartAngle);
        *position = FromStart(float((slot % 5) * 80 - 40), 0.0f, float((slot / 5) * -100));
        return;
    }
    const int32_t g = std::clamp(n, 0, 15);
    // Layouts 4 and 5 branch off below, so the table index stays within 0..3.
    const int32_t t = gStartGridType >= 0 && gStartGridType <= 5 ? gStartGridType : 0;
    GRID_ROW e;
    if (t >= 4) {
        const int32_t row = g / 3, col = g % 3;
        // Slot 4 in layout 4 is row 1, column 1: x 256, z -340.
        e = {float((t == 4 ? 256 : -256) * col), 0.0f, float(-300 * row - (col == 1 ? 40 : 0)), 0.0f};
    } else if (g < 6 || t == 2) {
        e = gGridTable[t][g];
    } else {
        e = gGridTable[t][g % 6];
        // Six rows cover three ranks 300 apart (200 in layout 3), so each repeat continues the
        // spacing: slot 13 in layout 0 takes row 1, z -40 - 1800 = -1840.
        e.z -= float((g / 6) * (t == 3 ? 400 : 900));
    }
    RotationMatrixY(orientation, -gStartAngle - e.angle);
    *position = FromStart(e.x, e.y, e.z);
}
