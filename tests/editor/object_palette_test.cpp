// The object palette on generated content: its order, and the entries the
// installed content cannot build left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/sound_table.h"
#include "editor/object_models.h"
#include "editor/object_palette.h"
#include "generated_content.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace ks_editor;

namespace {

// Builds the object palette from a private view of the generated content and checks its order and
// which entries are left out. Each test adds models to the view or removes files from it before
// calling BuildObjectPalette, then looks entries up by name with Find or IndexOf. Missing or
// unreadable assets should cost only the entries that need them, except for the pickup model,
// without which building throws. The last test asks IsUnusablePaletteEntry directly about single
// entries.
std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// One untextured quad.
std::string QuadModel()
{
    ObjectModel m;
    for (const VECTOR3 p : {VECTOR3{0, 0, 0}, VECTOR3{100, 0, 0}, VECTOR3{100, 0, 100}, VECTOR3{0, 0, 100}})
        m.vertices.push_back({p, {0, -1, 0}});
    // The texture page keeps its default, which is what makes the quad untextured and free of any
    // picture file.
    ObjectModelPolygon q;
    q.flags = 1;
    for (uint16_t i = 0; i < 4; ++i) q.vertex[i] = i;
    for (uint32_t& c : q.colour) c = 0xff808080u;
    m.polygons.push_back(q);
    return Bytes(WriteObjectModel(m));
}

// Returns the first match or null. The pointer leads into the palette and is valid only as long as
// that vector is.
const Decoration* Find(const std::vector<Decoration>& palette, const std::string& name)
{
    for (const Decoration& d : palette)
        if (d.name == name) return &d;
    return nullptr;
}

int IndexOf(const std::vector<Decoration>& palette, const std::string& name)
{
    for (size_t i = 0; i < palette.size(); ++i)
        if (palette[i].name == name) return int(i);
    return -1;
}

// Every test gets its own directory, so files added or removed by one are not seen by the next. A
// failed ASSERT in SetUp keeps the test body from running.
class ObjectPalette : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(kstest::MakeGeneratedContentView(root_.path())); }
    // Removes a file of the view (a link into the shared content: the shared
    // file stays).
    void Remove(const std::string& relative) { ASSERT_TRUE(fs::remove(root_ / relative)) << relative; }

    kstest::ScratchDir root_;
};

} // namespace

TEST_F(ObjectPalette, PickupAndStarFirstThenByCategoryAndByteOrder)
{
    root_.write("models/a.m", QuadModel());
    root_.write("models/B.m", QuadModel());
    root_.write("models/Barrow.M", QuadModel());
    const std::vector<Decoration> palette = BuildObjectPalette(root_.path());
    // The first two entries are read by index below, so a short palette has to stop the test.
    ASSERT_GT(palette.size(), 2u);
    EXPECT_EQ(palette[0].name, "Pickup");
    EXPECT_EQ(palette[0].liveType, 30);
    EXPECT_EQ(palette[1].name, "Star");
    EXPECT_EQ(palette[1].liveType, 50);
    // Starts at 3 so that the first pair compared is 2 and 3: Pickup and Star are pinned to the
    // front and stand outside the sorting.
    for (size_t i = 3; i < palette.size(); ++i) {
        const Decoration& a = palette[i - 1];
        const Decoration& b = palette[i];
        EXPECT_TRUE(a.category < b.category || (a.category == b.category && a.name <= b.name))
            << a.name << " before " << b.name;
    }
    // Byte order puts capitals first: B is 66 and a is 97. A comparison that ignored case would
    // swap them.
    EXPECT_LT(IndexOf(palette, "B"), IndexOf(palette, "a"));
    const Decoration* upper = Find(palette, "Barrow");
    ASSERT_NE(upper, nullptr) << "an upper-case .M file is a model";
    // A model file found in the folder becomes category 2 with no live type, and its path keeps
    // the spelling on disk.
    EXPECT_EQ(upper->category, 2);
    EXPECT_EQ(upper->liveType, -1);
    EXPECT_EQ(upper->modelPath, "models/Barrow.M");

    // Every category is there, each entry in its own.
    for (int32_t c = 0; c < 4; ++c)
        EXPECT_TRUE(std::any_of(palette.begin(), palette.end(), [c](const Decoration& d) { return d.category == c; }))
            << c;
    const Decoration* train = Find(palette, "Train");
    ASSERT_NE(train, nullptr);
    EXPECT_EQ(train->category, 1);
    EXPECT_EQ(train->modelPath, "models/train.m");
    const Decoration* sparks = Find(palette, "Particles: Snow");
    ASSERT_NE(sparks, nullptr);
    EXPECT_EQ(sparks->flags, (std::array<int32_t, 4>{2, 20, 10, 5}));
    EXPECT_EQ(Find(palette, "Particles: Bright sparks"), nullptr);
    const Decoration* plane = Find(palette, "Aeroplane");
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->flags, (std::array<int32_t, 4>{80, 100, 32, 0}));
    for (const char* sky : {"Sky: neighbourhood", "Sky: ship", "Sky: storm", "Sky: wild west", "Sky: glimvale"})
        EXPECT_NE(Find(palette, sky), nullptr) << sky;
}

