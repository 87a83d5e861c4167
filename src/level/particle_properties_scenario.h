// --test-particles: the particle pool under saturation, then the level
// properties of the fixture levels against the particle and trail pools, each
// level loaded three times with the frontend world in between.
#pragma once

void TestParticleProperties();
