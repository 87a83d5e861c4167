// Editor themes for the editor tests: a small valid theme written with the
// theme writer (one quad unit, a start grid module and a three-group room),
// and the generated theme of the generated content, read once per process.
//
//   class MySuite : public kstest::GeneratedThemeTest {};   // gEditorAssets is the generated theme
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "editor/editor_assets.h"

namespace kstest {

ks_editor::EditorAssets SmallEditorTheme();

// edit/trackunit.qtu of GeneratedContent(), read on first use; null when
// there is no generated content.
const ks_editor::EditorAssets* GeneratedEditorTheme();

// A fixture whose tests run with a copy of the generated theme in
// gEditorAssets; the assets before the test are put back after it.
class GeneratedThemeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    ks_editor::EditorAssets saved_;
    bool installed_ = false;
};

} // namespace kstest
