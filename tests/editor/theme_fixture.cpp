/*
 * Supplies the editor tests with two themes, one built by hand and small enough to follow index by
 * index, the other loaded from the generated content. The loaded theme stays in memory for the
 * whole process and is never handed out for writing. Each fixture test works on a copy of it in
 * gEditorAssets, while the assets found there before are held by the fixture and moved back
 * afterwards.
 */
#include "editor/theme_fixture.h"

#include <memory>

#include "generated_content.h"

namespace kstest {

using namespace ks_editor;

namespace {

// A level quad at height 0 whose corners run round the rectangle from (x0, z0). The texture's u
// follows x and its v follows z, so corner 2 at (x1, z1) gets (1, 1).
Face FlatFace(float x0, float z0, float x1, float z1, int32_t page)
{
    Face f;
    f.count = 4;
    f.positions[0] = {x0, 0, z0};
    f.positions[1] = {x1, 0, z0};
    f.positions[2] = {x1, 0, z1};
    f.positions[3] = {x0, 0, z1};
    for (int i = 0; i < 4; ++i) {
        f.colours[i] = 0xffffffff;
        f.uvs[i][0] = i == 1 || i == 2 ? 1.0f : 0.0f;
        f.uvs[i][1] = i >= 2 ? 1.0f : 0.0f;
    }
    f.texturePage = page;
    return f;
}

} // namespace

EditorAssets SmallEditorTheme()
{
    EditorAssets a;
    a.vertices = {{-300, 0, -500}, {300, 0, -500}, {300, 0, 500}, {-300, 0, 500}};
    a.polygons = {{0, 1, 2, 3}};
    a.colourLists = {{0xffc0c0c0, 0xffc0c0c0, 0xffc0c0c0, 0xffc0c0c0}};
    // The lists refer to each other by index. Mesh 0 is empty, meshes 1 and 2 both use polygon 0,
    // and that uses vertices 0 to 3, so a change of order in one list must be followed in the
    // others.
    a.meshes = {{}, {0}, {0}};
    a.meshSets = {{0, 1, 2}};
    a.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    a.polygonUvs = {{0, 1, 2, 3}};
    TrackUnit unit;
    unit.meshSet = 0;
    unit.skins = {UnitSkin{1, 0, 0}};
    unit.polygonMaterials = {0, 0};
    unit.colourIndices = {0};
    a.units = {unit};
    TrackModule empty, grid;
    grid.placements = {UnitPlacement{0, 0, 0, 0, 0}};
    RouteSection s;
    // The box is given by centre and size: 125 high around -62.5 it reaches from -125 to 0, and
    // its 600 by 1000 base matches the quad above.
    s.centre = {0, -62.5f, 0};
    s.size = {600, 125, 1000};
    s.endA = {0, 0, -500};
    s.endB = {0, 0, 500};
    grid.sections = {s};
    grid.firstRecords = {ModuleRecord28{1, 2, 3}};
    // The order matters: module 0 is the empty one and the start grid is module 1.
    a.modules = {empty, grid};
    a.cellFaces = {FlatFace(-500, -500, 500, 500, 6)};
    a.sceneryGroups = {{FlatFace(-2000, -2000, 17000, -500, 6)}};
    a.roomCollisionFaces = {FlatFace(-2000, -2000, 17000, 17000, -1)};
    a.fogFar = 20000;
    a.fogNear = 9000;
    a.fogColour = 0x00102030;
    return a;
}

const EditorAssets* GeneratedEditorTheme()
{
    // The static is initialised once, and a null result is kept as well. If loading throws, it
    // stays uninitialised and the next call tries again.
    static const std::unique_ptr<EditorAssets> theme = [] {
        const auto& root = GeneratedContent();
        return root.empty() ? nullptr : std::make_unique<EditorAssets>(LoadEditorAssets(root / "edit/trackunit.qtu"));
    }();
    return theme.get();
}

void GeneratedThemeTest::SetUp()
{
    const EditorAssets* theme = GeneratedEditorTheme();
    // Has to come before the move: if it fails, gEditorAssets is untouched and installed_ is still
    // false.
    ASSERT_NE(theme, nullptr) << "the content generator did not run";
    saved_ = std::move(gEditorAssets);
    gEditorAssets = *theme;
    installed_ = true;
}

void GeneratedThemeTest::TearDown()
{
    // TearDown also runs after a failed SetUp. Without the flag it would then overwrite the
    // current assets with an empty saved_.
    if (installed_) gEditorAssets = std::move(saved_);
    installed_ = false;
}

} // namespace kstest
