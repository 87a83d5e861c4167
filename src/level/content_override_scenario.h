// The content override scenarios: a level's own assets replacing the stock ones,
// and a level whose assets are missing.
#pragma once

// "MISSING_ASSETS_TEST" of menu scripts: the fallbacks for missing level assets.
void TestMissingAssets();
