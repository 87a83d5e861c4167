/*
 * Supplies the built-in surface, dust and corrugation tables and fills the working tables from
 * them at start-up. A material row refers to the other two tables by index: dustType picks a dust
 * row and corrugationType a corrugation row, so moving a row means renumbering its users. The
 * wheel code reads the working copies, which have the same sizes and row order as the const ones.
 * Both sets sit in one source file because the start-up copy depends on their order of definition.
 */
#include "physics/surface_tables.h"

#include <algorithm>
#include <iterator>

namespace {

// Short names that keep a table row on one line. A row's flags are their OR: SP | SK | CO is 0x01
// | 0x02 | 0x08 = 0x0B.
constexpr uint32_t SP = MATERIAL_SPARK, SK = MATERIAL_SKID, OB = MATERIAL_OUT_OF_BOUNDS, CO = MATERIAL_CORRUGATED,
                   DU = MATERIAL_DUSTY;

// Skid colours are stored inverted: a dark rubber mark is a large value.
constexpr uint32_t Skid(int r, int g, int b) { return uint32_t(255 - r) << 16 | uint32_t(255 - g) << 8 | uint32_t(255 - b); }

} // namespace

// The row number is the material's identity: the wheel code finds the quiet material by its place,
// row 8, and stores a material as its distance from the start of the working table. Rows must
// therefore keep their places. Skid(40, 40, 40) gives 215 in each channel, 0xD7D7D7, and Skid(0,
// 0, 0) gives 0xFFFFFF; arguments must stay within 0..255 or a channel spills into its neighbours.
// The empty velocity is zero, and no row here sets MATERIAL_MOVES.
const SURFACE_MATERIAL gStockSurfaceMaterials[SURFACE_MATERIAL_COUNT] = {
    // flags           rough  grip  hard  skid colour            corr dust velocity
    {SP | SK,           1.0f, 1.0f, 0.5f, Skid(40, 40, 40),      0, 0, {}},   //  0 tarmac
    {SP | SK,           1.0f, 1.0f, 0.5f, Skid(30, 30, 30),      0, 0, {}},   //  1 smooth tarmac
    {SP | SK,           0.9f, 0.9f, 0.6f, Skid(60, 60, 60),      0, 0, {}},   //  2 concrete
    {SK | DU,           0.8f, 0.8f, 0.3f, Skid(60, 80, 40),      0, 1, {}},   //  3 grass
    {SK | DU,           0.7f, 0.8f, 0.3f, Skid(90, 70, 50),      0, 2, {}},   //  4 dirt
    {SK | DU,           0.6f, 0.7f, 0.2f, Skid(120, 100, 70),    0, 3, {}},   //  5 sand
    {SP | SK | CO,      0.9f, 0.9f, 0.5f, Skid(50, 50, 50),      1, 0, {}},   //  6 cobbles
    {SP,                0.4f, 0.5f, 0.8f, Skid(0, 0, 0),         0, 0, {}},   //  7 metal
    {0,                 1.0f, 1.0f, 0.5f, Skid(0, 0, 0),         0, 0, {}},   //  8 quiet: records no impacts
    {SK,                0.3f, 0.4f, 0.3f, Skid(200, 220, 240),   0, 0, {}},   //  9 ice
    {SK | DU,           0.5f, 0.6f, 0.2f, Skid(240, 240, 250),   0, 4, {}},   // 10 snow
    {SK | DU,           0.7f, 0.7f, 0.4f, Skid(80, 80, 80),      0, 5, {}},   // 11 gravel
    {SK | DU,           0.8f, 0.8f, 0.3f, Skid(60, 80, 40),      0, 1, {}},   // 12 verge grass
    {SP | SK,           0.9f, 0.9f, 0.7f, Skid(50, 40, 30),      0, 0, {}},   // 13 wood
    {SK,                0.5f, 0.7f, 0.4f, Skid(70, 70, 90),      0, 6, {}},   // 14 wet tarmac
    {SK | CO,           0.8f, 0.8f, 0.5f, Skid(50, 50, 50),      2, 0, {}},   // 15 rumble strip
    {SK | CO | DU,      0.7f, 0.7f, 0.3f, Skid(90, 70, 50),      3, 2, {}},   // 16 rutted dirt
    {SP | SK,           1.1f, 1.1f, 0.4f, Skid(30, 30, 30),      0, 0, {}},   // 17 rubber mat
    {OB,                1.0f, 1.0f, 0.5f, Skid(0, 0, 0),         0, 0, {}},   // 18 out of bounds
    {SP | SK,           0.6f, 0.6f, 0.9f, Skid(40, 40, 40),      0, 0, {}},   // 19 glass
    {SK | DU,           0.6f, 0.7f, 0.2f, Skid(160, 140, 100),   0, 7, {}},   // 20 dry leaves
    {SK,                0.8f, 0.9f, 0.4f, Skid(60, 60, 60),      0, 0, {}},   // 21 carpet
    {SK | CO,           0.9f, 0.9f, 0.6f, Skid(60, 60, 60),      4, 0, {}},   // 22 tiles
    {SK | DU,           0.6f, 0.6f, 0.2f, Skid(110, 90, 60),     0, 3, {}},   // 23 beach
    {SP | SK,           0.9f, 0.9f, 0.5f, Skid(40, 40, 40),      0, 0, {}},   // 24 painted line
    {SK | DU,           0.4f, 0.5f, 0.2f, Skid(90, 70, 50),      0, 8, {}},   // 25 mud
    {SP | SK | CO,      0.8f, 0.8f, 0.7f, Skid(50, 50, 50),      5, 0, {}},   // 26 grating
};

