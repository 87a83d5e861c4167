// --test-track-limits: a level at the edges of what the loaders hold. Fixture
// worlds are written into build/track-limit-fixture: one triangle whose texture
// is animation 31 of 32 (two frames each: page 26, then page 63, 0.1 s a
// frame), and a malformed copy whose animation count is -1. The check loads,
// animates and frees the world three times, refuses the malformed one and
// loads the good one again; fills texture pages 26 and 63 of a render world
// by their file suffixes; reads 1024 instance models; and fills the
// visibility-box, force-field, trail and pickup pools to their limits.
// Prints the PASS line or throws the failure text.
#pragma once
#include <cstdint>
#include <string>

void TestExtendedTrackLimits();

// Writes a fixture world of one triangle (texture number `texture`, animated)
// and one big cube to `path`, with `animations` texture animations of
// `framesPerAnimation` frames (pages 26 and 63 in turn, 0.1 s each). A negative
// count is written as it is, with no animation records. Throws "Cannot open
// fixture" or "Cannot write fixture".
void WriteTrackLimitFixture(int32_t animations, const std::string& path, int32_t texture,
                            int32_t framesPerAnimation);
