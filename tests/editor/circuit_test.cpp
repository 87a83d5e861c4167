// Track names, pickups and the circuit trace, on a small theme made with the
// theme writer; the starter circuit on the generated theme.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "editor/circuit.h"
#include "editor/module_catalogue.h"
#include "editor/theme_file.h"
#include "editor/theme_fixture.h"
#include "generated_content.h"

using namespace ks_editor;

namespace {

// "" means the call was accepted. Only std::runtime_error is turned into text, so an error of
// another type escapes and fails the test.
template <class F>
std::string MessageOf(F f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// The same size serves each section, since the circuit rules are exercised through the ends and
// centres. The 125 does not reach the route unchanged: the ring test expects a height of 375.
RouteSection Section(VECTOR3 a, VECTOR3 b, VECTOR3 centre)
{
    RouteSection s;
    s.endA = a;
    s.endB = b;
    s.centre = centre;
    s.size = {600, 125, 1000};
    return s;
}

// Module ids of the circuit theme.
enum : int32_t { kGrid = 1, kStraight = 2, kCorner = 3, kTee = 4, kLollipop = 5, kCentreAtExit = 6 };

// The small theme's modules, each one cell: a start grid and a straight
// north to south, a corner north to east, a tee (north to south and north to
// east), a lollipop whose third section comes back to its second (its ends
// 0.2 apart join, 0.4 apart do not), and a straight whose centre lies on its
// north end.
EditorAssets CircuitTheme()
{
    EditorAssets a = kstest::SmallEditorTheme();
    TrackModule one;
    one.placements = {UnitPlacement{0, 0, 0, 0, 0}};
    auto module = [&](std::vector<RouteSection> sections) {
        TrackModule m = one;
        m.sections = std::move(sections);
        return m;
    };
    const RouteSection straight = Section({0, 0, -500}, {0, 0, 500}, {0, 0, 0});
    // A module's position in this list is its id, so the order has to follow the enum. Entry 0 is
    // an empty module, because a cell with module 0 holds nothing.
    a.modules = {
        TrackModule{},
        module({straight}),
        module({straight}),
        module({Section({0, 0, -500}, {500, 0, 0}, {250, 0, -250})}),
        module({straight, Section({0, 0, -500}, {500, 0, 0}, {250, 0, -250})}),
        module({Section({0, 0, -500}, {0, 0, 500}, {0, 0, 0}), Section({0.2f, 0, 500}, {500, 0, 1000}, {250, 0, 750}),
                Section({500, 0, 1000}, {0.4f, 0, 500}, {250, 0, 750})}),
        module({Section({0, 0, -500}, {0, 0, 500}, {0, 0, -500})}),
    };
    // Writing the theme and parsing it back sends the fixture through the real file format. The
    // theme and the room are two separate texts that fill the same object.
    EditorAssets b;
    ParseEditorTheme(WriteEditorTheme(a), b);
    ParseEditorRoom(WriteEditorRoom(a), b);
    return b;
}

// A ring of six round a start grid at (2, 3):
//   (2, 2) corner  (3, 2) corner
//   (2, 3) grid    (3, 3) straight
//   (2, 4) corner  (3, 4) corner
EditorTrack Ring()
{
    EditorTrack t;
    // The second value counts quarter turns, each taking north to west, west to south and so on.
    // The corner joins north and east at 0, so 1 gives west and north, 2 gives south and west, and
    // 3 gives east and south, which is what the top left cell of the ring needs.
    t.Cell(2, 2) = {kCorner, 3, 0};
    t.Cell(3, 2) = {kCorner, 2, 0};
    t.Cell(2, 3) = {kGrid, 0, 0};
    t.Cell(3, 3) = {kStraight, 0, 0};
    t.Cell(2, 4) = {kCorner, 0, 0};
    t.Cell(3, 4) = {kCorner, 1, 0};
    return t;
}

// The tracing and starter functions take no theme argument and work on the global gEditorAssets,
// so the small theme is swapped in for each test and the previous one put back.
class CircuitValidation : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = std::move(gEditorAssets);
        gEditorAssets = CircuitTheme();
    }
    void TearDown() override { gEditorAssets = std::move(saved_); }
    EditorAssets saved_;
};

} // namespace