const DUST_TYPE gStockDustTypes[DUST_TYPE_COUNT] = {
    {-1, 0.0f, 0.0f, -1, 0.0f, 0.0f},      //  0 none
    {21, 0.6f, 0.3f, 23, 0.3f, 0.2f},      //  1 grass clippings
    {22, 0.8f, 0.4f, 24, 0.5f, 0.3f},      //  2 dirt
    {22, 0.9f, 0.5f, 24, 0.6f, 0.3f},      //  3 sand
    {21, 0.7f, 0.4f, 23, 0.4f, 0.2f},      //  4 snow
    {9, 0.5f, 0.5f, 24, 0.3f, 0.2f},       //  5 gravel
    {4, 0.4f, 0.3f, -1, 0.0f, 0.0f},       //  6 spray
    {21, 0.5f, 0.4f, -1, 0.0f, 0.0f},      //  7 leaves
    {22, 0.7f, 0.3f, 24, 0.2f, 0.2f},      //  8 mud
    // 9..31: free for level properties.
    {-1, 0, 0, -1, 0, 0}, {-1, 0, 0, -1, 0, 0}, {-1, 0, 0, -1, 0, 0}, {-1, 0, 0, -1, 0, 0},
    {-1, 0, 0, -1, 0, 0}, {-1, 0, 0, -1, 0, 0}, {-1, 0, 0, -1, 0, 0}, {-1, 0, 0, -1, 0, 0},
    {-1, 0, 0, -1, 0, 0}, {-1, 0, 0, -1, 0, 0}, {-1, 0, 0, -1, 0, 0}, {-1, 0, 0, -1, 0, 0},
    {-1, 0, 0, -1, 0, 0}, {-1, 0, 0, -1, 0, 0}, {-1, 0, 0, -1, 0, 0}, {-1, 0, 0, -1, 0, 0},
    {-1, 0, 0, -1, 0, 0}, {-1, 0, 0, -1, 0, 0}, {-1, 0, 0, -1, 0, 0}, {-1, 0, 0, -1, 0, 0},
    {-1, 0, 0, -1, 0, 0}, {-1, 0, 0, -1, 0, 0}, {-1, 0, 0, -1, 0, 0},
};

// Row 0 is flat through its zero amplitude; its wavelengths still have to be above zero. Unequal
// wavelengths give a direction: the rumble strip repeats every 60 along x but only every 1000
// along z.
const CORRUGATION_TYPE gStockCorrugationTypes[CORRUGATION_TYPE_COUNT] = {
    {0.0f, {100.0f, 100.0f}},   // 0 flat
    {1.5f, {40.0f, 40.0f}},     // 1 cobbles
    {2.5f, {60.0f, 1000.0f}},   // 2 rumble strip
    {3.0f, {200.0f, 150.0f}},   // 3 ruts
    {0.8f, {30.0f, 30.0f}},     // 4 tiles
    {1.2f, {20.0f, 80.0f}},     // 5 grating
    {2.0f, {120.0f, 120.0f}},   // 6 bumps
    {4.0f, {300.0f, 300.0f}},   // 7 waves
};

// The working tables hold zeros until the copy below has run, so static initialisers in other
// source files must not rely on their contents.
SURFACE_MATERIAL gSurfaceMaterials[SURFACE_MATERIAL_COUNT];
DUST_TYPE gDustTypes[DUST_TYPE_COUNT];
CORRUGATION_TYPE gCorrugationTypes[CORRUGATION_TYPE_COUNT];

// The flag exists only so that its initialiser runs the copies before main. Objects in one source
// file are initialised from top to bottom, so this must stay below all six tables.
static const bool kSurfaceTablesFilled = [] {
    std::copy(std::begin(gStockSurfaceMaterials), std::end(gStockSurfaceMaterials), gSurfaceMaterials);
    std::copy(std::begin(gStockDustTypes), std::end(gStockDustTypes), gDustTypes);
    std::copy(std::begin(gStockCorrugationTypes), std::end(gStockCorrugationTypes), gCorrugationTypes);
    return true;
}();
