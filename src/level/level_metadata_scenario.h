// The level-metadata half of the "--test-car-reader" verification: the level
// information reader on the fixtures compat.inf, override.inf and
// reversed/override.inf. gLevelInfo, gLevelShadowBox and gSession are kept and
// put back afterwards. Prints the two PASS lines; throws "Level metadata
// compatibility failed" or "Reverse track compatibility failed".
#pragma once
#include <string>

// tests/fixtures/level-reader of the source tree this program was built from.
std::string DefaultLevelReaderFixtureDir();

void TestLevelMetadata(const std::string& fixtureDir = DefaultLevelReaderFixtureDir());
