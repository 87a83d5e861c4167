/*
 * Checks the readers of collision and hull files, the lookup of grid cells from a position, and
 * the placing and moving of collision shapes. Most tests build records in memory, write them to
 * bytes and read them back through a memory file, so that wrong bytes can be made as easily as
 * good ones. A level load fills the world polygons first and the grid second from one file
 * position, and the grid load then adds the instance polygons already in gInstanceCollPolys to the
 * cells near them. These globals outlive a test, so the fixture empties them before and after, and
 * a test that loads twice must empty them in between.
 */
#include "physics/collision_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "level/level_info.h"
#include "level/track_instances.h"
#include "physics/collision_polys.h"
#include "physics/hull_set.h"
#include "platform/file_access.h"
#include "level/level_test_support.h"
#include "generated_content.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// NaN makes every ordered comparison false, so a range check written as "refuse if below or above"
// would let it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A horizontal square polygon over x0..x1, z0..z1 at height y (+Y down: the
// face looks up the world).
COLL_POLY_RECORD Square(float x0, float x1, float z0, float z1, float y, int32_t material = 0)
{
    // The corners run around the square, and their order decides which way the face looks;
    // reversing it would turn the floor over.
    const float pts[4][3] = {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}};
    return MakeCollPoly(pts, 4, material, 0);
}

// A wall facing -x at x over the heights y0..y1.
COLL_POLY_RECORD Wall(float x, float y0, float y1, float z0, float z1)
{
    // Top and bottom swap places between the corners because +Y is down: y0 is the smaller number
    // and so the upper edge.
    const float pts[4][3] = {{x, y0, z0}, {x, y1, z0}, {x, y1, z1}, {x, y0, z1}};
    return MakeCollPoly(pts, 4, 0, 0);
}

// An open memory file over a copy of the bytes.
class MemFile {
public:
    // The bytes are copied into the object because fmemopen reads the caller's buffer in place,
    // and that buffer has to live as long as the stream does.
    explicit MemFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes))
    {
        // An empty vector may have no buffer, and fmemopen may refuse a size of 0, so an empty
        // temporary file stands in for a file of no bytes.
        if (bytes_.empty()) file_ = std::tmpfile();
        else file_ = fmemopen(bytes_.data(), bytes_.size(), "rb");
    }
    ~MemFile()
    {
        // The stream is closed in the destructor body, before the members go, so bytes_ still
        // exists at that point.
        if (file_) std::fclose(file_);
    }
    // Lets a MemFile be passed straight to the readers. Successive readers share one stream, so
    // the second starts where the first stopped; the MemFile keeps ownership and callers must not
    // close it.
    operator FILE*() const { return file_; }

private:
    std::vector<uint8_t> bytes_;
    FILE* file_ = nullptr;
};

class CollisionGeometry : public ::testing::Test {
protected:
    // Cleared before as well as after, so that a test does not depend on what tests outside this
    // fixture left in the globals.
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear()
    {
        FreeCollisionGrid();
        FreeWorldPolys();
        // Without this the instance polygons of one test would join the grid cells of the next and
        // change their entry counts.
        gInstanceCollPolys.clear();
    }
    // Reads a level .ncp: the polygons into gWorldPolys, then the grid.
    static int LoadLevel(const std::vector<uint8_t>& bytes)
    {
        // Both reads need the same stream, as the grid section begins where the polygons end. The
        // polygon globals are set in between because LoadCollisionGrid gets nothing but the file
        // and still numbers its entries against them. An earlier load is not freed here, so call
        // Clear first when loading again.
        MemFile f(bytes);
        int count = 0;
        gWorldPolys = LoadCollisionPolys(f, &count);
        gWorldPolyCount = count;
        return LoadCollisionGrid(f);
    }
    // A null grid leaves the grid section out, which is not the same as a stored grid of 0 x 0
    // cells.
    static std::vector<uint8_t> LevelBytes(const std::vector<COLL_POLY_RECORD>& polys, const COLL_GRID_DATA* grid)
    {
        ks::ByteWriter w;
        WriteCollisionFile(w, polys, grid);
        return w.bytes;
    }
    // Copies a cell's entries with their overlap bits still set; mask them with CELL_ENTRY_INDEX
    // where just the polygon number is wanted.
    static std::vector<uint32_t> Entries(int32_t cell)
    {
        const COLL_GRID_CELL& c = gCollisionGrid.cells[cell];
        return std::vector<uint32_t>(c.entries, c.entries + c.count);
    }
    // A 3 x 3 grid of 100-unit cells from (0, 0) with no polygons.
    static void EmptyGrid(int32_t nx = 3, int32_t nz = 3)
    {
        COLL_GRID_DATA g;
        // The header keeps its cell counts as floats, hence the casts. The cells vector must have
        // nx * nz lists, here empty ones, to agree with it.
        g.header = {0, 0, float(nx), float(nz), 100};
        g.cells.resize(size_t(nx) * nz);
        ASSERT_EQ(LoadLevel(LevelBytes({}, &g)), 1);
    }
};

