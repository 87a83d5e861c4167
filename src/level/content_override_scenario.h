// The content override scenarios: a level's own assets replacing the stock ones,
// and a level whose assets are missing.
#pragma once

struct RendererFacade;

// --test-custom-assets: a fixture level's override folders (under
// build/asset-scope-fixture) against textures, a model and sound 7, forward
// and reversed, three level changes in a row and the restore afterwards.
void TestAssetOverrides(RendererFacade& renderer);

// "MISSING_ASSETS_TEST" of menu scripts: the fallbacks for missing level assets.
void TestMissingAssets();
