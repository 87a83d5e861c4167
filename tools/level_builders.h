// The level writers shared between the level files of the generator: pages,
// world and collision files, information files, track instances, lights,
// level objects and arenas (defined in levels_content.cpp).
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "content_output.h"
#include "level/instance_file_format.h"
#include "level/light_file_format.h"
#include "level/object_file_format.h"
#include "level_geometry.h"

namespace content {

// The four circuit themes.
extern const LevelTheme kThemes[4];

// The level's texture page <level>a.bmp in the theme's colours.
Image MakeLevelPage(const LevelTheme& t, uint32_t seed);
// <dir>/<f>.w and <dir>/<f>.ncp with its collision grid of cells `gridCell`
// wide; a listed or own mirror floor is marked and written as <f>.rim.
void WriteWorldAndCollision(Output& out, const std::string& dir, const std::string& f, LevelGeometry& geo,
                            const MirrorFloor* ownMirror = nullptr, float gridCell = 1024.0f);
// Ground tiles under everything, drawn and not collided with.
void AddGround(LevelGeometry& geo, float x0, float z0, float x1, float z1, uint32_t colour, float y = 4.0f,
               const MirrorFloor* mirror = nullptr);
// The information file's text.
std::string InfText(const std::string& name, Vec3 start, float rotRevs, int grid, const LevelTheme& t,
                    int gameType, float farClip, Vec3 startRev, float rotRevsRev);
std::string LevelMusicLines(const std::string& f);
// The text with the line starting with `key` replaced by `line` (added at the end without one).
std::string WithInfLine(std::string text, const std::string& key, const std::string& line);
// The trackside models TYRES (with collision) and MARKER in the folder.
void WriteTracksideModels(Output& out, const std::string& dir);
FIN_RECORD Placement(const char* model, Vec3 pos, Vec3 side, Vec3 fwd, uint8_t priority);
LIGHT_FILE_RECORD Lamp(Vec3 p, float reach, float r, float g, float b, uint8_t extraFlags = 0);
void WriteLights(Output& out, const std::string& dir, const std::string& f, const std::vector<LIGHT_FILE_RECORD>& lights);
OBJECT_FILE_RECORD LevelObject(int32_t type, Vec3 p);
OBJECT_FILE_RECORD LevelObjectFacing(int32_t type, Vec3 p, Vec3 look, std::initializer_list<int32_t> params = {});
// <f>.fob: stars (type 50), pickups (type 30) and the other records.
void WriteLevelObjects(Output& out, const std::string& f, const std::vector<Vec3>& stars,
                       const std::vector<Vec3>& pickups, std::vector<OBJECT_FILE_RECORD> records = {});
std::vector<Vec3> ArenaPickupSpots(float radius);
// A crate of WriteArena: a box on the floor, `half` wide each way from `centre`
// (on the floor) and 0.8 of that high.
struct ArenaCrate {
    Vec3 centre;
    float half;
};
// The crates of an arena with this seed, as WriteArena builds them (0.35 to
// 0.6 of the radius out from the centre).
std::vector<ArenaCrate> ArenaCrates(float radius, uint32_t seed, int obstacles);
// A battle arena's pickup spots: the ring of ArenaPickupSpots near the walls
// and an inner ring of eight at kInnerPickupRing of the radius around the
// star, which the chases across the middle of the floor run through. A spot
// that would come within kPickupCrateGap of a crate or kPickupGridGap of a
// place of the sixteen-car start grid (where a car would take it before the
// round starts) moves along its ring, by whole degrees and nearest first,
// until it is clear.
constexpr float kInnerPickupRing = 0.3f;
constexpr float kPickupCrateGap = 200.0f;
constexpr float kPickupGridGap = 250.0f;
std::vector<Vec3> BattleArenaPickupSpots(float radius, uint32_t seed, int obstacles);
// A point of the fixture circuits' centreline (WriteFixtureCircuit), a
// fraction of a lap past the line.
Vec3 FixtureCircuitPoint(float lapFraction);
// A custom model <stem>.m and its collision polygons <stem>.ncp.
void WriteCustomModel(Output& out, const std::string& stem, const MeshBuilder& m);
void WriteCustomCollision(Output& out, const std::string& stem, const std::vector<COLL_POLY_RECORD>& polys);

// What a level adds to a plain arena: its own geometry (built after the
// floor, walls and crates, before the ground) and its own mirror floor.
struct ArenaExtras {
    std::function<void(LevelGeometry&)> addGeometry;
    const MirrorFloor* mirror = nullptr;
};
// A walled arena of `sides` panels around `centre`, with its information
// file, page and lights.
void WriteArena(Output& out, const std::string& f, const std::string& name, float radius, int sides, int gameType,
                const LevelTheme& theme, uint32_t seed, int obstacles, Vec3 centre = {},
                const ArenaExtras* extras = nullptr);

} // namespace content
