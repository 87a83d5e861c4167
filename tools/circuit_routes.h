// The route side of a generated circuit: where the finish line and the two
// starting grids go, and the AI zone, AI node, position node and camera node
// files for the circuit driven both ways (the reversed ones in the level's
// reversed/ folder).
//
// A circuit is a closed centreline sampled about every 300 units. Sample 0 lies
// on the finish line; the road runs from sample i to sample i + 1, its tarmac
// `halfRoad` and its walls `halfSurface` to either side of the centreline.
#pragma once
#include <string>
#include <vector>

#include "content_output.h"
#include "mesh_builder.h"

namespace content {

struct Sample {
    Vec3 c;         // centreline point
    Vec3 t;         // unit direction of travel
    Vec3 s;         // unit to the right of it, seen from above (+y down)
    float dist;     // along the centreline polyline from sample 0
};

// Resamples a closed dense loop by arc length, about every 300 units, starting
// where the road before and after the finish line is straightest so that both
// starting grids stand on it.
std::vector<Sample> ResampleCircuit(const std::vector<Vec3>& loop);
// The length of the sampled centreline polyline, all the way round.
float CircuitLapLength(const std::vector<Sample>& S);
// The same road driven the other way: sample 0 stays on the finish line,
// directions and sides turn round, distances count from the line again.
std::vector<Sample> ReverseCircuit(const std::vector<Sample>& S);

// The grid layout every circuit uses: three columns 256 apart to the right of
// the start position, rows 300 apart behind it.
constexpr int kCircuitGridType = 4;
constexpr int kGridSlots = 16;
// Where a car of grid slot 0..15 stands for a start position and heading (in
// turns), as the race places it for grid type 4.
Vec3 GridSlotPosition(Vec3 start, float headingTurns, int slot);

struct StartGrid {
    Vec3 pos;
    float heading;  // turns, 0..1
    float depth;    // how far behind the line the last slot stands
};
// A grid behind the line of the samples' direction, aimed along the road and
// centred on it.
StartGrid PlaceStartGrid(const std::vector<Sample>& S);

// Racing line ratios (0 edge A, 1 edge B) of the forward samples: toward the
// inside of each bend, smoothed.
std::vector<float> RacingLine(const std::vector<Sample>& S);

// The trackside camera nodes of the samples' direction (<dir>/<f>.cam): a
// station every 8 samples above and beyond the wall on the outside of the
// bend, a kind-1 node that the camera cuts to and turns from to follow the
// car, with a linked pair of nodes along the road beside it (the tracking
// segment of a camera-node trigger, ids 1000 + the station).
void WriteCircuitCameraNodes(Output& out, const std::string& dir, const std::string& f, const std::vector<Sample>& S,
                             float halfSurface);

// Writes <dir>/<f>.taz, .fan, .pan and .cam for the samples' direction; `line`
// holds the racing line ratio of every sample, `grid` the start grid of this
// direction.
void WriteRouteFiles(Output& out, const std::string& dir, const std::string& f, const std::vector<Sample>& S,
                     const std::vector<float>& line, float halfRoad, float halfSurface, const StartGrid& grid);

// Both directions: the forward files in levels/<f>, the reversed ones in
// levels/<f>/reversed. Returns the two grids for the level information file.
void WriteCircuitRoutes(Output& out, const std::string& f, const std::vector<Sample>& S, float halfRoad,
                        float halfSurface, StartGrid* forward, StartGrid* reversed);

} // namespace content