TEST_F(CollisionGeometry, FilesReadBackFieldForField)
{
    // Two floors and a wall with different materials and heights, so that a field read from the
    // wrong place shows up.
    const std::vector<COLL_POLY_RECORD> polys = {Square(0, 100, 0, 100, 0, 3), Wall(50, -40, 0, 0, 100),
                                                 Square(100, 200, 0, 100, -10, 26)};
    COLL_GRID_DATA grid = BuildCollisionGrid(polys, 100, 10);
    // More than one cell proves that a real grid is being tested and not the one-cell fallback.
    ASSERT_GT(grid.cells.size(), 1u);
    ASSERT_EQ(LoadLevel(LevelBytes(polys, &grid)), 1);
    ASSERT_EQ(gWorldPolyCount, 3);
    for (size_t i = 0; i < polys.size(); ++i) {
        const COLL_POLY_RECORD& a = polys[i];
        const COLL_POLY_RECORD& b = gWorldPolys[i];
        EXPECT_EQ(b.flags, a.flags);
        EXPECT_EQ(b.material, a.material);
        // Compared by bytes: the planes and edges must come through without any rounding.
        EXPECT_EQ(std::memcmp(&b.plane, &a.plane, sizeof a.plane), 0);
        EXPECT_EQ(std::memcmp(b.edge, a.edge, sizeof a.edge), 0);
        // Loading widens the box by 2 units on each side, while the planes stay exact. The floor
        // at y = -10 has a stored height range of -10..-10 and a loaded one of -12..-8.
        EXPECT_EQ(b.box.xmin, a.box.xmin - 2);
        EXPECT_EQ(b.box.xmax, a.box.xmax + 2);
        EXPECT_EQ(b.box.ymin, a.box.ymin - 2);
        EXPECT_EQ(b.box.ymax, a.box.ymax + 2);
        EXPECT_EQ(b.box.zmin, a.box.zmin - 2);
        EXPECT_EQ(b.box.zmax, a.box.zmax + 2);
    }
    EXPECT_EQ(std::memcmp(&gCollisionGrid.header, &grid.header, sizeof grid.header), 0);
    ASSERT_EQ(gCollisionGrid.cellCount, int32_t(grid.cells.size()));
    EXPECT_EQ(gCollisionGrid.cellsX * gCollisionGrid.cellsZ, gCollisionGrid.cellCount);
    for (int32_t i = 0; i < gCollisionGrid.cellCount; ++i) {
        std::vector<uint32_t> got;
        // The loader adds overlap bits and reorders a cell by height, so the bits are masked off
        // and both lists sorted before they are compared.
        for (uint32_t e : Entries(i)) got.push_back(e & CELL_ENTRY_INDEX);
        std::vector<uint32_t> want(grid.cells[i].begin(), grid.cells[i].end());
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << "cell " << i;
        // No instance polygons are set in this test, so worldCount has to equal the length of the
        // file's own list.
        EXPECT_EQ(gCollisionGrid.cells[i].worldCount, int32_t(want.size()));
    }

    // Three vertices, two edges and four planes: unequal counts, so a reader that skips the wrong
    // number of bytes before the planes gets wrong plane values.
    const HULL_DATA box{{-1, -1, -1, 1, -1, -1, 1, 1, -1}, {0, 1, 1, 2},
                        {{{1, 0, 0}, -10}, {{-1, 0, 0}, -10}, {{0, 1, 0}, -5}, {{0, -1, 0}, -5}}};
    // A hull with no vertices or edges and a single plane must still be stepped through correctly,
    // since the spheres follow it.
    const HULL_DATA tiny{{}, {}, {{{0, 0, 1}, -3}}};
    const std::vector<HULL_SPHERE> spheres = {{1, 2, 3, 4}, {-5, 6, -7, 8}};
    ks::ByteWriter w;
    WriteHullFile(w, {box, tiny}, spheres);
    MemFile f(w.bytes);
    // Starting at -1 shows that the readers really write the counts.
    int16_t hullCount = -1, sphereCount = -1;
    // The hulls must be read before the spheres, which follow them in the same stream.
    CONVEX_HULL* hulls = ReadHulls(f, &hullCount);
    HULL_SPHERE* read = ReadSpheres(f, &sphereCount);
    ASSERT_EQ(hullCount, 2);
    ASSERT_EQ(sphereCount, 2);
    const HULL_DATA* source[] = {&box, &tiny};
    for (int h = 0; h < 2; ++h) {
        ASSERT_EQ(hulls[h].planeCount, int16_t(source[h]->planes.size()));
        for (int i = 0; i < hulls[h].planeCount; ++i) {
            const COLL_PLANE_RECORD& p = source[h]->planes[i];
            const PLANE& q = hulls[h].planes[i];
            EXPECT_EQ(q.nx, p.n[0]);
            EXPECT_EQ(q.ny, p.n[1]);
            EXPECT_EQ(q.nz, p.n[2]);
            EXPECT_EQ(q.d, p.d);
        }
    }
    EXPECT_EQ(hulls[0].box.xmin, -1.0f) << "the file's box until HullSetBounds";
    EXPECT_EQ(std::memcmp(read, spheres.data(), 2 * sizeof(HULL_SPHERE)), 0);
    HULL_SET shape{};
    shape.modelHulls = hulls;
    shape.hullCount = hullCount;
    shape.modelSpheres = read;
    shape.sphereCount = sphereCount;
    // The box is the union of the spheres: in x they cover 1 - 4 = -3 to 5 and -5 - 8 = -13 to 3,
    // which gives -13..5; in z they cover -1..7 and -15..1, which gives -15..7.
    HullSetBounds(&shape);
    EXPECT_EQ(shape.modelBox.xmin, -13.0f);
    EXPECT_EQ(shape.modelBox.xmax, 5.0f);
    EXPECT_EQ(shape.modelBox.ymin, -2.0f);
    EXPECT_EQ(shape.modelBox.ymax, 14.0f);
    EXPECT_EQ(shape.modelBox.zmin, -15.0f);
    EXPECT_EQ(shape.modelBox.zmax, 7.0f);
    // An empty box has its minimum far above its maximum, so the first real point put into it
    // replaces both.
    EXPECT_EQ(hulls[0].box.xmin, 1e6f) << "hull boxes are reset to empty";
    // Hulls go back through FreeHulls, which needs their count; the spheres are one plain block
    // for std::free.
    FreeHulls(hulls, hullCount);
    std::free(read);
}

TEST_F(CollisionGeometry, GridCellIndex)
{
    EmptyGrid();
    struct Case { float x, z; int32_t cell; };
    // The index is column + 3 * row: (150, 250) is column 1, row 2, so 1 + 3 * 2 = 7. At x = -50
    // the quotient -0.5 truncates towards zero and gives column 0, while 300 / 100 = 3 is past the
    // last column. Turning NaN, infinity or 1e30 into an int is undefined in C++, so those cases
    // need an answer of -1 without relying on such a conversion.
    const Case cases[] = {
        {50, 50, 0},     {-50, 50, 0},     // half a cell before the origin truncates to column 0
        {-100, 50, -1},  {50, -100, -1},   // a full cell before it is outside
        {150, 250, 7},   {299.9f, 0, 2},   {300, 0, -1},  {0, 300, -1},
        {kNaN, 50, -1},  {50, kInf, -1},   {-kInf, 50, -1}, {1e30f, 50, -1}, {50, -1e30f, -1},
    };
    for (const Case& c : cases) {
        const VECTOR3 p{c.x, 0, c.z};
        EXPECT_EQ(GridCellIndex(&p), c.cell) << c.x << ", " << c.z;
        COLL_GRID_CELL* near[4];
        // GetNearbyCells must return the same index as GridCellIndex, also for positions outside
        // the grid.
        EXPECT_EQ(GetNearbyCells(&p, near), c.cell) << c.x << ", " << c.z;
    }
}