TEST(CircuitNames, NamesAndPickups)
{
    // The length limit is inclusive: 24 characters pass and 25 fail. Spaces around a name are
    // accepted, but a name of spaces alone counts as empty and gets the length message. Quotes,
    // apostrophes, control characters and bytes above ASCII get the character message.
    const struct {
        std::string name;
        const char* message;
    } names[] = {
        {"First circuit", ""},
        {std::string(24, 'a'), ""},
        {"  spaced  ", ""},
        {"a-b_c.d,(e)!?", ""},
        {std::string(25, 'a'), "Use a track name of 1-24 characters."},
        {"", "Use a track name of 1-24 characters."},
        {"   ", "Use a track name of 1-24 characters."},
        {"say \"hi\"", "Use letters, numbers and simple punctuation in the name."},
        {"it's", "Use letters, numbers and simple punctuation in the name."},
        {"caf\xe9", "Use letters, numbers and simple punctuation in the name."},
        {"tab\there", "Use letters, numbers and simple punctuation in the name."},
        {"del\x7f", "Use letters, numbers and simple punctuation in the name."},
    };
    for (const auto& c : names) EXPECT_EQ(MessageOf([&] { ValidateTrackName(c.name); }), c.message) << c.name;

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Cells are 1000 units wide and centred on multiples of 1000, so 16 of them span -500 to 15 *
    // 1000 + 500 = 15500. Both limits are allowed, as are heights from -2200 to 0. NaN fails each
    // ordered comparison, so the check has to reject whatever is not inside the range, not just
    // what is outside it.
    const struct {
        VECTOR3 p;
        const char* message;
    } pickups[] = {
        {{15500, 0, 15500}, ""},       {{-500, -2200, -500}, ""},
        {{15500.5f, 0, 0}, "Invalid pickup position."}, {{0, 0.5f, 0}, "Invalid pickup position."},
        {{0, -2200.5f, 0}, "Invalid pickup position."}, {{0, 0, -500.5f}, "Invalid pickup position."},
        {{nan, 0, 0}, "Invalid pickup position."},
    };
    for (const auto& c : pickups) {
        EditorTrack t;
        // The tested pickup comes second, after a valid one, so a check that looked at the first
        // entry alone would miss it.
        t.pickups = {{1000, 0, 1000}, c.p};
        EXPECT_EQ(MessageOf([&] { ValidatePickups(t); }), c.message) << c.p.x << " " << c.p.y << " " << c.p.z;
    }
    EditorTrack full;
    // One over the limit, then exactly at it. The 192 left all share one position, so duplicates
    // are accepted.
    full.pickups.assign(193, VECTOR3{0, 0, 0});
    EXPECT_EQ(MessageOf([&] { ValidatePickups(full); }), "Maximum 192 pickups per track.");
    full.pickups.pop_back();
    EXPECT_EQ(MessageOf([&] { ValidatePickups(full); }), "");
}

TEST_F(CircuitValidation, ARingTracesFromTheStartGrid)
{
    const EditorRoute route = TraceCircuit(Ring());
    ASSERT_EQ(route.sections.size(), 6u);
    // The grid is in cell (2, 3), which puts its centre at 2 * 1000 and 3 * 1000. Its north end
    // lies 500 before that, at z 2500.
    EXPECT_EQ(route.startPosition.x, 2000.0f);
    EXPECT_EQ(route.startPosition.z, 3000.0f);
    EXPECT_EQ(route.sections[0].endA.z, 2500.0f);
    EXPECT_EQ(route.sections[0].size.y, 375.0f);
    // Driving south from the grid, the next section is the corner below it.
    EXPECT_EQ(route.sections[1].centre.x, 2250.0f);
    EXPECT_EQ(route.sections[1].centre.z, 3750.0f);
    // Each of the six sections gives two nodes, its entry and then its centre: for the grid these
    // are z 2500 and z 3000.
    EXPECT_EQ(route.nodes.size(), 12u);
    EXPECT_EQ(route.nodes[0].z, 2500.0f);
    EXPECT_EQ(route.nodes[1].z, 3000.0f);

}