TEST_F(ObjectPalette, WithoutModelsThePickupIsMissing)
{
    // The pickup model is required. Its absence stops the build, unlike the missing assets in the
    // next test.
    fs::remove_all(root_ / "models");
    std::string message;
    try {
        BuildObjectPalette(root_.path());
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    // If nothing was thrown the message is still empty, and this comparison fails.
    EXPECT_EQ(message, "Missing editor pickup model.");
}

TEST_F(ObjectPalette, MissingAssetsDropOnlyTheirEntries)
{
    // The ship sky (variant 0) without its top picture; an ambient without its
    // file; a model that does not read, one without faces, and one whose
    // textured face has no texture to take.
    Remove("levels/track_00/sky_tp.bmp");
    // A position in the ambient table. The loop below uses the same number to check that this
    // sound, and not a neighbour, is gone.
    constexpr int kGone = 3;
    Remove(std::string("wavs/") + kAmbientSounds[kGone] + ".wav");
    root_.write("models/broken.m", "not a model");
    // This file reads correctly but gives no faces, so there would be nothing to show for it.
    root_.write("models/empty.m", Bytes(WriteObjectModel(ObjectModel{})));
    ObjectModel textured;
    for (const VECTOR3 p : {VECTOR3{0, 0, 0}, VECTOR3{100, 0, 0}, VECTOR3{100, 0, 100}})
        textured.vertices.push_back({p, {0, -1, 0}});
    ObjectModelPolygon t;
    // Page 0 needs a picture, and the model's name leads to none.
    t.texturePage = 0;
    t.vertex[0] = 0, t.vertex[1] = 1, t.vertex[2] = 2;
    textured.polygons.push_back(t);
    root_.write("models/untextured.m", Bytes(WriteObjectModel(textured)));
    // A model that builds, to show that its broken neighbours do not take it with them.
    root_.write("models/good.m", QuadModel());

    const std::vector<Decoration> palette = BuildObjectPalette(root_.path());
    EXPECT_EQ(Find(palette, "Sky: ship"), nullptr);
    // Another sky stays, so one missing picture does not remove them all.
    EXPECT_NE(Find(palette, "Sky: storm"), nullptr);
    for (const char* gone : {"broken", "empty", "untextured"}) EXPECT_EQ(Find(palette, gone), nullptr) << gone;
    EXPECT_NE(Find(palette, "good"), nullptr);

    int sounds = 0;
    for (const Decoration& d : palette) {
        if (d.liveType != 49) continue;
        ++sounds;
        // The range is asserted because the value indexes kAmbientSounds just below.
        ASSERT_GE(d.flags[0], 0);
        ASSERT_LT(d.flags[0], kLevelAmbientCount);
        EXPECT_NE(d.flags[0], kGone);
        EXPECT_EQ(d.name, std::string("Sound: ") + kAmbientSounds[d.flags[0]]) << "flag 0 is the table position";
    }
    // Exactly one sound is missing; the others must still be listed.
    EXPECT_EQ(sounds, kLevelAmbientCount - 1);
}

TEST_F(ObjectPalette, UnusableEntries)
{
    root_.write("models/good.m", QuadModel());
    // For live type 55 the first flag is the sky variant, so only that flag needs a parameter.
    auto entry = [](int32_t category, int32_t liveType, const char* model, int32_t flag0) {
        Decoration d;
        d.category = category;
        d.liveType = liveType;
        d.modelPath = model;
        d.flags[0] = flag0;
        return d;
    };
    // Skies depend on their variant: 2 is usable, 5 and -1 are outside the table and must be
    // answered without an exception. The effect marker needs no file, and a model entry is usable
    // only if its faces can be built.
    const struct {
        const char* what;
        Decoration entry;
        bool unusable;
    } cases[] = {
        {"a sky of every variant's folder", entry(3, 55, "", 2), false},
        {"a sky variant the table lacks", entry(3, 55, "", 5), true},
        {"a sky of a negative variant", entry(3, 55, "", -1), true},
        {"an effect marker", entry(3, 16, "", 0), false},
        {"a model that builds", entry(2, -1, "models/good.m", 0), false},
        {"a missing model", entry(2, -1, "models/none.m", 0), true},
        {"a model outside the data root", entry(2, -1, "../good.m", 0), true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsUnusablePaletteEntry(root_.path(), c.entry), c.unusable) << c.what;
}
