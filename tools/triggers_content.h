// The trigger side of generated levels (<f>.tri, level/trigger_file_format.h):
// split-time gates and direction-sign gates on every circuit, the piano and
// its keyboard on the piano level, and the stunt arena's ball spawner gate and
// the put-back boxes outside its wall.
#pragma once
#include <string>
#include <vector>

#include "circuit_routes.h"
#include "content_output.h"
#include "level/object_file_format.h"
#include "level/trigger_file_format.h"
#include "mesh_builder.h"

namespace content {

// The circuit whose road runs over the piano's fixed rectangle (x 1040 to
// 3325, z -6525 to -6275), and the height its road is lifted to so that the
// keys lie flush with it, just under the key-top height -342.5.
constexpr const char* kPianoLevel = "track_07";
constexpr float kPianoRoadY = -340.0f;

// Split gates 0..2 at the quarter laps and a sign gate before each of the
// sharpest corners (at most four, in lap order), across the whole road
// (`halfSurface` to either side of the centreline).
std::vector<TRIGGER_FILE_RECORD> CircuitGates(const std::vector<Sample>& S, float halfSurface);
// levels/<f>/<f>.tri with the circuit's gates and `extra`, and the reversed
// folder's file with the gates of the road driven the other way and `extra`.
void WriteCircuitTriggers(Output& out, const std::string& f, const std::vector<Sample>& S, float halfSurface,
                          const std::vector<TRIGGER_FILE_RECORD>& extra);

// The keyboard's drawn keys (no collision) on a road at kPianoRoadY, and the
// kind-0 trigger over it.
void AddPianoKeys(MeshBuilder& m);
TRIGGER_FILE_RECORD PianoTrigger();

// The stunt arena's spawner (object type 42, id kBallSpawnerId) that throws a
// beach ball from above the first ramp's lip, the release gate on the ramp's
// top, and a put-back box behind each of the `sides` wall panels.
constexpr int32_t kBallSpawnerId = 1;
OBJECT_FILE_RECORD StuntBallSpawner(float radius);
TRIGGER_FILE_RECORD StuntReleaseGate(float radius);
std::vector<TRIGGER_FILE_RECORD> StuntPutBackBoxes(float radius, int sides);

} // namespace content