TEST_F(CollisionGeometry, NearbyCells)
{
    EmptyGrid();
    struct Case {
        float x, z;
        std::vector<int> cells;   // as column + 3 * row
    };
    // The half of the cell a point lies in picks the neighbour on that side, and the lower column
    // and row come first whichever cell holds the point. (140, 140) lies in the lower halves of
    // cell 4, so columns 0 and 1 and rows 0 and 1 give 0, 3, 1, 4. (275, 125) would also want
    // column 3, which does not exist, so just 2 and 5 are left.
    const Case cases[] = {
        {25, 25, {0}},                                // lower-left quarter of the corner cell
        {75, 75, {0, 3, 1, 4}},                       // upper-right quarter: (0,0), (0,1), (1,0), (1,1)
        {50, 75, {0, 3, 1, 4}},                       // exactly the middle in x: the lower-half test is strict
        {49.9f, 75, {0, 3}},
        {150, 150, {4, 7, 5, 8}},
        {140, 140, {0, 3, 1, 4}},
        {275, 275, {8}},                              // upper corner: nothing beyond the grid
        {275, 125, {2, 5}},                           // right column, lower half of row 1
    };
    for (const Case& c : cases) {
        const VECTOR3 p{c.x, 0, c.z};
        COLL_GRID_CELL* near[4];
        GetNearbyCells(&p, near);
        std::vector<int> got;
        // The position in the cells array is recovered by pointer subtraction; unused slots are
        // null.
        for (COLL_GRID_CELL* cell : near)
            if (cell) got.push_back(int(cell - gCollisionGrid.cells));
        EXPECT_EQ(got, c.cells) << c.x << ", " << c.z;
        // Found cells must be packed at the front. A null ahead of a found cell would leave a
        // later slot filled and fail here.
        for (size_t k = got.size(); k < 4; ++k) EXPECT_EQ(near[k], nullptr);
    }
}

