// The skid-mark geometry of a recording: every distinct skid-mark quad is
// kept once, in a table that the save writes as one block after the chunk
// area; a frame carries only a reference per visible mark (the record's index
// and its four corner intensities). While recording, the writer thread alone
// fills the table; the main thread reads it only when the writer is idle.
#pragma once
#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

#include "replay/file/replay_header.h"
#include "replay/file/replay_state.h"

constexpr uint32_t REPLAY_GEOMETRY_LIMIT = 1000000;
constexpr uint32_t REPLAY_GEOMETRY_SCALE = 64;
constexpr uint32_t REPLAY_GEOMETRY_BLOCK_HEADER_SIZE = 20;

// One distinct quad, 72 bytes. In the file corners 1..3 are relative to
// corner 0 and the centre is 0; read back, the centre is the midpoint of
// corners 0 and 2.
struct ReplayGeometryRecord {
    float corners[4][3];   // scale 64
    float centre[3];       // scale 64
    uint32_t zero;
    uint32_t w, x;         // the skid mark's values
};
static_assert(sizeof(ReplayGeometryRecord) == 72);

// Empties the recording's table (a recording starts with none).
void ClearReplayGeometry();
// The records of the recording's table, in table order.
const std::vector<ReplayGeometryRecord>& GetReplayGeometry();

// For each skid mark of the state in order: finds its record in the table
// (adding it when new) and appends its reference to the state's skid
// references. Throws "Replay geometry limit exceeded" when a new record would
// make more than 1,000,000.
void RegisterReplayGeometry(ReplayState& state);

// Encode: corners 1..3 made relative to corner 0, centre and zero word
// cleared, the 15 values quantised; decode: the reverse, centre rebuilt.
void QuantizeReplayGeometry(ReplayGeometryRecord& record, bool encode);

// Writes the geometry block of the table: stored size, encoded size, raw
// size, hash of the raw bytes, hash of the stored bytes, then the stored
// bytes (the records quantised, differenced word by word against the one
// before, delta-encoded, compressed when that gains).
void WriteReplayGeometryBlock(std::ostream& stream);

// The records of the geometry block of an expanded replay stream, at the
// header's chunk-area end, holding its geometry count; the stream's position
// is kept. Throws std::runtime_error:
//   "Invalid replay geometry index"       count above 1,000,000 or the block outside the stream
//   "Invalid replay geometry size"        sizes inconsistent, or not ending at the stream's end
//   "Damaged replay geometry payload"     stored bytes unreadable or their hash wrong
//   "Damaged replay geometry compression" compressed bytes that do not expand to the encoded size
//   "Damaged replay geometry"             decoded bytes with a wrong hash
//   "Invalid replay geometry position"    a corner not finite
//   and the delta decoder's own messages.
std::vector<ReplayGeometryRecord> ReadReplayGeometryBlock(std::istream& stream, const ReplayHeader& header);

// The state's skid marks from its references and the replay's geometry.
// Throws "Invalid replay geometry reference" for an index beyond it.
void RebuildReplaySkidMarks(ReplayState& state, const std::vector<ReplayGeometryRecord>& geometry);