TEST_F(CircuitValidation, OneFixturePerCircuitMessage)
{
    // Each row makes one change to a valid ring, and the first makes none, to show that the ring
    // itself passes. The messages also fix the order of the checks where a track breaks more than
    // one rule.
    const struct {
        const char* what;
        std::function<void(EditorTrack&)> change;
        const char* message;
    } cases[] = {
        {"the ring", [](EditorTrack&) {}, ""},
        {"two start grids", [](EditorTrack& t) { t.Cell(3, 3).module = kGrid; },
         "Place exactly one Start grid (module 1)."},
        {"no start grid", [](EditorTrack& t) { t.Cell(2, 3).module = kStraight; },
         "Place exactly one Start grid (module 1)."},
        {"three sections",
         [](EditorTrack& t) {
             // Three pieces in a straight line are open as well as too few. The expected message
             // shows that the section count is checked before the connections.
             t = EditorTrack();
             t.Cell(2, 3) = {kGrid, 0, 0};
             t.Cell(2, 4) = {kStraight, 0, 0};
             t.Cell(2, 5) = {kStraight, 0, 0};
         },
         "A race needs a closed circuit of at least four sections."},
        {"a T-junction", [](EditorTrack& t) { t.Cell(3, 3).module = kTee; },
         "Ambiguous connection: two sections use the same exit."},
        {"two loops",
         [](EditorTrack& t) {
             // Four corners that close on themselves: no end is left open, so the one thing wrong
             // is that the route from the start never reaches them.
             t.Cell(8, 8) = {kCorner, 3, 0};
             t.Cell(9, 8) = {kCorner, 2, 0};
             t.Cell(8, 9) = {kCorner, 0, 0};
             t.Cell(9, 9) = {kCorner, 1, 0};
         },
         "All driving sections must belong to the same circuit."},
        {"a loop back into itself",
         [](EditorTrack& t) {
             // The grid and the lollipop's three sections make four, which meets the minimum. The
             // third section ends at x 0.4, close enough to join the second at 0.2 but too far
             // from the first at 0, so the route runs back into the second section instead of
             // reporting an ambiguous exit.
             t = EditorTrack();
             t.Cell(2, 3) = {kGrid, 0, 0};
             t.Cell(2, 4) = {kLollipop, 0, 0};
         },
         "The route joins itself before reaching the start."},
        {"a step of 125", [](EditorTrack& t) { t.Cell(3, 3).elevation = 1; },
         "The circuit is open or adjacent sections have different heights."},
        {"a gap", [](EditorTrack& t) { t.Cell(3, 3).module = 0; },
         "The circuit is open or adjacent sections have different heights."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh ring for each case, since the changes edit the track in place.
        EditorTrack t = Ring();
        c.change(t);
        EXPECT_EQ(MessageOf([&] { TraceCircuit(t); }), c.message);
    }
}

TEST_F(CircuitValidation, NodesCloserThanTenUnitsAreDropped)
{
    // The straight at (3, 3) is driven north; its centre lies on its exit, so
    // the corner after it adds its entry no more.
    EditorTrack t = Ring();
    // The centre is at (3000, 2500), exactly where the corner in cell (3, 2) begins. That entry is
    // 0 units away and is dropped, leaving 12 - 1 = 11 nodes.
    t.Cell(3, 3).module = kCentreAtExit;
    const EditorRoute route = TraceCircuit(t);
    ASSERT_EQ(route.nodes.size(), 11u);
    // Neighbours are compared by squared distance on the ground, 10 * 10 = 100, with height left
    // out. The closing pair, last node to first, is not compared.
    for (size_t i = 1; i < route.nodes.size(); ++i) {
        const float dx = route.nodes[i].x - route.nodes[i - 1].x, dz = route.nodes[i].z - route.nodes[i - 1].z;
        EXPECT_GT(dx * dx + dz * dz, 100.0f) << i;
    }
}

TEST_F(CircuitValidation, StarterCircuitNeedsBasicModules)
{
    // Leaves ids 0 to 2 alone, so the higher ids the starter circuit places, such as 105 and 155,
    // do not exist.
    gEditorAssets.modules.resize(3);
    EXPECT_EQ(MessageOf([] { BuildStarterCircuit(); }), "Theme has no basic circuit modules.");
}

TEST(CircuitStarter, GeneratedThemeGivesTheFirstCircuit)
{
    const auto root = kstest::GeneratedContent();
    ASSERT_FALSE(root.empty());
    const EditorAssets saved = std::move(gEditorAssets);
    gEditorAssets = LoadEditorAssets(root / "edit/trackunit.qtu");
    const EditorTrack t = BuildStarterCircuit();
    EXPECT_EQ(t.name, "First circuit");
    EXPECT_EQ(t.width, 16);
    EXPECT_EQ(t.height, 16);
    int modules = 0;
    // Module 0 marks an empty cell, so this counts the placed modules. Each of the 16 contributes
    // one section to the route below.
    for (const EditorCell& c : t.cells) modules += c.module != 0;
    EXPECT_EQ(modules, 16);
    EXPECT_EQ(t.Cell(5, 7).module, kStartGridModule);
    EXPECT_EQ(t.Cell(5, 5).module, 105);
    EXPECT_EQ(t.Cell(6, 5).module, 155);
    const EditorRoute route = TraceCircuit(t);
    EXPECT_EQ(route.sections.size(), 16u);
    // The start grid's cell (5, 7) times the cell size of 1000.
    EXPECT_EQ(route.startPosition.x, 5000.0f);
    EXPECT_EQ(route.startPosition.y, 0.0f);
    EXPECT_EQ(route.startPosition.z, 7000.0f);
    gEditorAssets = saved;
}
