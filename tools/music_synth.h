// Looping music made in code, for the CD-track files and the music fixtures:
// a four-chord progression in a key and tempo of the piece's own, played by a
// pad, a bass, an arpeggio and a lead tune over a drum kit. Every note that
// rings past the end of the loop goes on at its start, so the piece loops
// without a seam. Stereo, 44,100 Hz, interleaved floats within about -0.9..0.9.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace content::music {

constexpr int kMusicRate = 44100;

struct Piece {
    uint32_t seed;      // the tune, the patterns and the sounds' colours
    int keyRoot;        // MIDI note of the key's root, about 40..52 (the bass octave)
    bool minor;
    double bpm;
    int bars;           // of four beats; the loop's length
    int style;          // 0 driving (four kicks a bar), 1 half-time, 2 broken beat, 3 ambient (no drums)
};

// The loop's length in frames: bars x 4 beats at bpm, rounded.
size_t PieceFrames(const Piece& piece);
std::vector<float> RenderPiece(const Piece& piece);

} // namespace content::music