TEST_F(CollisionGeometry, ZeroByZeroGridIsOneCellOfEveryWorldPolygon)
{
    // The polygons lie thousands of units apart, so it takes a cell without real bounds to hold
    // both.
    const std::vector<COLL_POLY_RECORD> polys = {Square(0, 10, 0, 10, 0), Square(5000, 5010, -900, -800, 0)};
    // Without a grid section: one cell, and the reader says no grid was read.
    EXPECT_EQ(LoadLevel(LevelBytes(polys, nullptr)), 0);
    ASSERT_EQ(gCollisionGrid.cellCount, 1);
    EXPECT_EQ(gCollisionGrid.header.cellSize, 1000000.0f);
    EXPECT_EQ(Entries(0), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(gWorldPolyCount, 2) << "the fallback keeps the polygons";
    // A position of 1e9 is far beyond the cell size of 1e6, yet the answer is 0: a one-cell
    // fallback grid has no outside.
    const VECTOR3 far{-1e9f, 0, 1e9f};
    EXPECT_EQ(GridCellIndex(&far), 0);
    COLL_GRID_CELL* near[4];
    EXPECT_EQ(GetNearbyCells(&far, near), 0);
    EXPECT_EQ(near[0], &gCollisionGrid.cells[0]);
    EXPECT_EQ(near[1], nullptr);

    // A stored 0 x 0 grid reads as the same one cell.
    COLL_GRID_DATA g;
    // Here the section exists and is read, so the result is 1 instead of 0, and the stored cell
    // size of 500 must not limit the cell.
    g.header = {0, 0, 0, 0, 500};
    // Frees the first load, whose pointers the next LoadLevel would overwrite.
    Clear();
    EXPECT_EQ(LoadLevel(LevelBytes(polys, &g)), 1);
    ASSERT_EQ(gCollisionGrid.cellCount, 1);
    EXPECT_EQ(Entries(0), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(GridCellIndex(&far), 0);
}

TEST_F(CollisionGeometry, CellEntriesSortedByHeightWithOverlapBits)
{
    // Heights (ymin..ymax after the 2-unit margin): A -12..-8, B -2..2, C -52..2, D -32..-28.
    const std::vector<COLL_POLY_RECORD> polys = {Square(0, 50, 0, 50, -10), Square(0, 50, 0, 50, 0),
                                                 Wall(20, -50, 0, 0, 50), Square(0, 50, 0, 50, -30)};
    COLL_GRID_DATA g;
    g.header = {0, 0, 1, 1, 100};
    g.cells = {{0, 1, 2, 3}};
    ASSERT_EQ(LoadLevel(LevelBytes(polys, &g)), 1);
    // Sorted: C (-52), D (-32), A (-12), B (-2). C reaches every later one; the
    // others stop before the next.
    const uint32_t L = CELL_ENTRY_OVERLAPS_LATER, E = CELL_ENTRY_OVERLAPS_EARLIER;
    // C ends at 2, past the starts of D, A and B at -32, -12 and -2, so C gets L and the others
    // get E. D ends at -28, short of -12, and A at -8, short of -2, so neither gets L.
    EXPECT_EQ(Entries(0), (std::vector<uint32_t>{2 | L, 3 | E, 0 | E, 1 | E}));

    // Equal heights keep their order and overlap each other.
    const std::vector<COLL_POLY_RECORD> flat = {Square(0, 50, 0, 50, 0), Square(50, 99, 0, 50, 0)};
    // Listed as 1, 0 on purpose: a sort that broke ties by polygon number would return 0 first.
    g.cells = {{1, 0}};
    Clear();
    ASSERT_EQ(LoadLevel(LevelBytes(flat, &g)), 1);
    EXPECT_EQ(Entries(0), (std::vector<uint32_t>{1 | L, 0 | E}));
}

// What a sorted cell must hold, from the definition: the entries in a stable
// order of their polygon's ymin (a ymin that is not a number last), an entry
// marked when its ymax passes the ymin of any entry after it, and when any
// entry before it passes its own ymin.
std::vector<uint32_t> SortedByDefinition(const std::vector<uint32_t>& entries)
{
    // Sorted with a stable sort so that equal heights keep the order they were given in.
    std::vector<uint32_t> e = entries;
    std::stable_sort(e.begin(), e.end(), [](uint32_t a, uint32_t b) {
        // A plain "less than" is not a valid ordering once NaN is present. Here a NaN comes after
        // every number and two NaNs count as equal, which keeps the ordering strict.
        const float ya = CellEntryPoly(a)->box.ymin, yb = CellEntryPoly(b)->box.ymin;
        return !std::isnan(ya) && (std::isnan(yb) || ya < yb);
    });
    // The bits are set in a copy, so that the pairs are still compared through the unmarked
    // entries.
    std::vector<uint32_t> out = e;
    // Every pair is tried, which is slow but follows the definition directly. The comparison is
    // strict, so heights that merely touch do not overlap, and a NaN on either side marks nothing.
    for (size_t i = 0; i < e.size(); ++i)
        for (size_t j = i + 1; j < e.size(); ++j)
            if (CellEntryPoly(e[i])->box.ymax > CellEntryPoly(e[j])->box.ymin) {
                out[i] |= CELL_ENTRY_OVERLAPS_LATER;
                out[j] |= CELL_ENTRY_OVERLAPS_EARLIER;
            }
    return out;
}

TEST_F(CollisionGeometry, SortedCellsMatchTheirDefinition)
{
    // Floors, steps and walls at a few repeated heights (ties keep their
    // order), instance polygons with them, and boxes that are not numbers.
    uint32_t seed = 7;
    // A generator with a fixed seed gives the same cell on every run. The result is in 0..n-1 and
    // comes from the high bits, because the low bits of such a generator repeat after short
    // periods. The unsigned product wraps by definition.
    auto next = [&seed](uint32_t n) {
        seed = seed * 214013u + 2531011u;
        return (seed >> 16) % n;
    };
    std::vector<COLL_POLY_RECORD> polys;
    for (int i = 0; i < 300; ++i) {
        // Twelve possible heights, 0 down to -110, for 300 polygons: many ties are certain.
        const float y = -float(next(12)) * 10.0f;
        polys.push_back(next(3) == 0 ? Wall(float(i), y - float(next(60)), y, 0, 50) : Square(0, 50, 0, 50, y));
    }
    // Three kinds of broken box: polygon 5 sorts last, polygon 9 has a place in the order but
    // cannot reach a later entry, and polygon 11 does both. The widening by 2 at load leaves a NaN
    // a NaN.
    polys[5].box.ymin = kNaN;
    polys[9].box.ymax = kNaN;
    polys[11].box.ymin = polys[11].box.ymax = kNaN;
    // Set before LoadLevel, which is when instance polygons are put into the cells.
    for (int i = 0; i < 40; ++i) gInstanceCollPolys.push_back(Square(0, 20, 0, 20, -float(next(12)) * 10.0f));
    COLL_GRID_DATA g;
    g.header = {0, 0, 1, 1, 100};
    g.cells.resize(1);
    // 296 random entries and the 4 below make 300, which is as many as there are world polygons;
    // the loader refuses a cell that lists more.
    for (int k = 0; k < 296; ++k) g.cells[0].push_back(int32_t(next(300)));   // repeats too
    for (int32_t k : {5, 9, 11, 11}) g.cells[0].push_back(k);
    ASSERT_EQ(LoadLevel(LevelBytes(polys, &g)), 1);

    // The expected list before sorting has the file's entries first and the instances after them,
    // numbered from 300. With a stable sort, an instance therefore follows the world polygons of
    // its own height.
    std::vector<uint32_t> file(g.cells[0].begin(), g.cells[0].end());
    for (uint32_t k = 0; k < 40; ++k) file.push_back(300 + k);
    EXPECT_EQ(Entries(0), SortedByDefinition(file));
}

// A realistic limit: the most polygons a file can hold (65,535), every one in
// each of two cells, in a shuffled order. Steps 3 units apart with 2 units of
// margin on either side overlap their neighbours only.
TEST_F(CollisionGeometry, TwoCellsOfSixtyFiveThousandEntriesSortAndMarkTheirNeighbours)
{
    constexpr int32_t kCount = 65535;
    std::vector<COLL_POLY_RECORD> polys;
    polys.reserve(kCount);
    // Step k covers -3k - 2 to -3k + 2. Step k + 1 ends at -3k - 1, past the start of step k, so
    // the two overlap; step k + 2 ends at -3k - 4 and does not. The largest value, 196602, is
    // still exact in a float.
    for (int32_t k = 0; k < kCount; ++k) polys.push_back(Square(0, 8, 0, 8, -3.0f * float(k)));
    std::vector<int32_t> order(kCount);
    for (int32_t k = 0; k < kCount; ++k) order[size_t(k)] = k;
    uint32_t seed = 99;
    // A Fisher-Yates shuffle: slot i swaps with one of 0..i, so the result is still a permutation
    // with each polygon present once.
    for (size_t i = order.size() - 1; i > 0; --i) {
        seed = seed * 214013u + 2531011u;
        std::swap(order[i], order[(seed >> 8) % (i + 1)]);
    }
    COLL_GRID_DATA g;
    g.header = {0, 0, 2, 1, 100};
    // Each cell lists as many entries as there are world polygons, the most a cell may hold.
    g.cells = {order, order};
    ASSERT_EQ(LoadLevel(LevelBytes(polys, &g)), 1);
    const uint32_t L = CELL_ENTRY_OVERLAPS_LATER, E = CELL_ENTRY_OVERLAPS_EARLIER;
    for (int32_t cell = 0; cell < 2; ++cell) {
        const std::vector<uint32_t> e = Entries(cell);
        ASSERT_EQ(e.size(), size_t(kCount));
        // Mismatches are counted and checked once per cell, as one failed check per entry could
        // print tens of thousands of messages.
        size_t wrong = 0;
        for (size_t i = 0; i < e.size(); ++i) {
            // Highest first: the polygon with the smallest ymin is the last one.
            const uint32_t flags = (i + 1 < e.size() ? L : 0) | (i > 0 ? E : 0);
            // After sorting, position i holds polygon 65534 - i. The first entry has nothing
            // before it and the last nothing after it, so each of those two has a single bit.
            wrong += e[i] != (uint32_t(kCount - 1 - int32_t(i)) | flags);
        }
        EXPECT_EQ(wrong, 0u) << "cell " << cell;
    }
}

TEST_F(CollisionGeometry, InstancePolygonsJoinTheCellsNearThem)
{
    // Instance polygons: one in cell (0, 0) reaching just within 70 units of
    // cells (1, 0), (0, 1) and (1, 1); one just within 70 units past the last
    // column, beside every row of it; one with an empty height range.
    gInstanceCollPolys = {Square(10, 30.5f, 10, 30.5f, 0), Square(369.5f, 380, 150, 160, 0),
                          Square(10, 20, 10, 20, 0)};
    // A minimum of 2,000,000 lies above the box's own maximum, so this polygon must end up in no
    // cell at all.
    gInstanceCollPolys[2].box.ymin = 2e6f;
    COLL_GRID_DATA g;
    g.header = {0, 0, 3, 3, 100};
    g.cells.resize(9);
    // The one world polygon is listed in the middle cell alone; whatever else the cells hold after
    // the load was added from the instance list.
    g.cells[4] = {0};
    ASSERT_EQ(LoadLevel(LevelBytes({Square(100, 200, 100, 200, 0)}, &g)), 1);
    // Entries number the world polygons first and the instances after them, so instance k is entry
    // 1 + k here.
    const uint32_t first = 1, second = 2;   // after the one world polygon
    // The reach of 70 decides this: column 1 starts at 100 and takes polygons from 100 - 70 = 30
    // on, and the first instance ends at 30.5. Cell 2 starts at 200 and would need 130. A lone
    // entry has no overlap bits.
    for (int cell : {0, 1, 3}) EXPECT_EQ(Entries(cell), (std::vector<uint32_t>{first})) << cell;
    EXPECT_EQ(gCollisionGrid.cells[4].worldCount, 1);
    // The first instance reaches the middle cell too, so count is 2 while worldCount stays at the
    // file's 1.
    EXPECT_EQ(gCollisionGrid.cells[4].count, 2);
    // Column 2 ends at 300 and reaches to 370, and this polygon starts at 369.5. Its z range of
    // 150..160 is within 70 of all three rows.
    for (int cell : {2, 5, 8}) EXPECT_EQ(Entries(cell), (std::vector<uint32_t>{second})) << cell;
    for (int cell : {6, 7}) EXPECT_TRUE(Entries(cell).empty()) << cell;
    // The entry leads to the element in gInstanceCollPolys itself and not to a copy of it.
    EXPECT_EQ(CellEntryPoly(second), &gInstanceCollPolys[1]);
}

TEST_F(CollisionGeometry, RefusedCollisionFiles)
{
    const COLL_POLY_RECORD good = Square(0, 100, 0, 100, 0);
    // Writes the grid section by hand, so the header and the cell words can contradict each other.
    // The words are, for each cell, an entry count followed by that many polygon numbers.
    auto withGrid = [&](std::vector<COLL_POLY_RECORD> polys, COLL_GRID_HEADER header, std::vector<int32_t> cellWords) {
        ks::ByteWriter w;
        WriteCollisionFile(w, polys, nullptr);
        w.F32(header.xOrigin); w.F32(header.zOrigin); w.F32(header.cellsX); w.F32(header.cellsZ);
        w.F32(header.cellSize);
        for (int32_t v : cellWords) w.I32(v);
        return w.bytes;
    };
    struct Case { const char* what; std::vector<uint8_t> bytes; };
    // All of these have one world polygon, so 0 is the sole valid entry and 1 the largest valid
    // count. The short grid promises two cells: the first is whole, while the second gives a count
    // of 1 and then ends.
    std::vector<Case> grids = {
        {"origin not finite", withGrid({good}, {kNaN, 0, 1, 1, 100}, {1, 0})},
        {"cells not finite", withGrid({good}, {0, 0, kInf, 1, 100}, {1, 0})},
        {"cell size not finite", withGrid({good}, {0, 0, 1, 1, kNaN}, {1, 0})},
        {"cell size 0", withGrid({good}, {0, 0, 1, 1, 0}, {1, 0})},
        {"cell size negative", withGrid({good}, {0, 0, 1, 1, -100}, {1, 0})},
        {"negative cells", withGrid({good}, {0, 0, -3, 1, 100}, {})},
        {"cells beyond the file", withGrid({good}, {0, 0, 100, 100, 100}, {1, 0})},
        {"huge cell counts", withGrid({good}, {0, 0, 1e20f, 1e20f, 100}, {1, 0})},
        {"negative entry count", withGrid({good}, {0, 0, 1, 1, 100}, {-1})},
        {"more entries than world polygons", withGrid({good}, {0, 0, 1, 1, 100}, {2, 0, 0})},
        {"entry past the world polygons", withGrid({good}, {0, 0, 1, 1, 100}, {1, 1})},
        {"negative entry", withGrid({good}, {0, 0, 1, 1, 100}, {1, -1})},
        {"short grid", withGrid({good}, {0, 0, 2, 1, 100}, {1, 0, 1})},
    };
    gInstanceCollPolys = {good};   // instance entries are allocated too before the refusal
    for (const Case& c : grids) {
        // The result 0 also stands for a file with no grid section, but that one leaves a usable
        // cell. A refused grid leaves no cells and no polygons, so callers cannot tell the two
        // apart by the result alone.
        EXPECT_EQ(LoadLevel(c.bytes), 0) << c.what;
        EXPECT_EQ(gCollisionGrid.cells, nullptr) << c.what;
        EXPECT_EQ(gCollisionGrid.cellCount, 0) << c.what;
        EXPECT_EQ(gWorldPolys, nullptr) << c.what << ": a bad grid discards the world polygons";
        EXPECT_EQ(gWorldPolyCount, 0) << c.what;
        const VECTOR3 p{50, 0, 50};
        // With no cells the lookup must answer -1; an index of 0 would send the caller to a null
        // array.
        EXPECT_EQ(GridCellIndex(&p), -1) << c.what;
        Clear();
        // Clear has just emptied the instance list, so it is filled again for the next case.
        gInstanceCollPolys = {good};
    }

    // Polygons the collision code cannot use refuse the whole file.
    auto polyBytes = [](std::vector<COLL_POLY_RECORD> polys) {
        ks::ByteWriter w;
        WriteCollisionFile(w, polys, nullptr);
        return w.bytes;
    };
    // Copies of a valid polygon with one bad field each, so a refusal can have no other cause.
    // Material 27 is the first one past the range, as 26 is accepted in the triangle below.
    COLL_POLY_RECORD material27 = good, materialNegative = good, faceNaN = good, edgeInf = good;
    material27.material = 27;
    materialNegative.material = -1;
    faceNaN.plane.d = kNaN;
    // The fourth edge belongs to a four-cornered polygon, so here it has to be checked, unlike in
    // the triangle.
    edgeInf.edge[3].n[1] = kInf;
    const float tri[3][3] = {{0, 0, 0}, {0, 0, 10}, {10, 0, 0}};
    COLL_POLY_RECORD triangle = MakeCollPoly(tri, 3, 26, 0);
    triangle.edge[3].d = kNaN;   // a triangle's fourth edge plane is never read
    std::vector<uint8_t> shortFile = polyBytes({good, good});
    // One missing byte at the end of the last record is enough for a refusal.
    shortFile.resize(shortFile.size() - 1);
    const Case polyFiles[] = {
        {"material 27", polyBytes({good, material27})},
        {"material -1", polyBytes({materialNegative})},
        {"face plane not finite", polyBytes({good, faceNaN})},
        {"edge plane not finite", polyBytes({edgeInf})},
        {"short file", shortFile},
        {"count larger than the file", {0xFF, 0xFF, 1, 2, 3}},
        {"one byte", {0x01}},
    };
    for (const Case& c : polyFiles) {
        MemFile f(c.bytes);
        // The count starts at -1 because a refusal must set it to 0 and not leave it alone.
        int count = -1;
        EXPECT_EQ(LoadCollisionPolys(f, &count), nullptr) << c.what;
        EXPECT_EQ(count, 0) << c.what;
    }
    MemFile f(polyBytes({triangle}));
    int count = 0;
    COLL_POLY* polys = LoadCollisionPolys(f, &count);
    EXPECT_EQ(count, 1);
    std::free(polys);
}

TEST_F(CollisionGeometry, RefusedHullFiles)
{
    // Writes a hull file from counts that need not agree with its contents: hulls is stored as
    // given, whatever number of triples follows, and spheres may differ from sphereRecords. Each
    // triple gives the vertex, edge and plane counts of one hull.
    auto hullFile = [](int16_t hulls, std::vector<int16_t> counts, int16_t spheres, int sphereRecords) {
        ks::ByteWriter w;
        w.I16(hulls);
        for (size_t i = 0; i + 2 < counts.size(); i += 3) {
            const int16_t v = counts[i], e = counts[i + 1], p = counts[i + 2];
            w.I16(v); w.I16(e); w.I16(p);
            w.Zeros(24 + 12);
            // Vertices take 12 bytes and edges 4. A negative count writes no records; converted to
            // size_t unclamped, it would become an enormous length.
            w.Zeros(size_t(std::max<int16_t>(v, 0)) * 12 + size_t(std::max<int16_t>(e, 0)) * 4);
            for (int k = 0; k < p; ++k) { w.F32(1); w.F32(0); w.F32(0); w.F32(-1); }
        }
        w.I16(spheres);
        for (int k = 0; k < sphereRecords; ++k) { w.F32(0); w.F32(0); w.F32(0); w.F32(1); }
        return w.bytes;
    };
    struct Case { const char* what; std::vector<uint8_t> bytes; int hulls; int spheres; };
    // The last two columns are the expected counts, with -1 for spheres that are not to be read. A
    // bad sphere count leaves the hulls read before it valid, and no hulls at all is a valid file
    // whose spheres are still read.
    const Case cases[] = {
        {"good", hullFile(2, {8, 12, 6, 0, 0, 1}, 2, 2), 2, 2},
        {"no hulls", hullFile(0, {}, 1, 1), 0, 1},
        {"negative hull count", hullFile(-2, {8, 12, 6}, 1, 1), 0, -1},
        {"more hulls than the file", hullFile(30000, {8, 12, 6}, 1, 1), 0, -1},
        {"negative plane count", hullFile(1, {8, 12, -6}, 1, 1), 0, -1},
        {"negative vertex count", hullFile(1, {-8, 12, 6}, 1, 1), 0, -1},
        {"negative edge count", hullFile(1, {8, -12, 6}, 1, 1), 0, -1},
        {"negative sphere count", hullFile(1, {8, 12, 6}, -1, 1), 1, 0},
        {"more spheres than the file", hullFile(1, {8, 12, 6}, 300, 2), 1, 0},
    };
    for (const Case& c : cases) {
        MemFile f(c.bytes);
        int16_t hullCount = -1, sphereCount = -1;
        CONVEX_HULL* hulls = ReadHulls(f, &hullCount);
        EXPECT_EQ(hullCount, c.hulls) << c.what;
        EXPECT_EQ(hulls != nullptr, c.hulls > 0) << c.what;
        // Also called with a null list and a count of 0 after a refusal, so FreeHulls has to
        // accept that.
        FreeHulls(hulls, hullCount);
        if (c.spheres < 0) continue;   // the file position after a refused hull list means nothing
        HULL_SPHERE* spheres = ReadSpheres(f, &sphereCount);
        EXPECT_EQ(sphereCount, c.spheres) << c.what;
        EXPECT_EQ(spheres != nullptr, c.spheres > 0) << c.what;
        std::free(spheres);
    }
    // Planes promised past the end of the file.
    std::vector<uint8_t> cut = hullFile(1, {8, 12, 6}, 0, 0);
    // Takes off the 2-byte sphere count and the last plane of four floats, 16 bytes, which leaves
    // five of the six promised planes.
    cut.resize(cut.size() - 2 - 16);
    MemFile f(cut);
    int16_t n = -1;
    EXPECT_EQ(ReadHulls(f, &n), nullptr);
    EXPECT_EQ(n, 0);
}

TEST_F(CollisionGeometry, PlacedAndMovedShapes)
{
    // No hulls, two spheres: the world box comes from the model box.
    HULL_SPHERE spheres[2] = {{0, 0, 10, 5}, {0, 0, -10, 5}};
    HULL_SET shape{};
    shape.modelSpheres = spheres;
    shape.sphereCount = 2;
    HullSetBounds(&shape);
    // This must come after HullSetBounds, which sets the model box from the spheres.
    shape.modelBox.ymin = -40;   // set wider by the object code
    ASSERT_EQ(CopyHullSet(&shape), 1);
    MATRIX3 turn;
    // The angle is a fraction of a full turn, so 0.25 is 90 degrees. The z range of -15..15
    // becomes the x range, and around x = 100 that gives 85..115.
    RotationMatrixY(&turn, 0.25f);
    const VECTOR3 at{100, 0, 0};
    PlaceHullSet(&shape, &at, &turn);
    EXPECT_NEAR(shape.worldBox.xmin, 85, 1e-4f);
    EXPECT_NEAR(shape.worldBox.xmax, 115, 1e-4f);
    EXPECT_NEAR(shape.worldBox.ymin, -40, 1e-4f) << "the model box, not the spheres";
    EXPECT_NEAR(shape.worldSpheres[0].x, 90, 1e-4f) << "local +z turns to -x";
    // Placing sets the previous spheres as well as the current ones, so a newly placed shape does
    // not seem to have swept in from elsewhere.
    EXPECT_EQ(shape.prevWorldSpheres[0].x, shape.worldSpheres[0].x);

    // With a hull, the spheres make the box, and it sweeps back two steps.
    PLANE planes[1] = {{0, -1, 0, -3}};
    CONVEX_HULL hull{1, planes, kEmptyBox};
    shape.modelHulls = &hull;
    shape.hullCount = 1;
    // The first copies were made for a shape without hulls, so they are freed and made again now
    // that there is one. hullCount is set once more so that CopyHullSet sees one hull whatever the
    // freeing left there.
    FreeHullSetCopies(&shape);
    shape.hullCount = 1;
    ASSERT_EQ(CopyHullSet(&shape), 1);
    const VECTOR3 p0{0, 0, 0}, p1{1000, 0, 0}, p2{2000, 0, 0};
    PlaceHullSet(&shape, &p0, &gIdentityMatrix);
    EXPECT_NEAR(shape.worldHulls[0].planes[0].d, -3, 1e-6f);
    // The buffers change places before the move, because MoveHullSet writes into the current ones.
    // Without the swap the last position would be overwritten and the previous spheres would be
    // one step too old.
    auto swapAndMove = [&](const VECTOR3& p) {
        std::swap(shape.worldHulls, shape.prevWorldHulls);
        std::swap(shape.worldSpheres, shape.prevWorldSpheres);
        MoveHullSet(&shape, &p, &gIdentityMatrix);
    };
    swapAndMove(p1);
    swapAndMove(p2);
    // The current buffer held the centres of p0 when p2 was written.
    EXPECT_EQ(shape.worldBox.xmin, -5.0f);
    // The new centre at 2000 plus the radius of 5; the lower end at -5 comes from the old centre
    // at 0.
    EXPECT_EQ(shape.worldBox.xmax, 2005.0f);
    EXPECT_EQ(shape.worldSpheres[0].x, 2000.0f);
    EXPECT_EQ(shape.prevWorldSpheres[0].x, 1000.0f);
    const VECTOR3 up{0, -100, 0};
    MoveHullSet(&shape, &up, &gIdentityMatrix);
    // The normal (0, -1, 0) times the position (0, -100, 0) is 100, and -3 - 100 = -103.
    EXPECT_NEAR(shape.worldHulls[0].planes[0].d, -103, 1e-4f) << "d' = d - n'.pos";
    // Frees the world copies alone: the hull, its plane and the model spheres are local variables
    // of this test.
    FreeHullSetCopies(&shape);
    EXPECT_EQ(shape.worldHulls, nullptr);
}

TEST_F(CollisionGeometry, LoadGrowsBoxesAndTransformPlacesThem)
{
    float square[4][3] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
    std::vector<COLL_POLY_RECORD> polys{MakeCollPoly(square, 4, 3, COLL_POLY_QUAD)};
    ks::ByteWriter w;
    WriteCollisionFile(w, polys, nullptr);
    kstest::ScratchDir dir;
    // A count of two with only one whole record behind it is a broken file.
    std::vector<uint8_t> shortBytes = w.bytes;
    shortBytes.resize(shortBytes.size() + 50);
    // The first byte is the low byte of the polygon count, which was 1.
    shortBytes[0] = 2;
    // The string is built from a range because the bytes contain zeros, at which a C string would
    // end.
    auto shortPath = dir.write("short.ncp", std::string(shortBytes.begin(), shortBytes.end()));
    FILE* f = std::fopen(shortPath.c_str(), "rb");
    int count = -1;
    EXPECT_EQ(LoadCollisionPolys(f, &count), nullptr);
    EXPECT_EQ(count, 0);
    std::fclose(f);

    auto path = dir.write("p.ncp", std::string(w.bytes.begin(), w.bytes.end()));
    f = std::fopen(path.c_str(), "rb");
    COLL_POLY* loaded = LoadCollisionPolys(f, &count);
    std::fclose(f);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(loaded[0].box.xmin, polys[0].box.xmin - 2);
    EXPECT_EQ(loaded[0].box.zmax, polys[0].box.zmax + 2);
    EXPECT_EQ(loaded[0].material, 3);

    // This angle is in radians, a quarter turn, whereas RotationMatrixY above takes a fraction of
    // a turn.
    MATRIX3 m;
    AxisAngleMatrix(&m, 0, 1, 0, 1.5707964f);
    VECTOR3 pos{100, -20, 0};
    // The transform works in place, so a copy is moved and the loaded polygon keeps its own
    // values.
    COLL_POLY placed = loaded[0];
    TransformCollisionPolys(&placed, 1, &m, &pos);
    // A point on the model polygon, placed by the same pose, lies on the placed plane.
    VECTOR3 model{5, 0, 5};
    VECTOR3 world = LocalToWorld(m, model) + pos;
    VECTOR3 n{placed.plane.n[0], placed.plane.n[1], placed.plane.n[2]};
    // A point p lies on a plane when n . p + d = 0, which ties the turned normal and the new d
    // together in one check.
    EXPECT_NEAR(DotProduct(n, world) + placed.plane.d, 0.0f, 1e-3f);
    EXPECT_LE(placed.box.xmin, world.x);
    EXPECT_GE(placed.box.xmax, world.x);
    // The loaded box already has its 2-unit margin, and a turn about y keeps heights: -2 - 20 =
    // -22.
    EXPECT_NEAR(placed.box.ymin, -22.0f, 1e-4f);
    std::free(loaded);

    FILE* empty = std::tmpfile();
    // Not even a polygon count can be read. count still holds 1 from the load above, so the 0 must
    // come from this call.
    EXPECT_EQ(LoadCollisionPolys(empty, &count), nullptr);
    EXPECT_EQ(count, 0);
    std::fclose(empty);
}

TEST_F(CollisionGeometry, TranslatedPolygons)
{
    // Adding (10, -20, 30) takes x from 50 to 60, the heights from -40..0 to -60..-20 and z from
    // 0..100 to 30..130.
    COLL_POLY_RECORD p = Wall(50, -40, 0, 0, 100);
    const VECTOR3 t{10, -20, 30};
    TranslateCollisionPolys(&p, 1, &t);
    // The same wall built where the translation puts it.
    const COLL_POLY_RECORD moved = Wall(60, -60, -20, 30, 130);
    auto expectPlane = [](const COLL_PLANE_RECORD& a, const COLL_PLANE_RECORD& b) {
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(a.n[k], b.n[k], 1e-6f);
        // A move changes d by the dot product of normal and offset, so d may differ by rounding
        // and gets the wider tolerance.
        EXPECT_NEAR(a.d, b.d, 1e-3f);
    };
    expectPlane(p.plane, moved.plane);
    for (int e = 0; e < 4; ++e) expectPlane(p.edge[e], moved.edge[e]);
    // The box is compared by bytes because its corners are small whole numbers, which floats add
    // exactly.
    EXPECT_EQ(std::memcmp(&p.box, &moved.box, sizeof p.box), 0);

    // A triangle's unused fourth edge plane stays as it was.
    const float tri[3][3] = {{0, 0, 0}, {0, 0, 10}, {10, 0, 0}};
    COLL_POLY_RECORD q = MakeCollPoly(tri, 3, 0, 0);
    q.edge[3].d = 7;
    TranslateCollisionPolys(&q, 1, &t);
    EXPECT_EQ(q.edge[3].d, 7.0f);
}

// Every generated level's collision file loads with its grid, with the
// instance polygons spread into its cells; every generated car's hull file
// gives hulls and spheres.
TEST_F(CollisionGeometry, GeneratedContentLoads)
{
#ifdef KESTRUNE_CONTENT_TOOL
    kstest::ScratchDir dir;
    ASSERT_TRUE(kstest::MakeGeneratedContentView(dir.path()));
    // The level and car paths below are relative, so the generated view must be the current
    // directory. cwd is declared after dir and is therefore destroyed before it.
    kstest::ScopedCurrentDir cwd(dir.path());
    std::vector<fs::path> folders;
    for (const auto& e : fs::directory_iterator("levels"))   // the levels, not the folders of music or sound fixtures
        if (fs::exists(e.path() / (e.path().filename().string() + ".inf"))) folders.push_back(e.path());
    // A directory iterator gives no fixed order; sorting makes the levels run in the same order
    // every time.
    std::sort(folders.begin(), folders.end());
    int withInstances = 0;
    for (const fs::path& folder : folders) {
        const std::string name = folder.filename().string();
        const std::string base = "levels/" + name + "/" + name;
        SCOPED_TRACE(name);
        lvtest::LevelGlobalsGuard guard;
        ResetLevelInfo(name.c_str(), ("D:\\levels\\" + name).c_str());
        LoadInstanceModels();
        LoadTrackInstances((base + ".fin").c_str());
        // The instance polygons have to be in world space before LoadCollisionGrid, which spreads
        // them into the cells.
        TransformInstanceCollision();
        FILE* f = std::fopen((base + ".ncp").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        int count = 0;
        gWorldPolys = LoadCollisionPolys(f, &count);
        gWorldPolyCount = count;
        ASSERT_GT(count, 0);
        EXPECT_EQ(LoadCollisionGrid(f), 1);
        std::fclose(f);
        EXPECT_GT(gCollisionGrid.cellCount, 1);
        size_t instanceEntries = 0;
        std::set<uint32_t> spread;
        // The cells' instance entries are those a walk over the cells with a
        // running rectangle finds, as the file's cells are read.
        const COLL_GRID& h = gCollisionGrid.header;
        // The rectangle moves on by repeated addition, which can round differently from origin +
        // column * cellSize; a polygon right at the limit could then be expected in another cell.
        float x = h.xOrigin, z = h.zOrigin;
        for (int32_t i = 0; i < gCollisionGrid.cellCount; ++i) {
            const COLL_GRID_CELL& c = gCollisionGrid.cells[i];
            std::vector<uint32_t> want, got;
            for (size_t k = 0; k < gInstanceCollPolys.size(); ++k) {
                const auto& b = gInstanceCollPolys[k].box;
                // A polygon belongs to a cell when its box comes within 70 units of it in x and z,
                // limits included, and its heights touch -1e6..1e6, which a box with an empty
                // height range does not.
                if (b.xmin <= x + h.cellSize + 70 && b.xmax >= x - 70 && b.zmin <= z + h.cellSize + 70 &&
                    b.zmax >= z - 70 && b.ymin <= 1e6f && b.ymax >= -1e6f)
                    want.push_back(uint32_t(gWorldPolyCount + k));
            }
            for (int32_t k = 0; k < c.count; ++k)
                if ((c.entries[k] & CELL_ENTRY_INDEX) >= uint32_t(gWorldPolyCount)) got.push_back(c.entries[k] & CELL_ENTRY_INDEX);
            // Only got needs sorting: want was filled with rising numbers.
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, want) << "cell " << i;
            // The last column of a row goes back to the x origin and one cell up in z; with three
            // columns that happens after cells 2, 5 and 8.
            if ((i + 1) % gCollisionGrid.cellsX == 0) {
                x = h.xOrigin;
                z += h.cellSize;
            } else {
                x += h.cellSize;
            }
            instanceEntries += size_t(c.count - c.worldCount);
            for (int32_t k = 0; k < c.count; ++k) {
                const uint32_t index = c.entries[k] & CELL_ENTRY_INDEX;
                ASSERT_LT(index, uint32_t(gWorldPolyCount) + gInstanceCollPolys.size());
                // Neighbouring entries must not go down in ymin, which is enough to show that the
                // whole cell is in order.
                if (k > 0) {
                    EXPECT_LE(CellEntryPoly(c.entries[k - 1])->box.ymin, CellEntryPoly(c.entries[k])->box.ymin);
                }
                // A set, since a polygon near a border is listed in several cells but must count
                // once.
                if (index >= uint32_t(gWorldPolyCount)) spread.insert(index);
            }
        }
        if (!gInstanceCollPolys.empty()) {
            ++withInstances;
            EXPECT_GT(instanceEntries, 0u);
            EXPECT_EQ(spread.size(), gInstanceCollPolys.size()) << "every instance polygon is in some cell";
        }
        // Runs before the next level, whose load overwrites gWorldPolys without freeing it.
        Clear();
        FreeInstanceColours();
        FreeInstanceModels();
        gTrackInstanceCount = 0;
    }
    // Keeps the test from passing when the content has few or no levels with instance polygons.
    EXPECT_GT(withInstances, 10);

    int cars = 0;
    for (const auto& e : fs::directory_iterator("cars")) {
        const fs::path hul = e.path() / "hull.hul";
        if (!fs::exists(hul)) continue;
        SCOPED_TRACE(hul.string());
        FILE* f = std::fopen(hul.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        int16_t hulls = 0, spheres = 0;
        CONVEX_HULL* h = ReadHulls(f, &hulls);
        HULL_SPHERE* s = ReadSpheres(f, &spheres);
        std::fclose(f);
        EXPECT_GT(hulls, 0);
        EXPECT_GT(spheres, 0);
        if (h) {
            // Fewer than four planes cannot enclose a volume.
            EXPECT_GT(h[0].planeCount, 3);
        }
        FreeHulls(h, hulls);
        std::free(s);
        ++cars;
    }
    // Folders without a hull file are skipped above, so this makes sure that enough cars were
    // really read.
    EXPECT_GE(cars, 40);
#else
    // Without the content there is nothing to read, and a skip is reported where an empty test
    // would count as a pass.
    GTEST_SKIP() << "built without the content generator";
#endif
}

} // namespace
