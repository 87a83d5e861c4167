// The starting grid: where each grid slot of a race stands. The race load
// copies the level's start position, heading and grid layout into the three
// globals; GetGridPosition reads them.
#pragma once
#include <cstdint>

#include "platform/maths.h"

struct GRID_ROW {
    float x, y, z;
    float angle;               // revolutions
};

extern int32_t gStartGridType;   // layout 0..5 (anything else counts as 0)
extern float gStartAngle;        // start heading, revolutions
extern VECTOR3 gStartPos;

// Rows of layouts 0..3, before turning by the start heading.
extern const GRID_ROW gGridTable[4][16];

// The session runs a game mode 3 (Tindrel Ferrago) race or the replay of one:
// its 30-car grid, and cars that keep their own looks.
bool IsTindrelFerragoRace();

// Position and orientation of grid slot n. Game mode 3 (and its replay) puts
// any slot on rows of five, 80 apart and 100 back; otherwise n is clamped to
// 0..15 and taken from the layout. The start heading turns the position and
// the car; a row's own angle turns only the car.
void GetGridPosition(int32_t n, VECTOR3* position, MATRIX3* orientation);
