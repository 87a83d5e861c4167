// Track drafts: the version 5 writer, the reader of versions 1 to 5 and
// their failures, on the generated theme.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "editor/circuit.h"
#include "editor/track_draft.h"
#include "editor/theme_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace ks_editor;

namespace {

// Cell lines of a draft, by default all empty cells. The first number of a line is the module and
// the last its elevation.
std::string Cells(int count, const std::string& line = "0 0 0")
{
    std::string s;
    for (int i = 0; i < count; ++i) s += line + "\n";
    return s;
}

class TrackDrafts : public kstest::GeneratedThemeTest {
protected:
    // Writes the text to a real file, so reading and parsing are both covered, and returns the
    // error message or an empty string on success. A filesystem_error is a runtime_error too, so
    // it would show up as an unexpected message.
    static std::string LoadMessage(const std::string& text)
    {
        kstest::ScratchDir dir;
        try {
            LoadTrackDraft(dir.write("d.kttrack", text));
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    }
};

} // namespace

// The 4100 lines are the header, the grid size, 4096 cells, the pickup count and the object count.
// All 64 x 64 cells are written although the new track is only 16 x 16.
TEST_F(TrackDrafts, NewTrackSavesAs4100Lines)
{
    kstest::ScratchDir dir;
    EditorTrack t;
    // The test does not create the slots folder itself; saving has to do that.
    const fs::path path = dir / "slots/draft01.kttrack";
    SaveTrackDraft(t, path);
    const std::string text = kstest::ReadWholeFile(path);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4100);
    // Searching backwards from position 0 can only match at the start, so this is a "starts with"
    // test.
    EXPECT_EQ(text.rfind("KTTRACK 5 \"New track\"\n16 16\n0 0 0\n", 0), 0u);
    // The last ten characters are the last cell, which is empty, and the two zero counts.
    EXPECT_EQ(text.substr(text.size() - 10), "0 0 0\n0\n0\n");
    EXPECT_FALSE(fs::exists(dir / "slots/draft01.kttrack.tmp"));

    // The slot is taken now: a second save fails and leaves it as it was.
    t.name = "Other";
    try {
        SaveTrackDraft(t, path);
        ADD_FAILURE() << "saved over a draft";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "This draft already exists. Choose a new slot.");
    }
    EXPECT_EQ(kstest::ReadWholeFile(path), text);
    // The refused save must not leave its temporary file behind either.
    EXPECT_FALSE(fs::exists(dir / "slots/draft01.kttrack.tmp"));
}

TEST_F(TrackDrafts, StarterCircuitRoundTripsByteForByte)
{
    EditorTrack t = BuildStarterCircuit();
    // 12345.678 has more digits than a draft keeps, so the first save rounds it to 12345.7. 15500
    // fits and comes back exactly.
    t.pickups = {{15500, 0, 7000}, {12345.678f, -250, -500}};
    Decoration a;
    // Quotes and backslashes have a meaning of their own inside a quoted string, so the writer
    // must escape them and the reader undo it.
    a.name = "say \"hi\"";
    a.modelPath = "models\\crate.m";
    a.texturePath = "levels/track_02/track_02";
    a.category = 2;
    a.yawSteps = 5;
    a.pitchSteps = 3;
    a.flags = {1, 2, 3, 4};
    a.position = {5000, -125, 7000.5f};
    Decoration pickup;
    pickup.name = "back\\slash";
    pickup.liveType = 30;
    pickup.category = 0;
    pickup.position = {6000, 0, 6000};
    t.objects = {a, pickup};

    kstest::ScratchDir dir;
    SaveTrackDraft(t, dir / "a.kttrack");
    const EditorTrack back = LoadTrackDraft(dir / "a.kttrack");
    EXPECT_EQ(back.name, "First circuit");
    EXPECT_EQ(back.cells, t.cells);
    ASSERT_EQ(back.pickups.size(), 2u);
    EXPECT_EQ(back.pickups[0].x, 15500.0f);
    EXPECT_EQ(back.pickups[1].x, 12345.7f);   // six significant digits
    ASSERT_EQ(back.objects.size(), 2u);
    EXPECT_EQ(back.objects[0].name, "say \"hi\"");
    EXPECT_EQ(back.objects[0].modelPath, "models\\crate.m");
    EXPECT_EQ(back.objects[1].name, "back\\slash");
    EXPECT_EQ(back.objects[0].yawSteps, 5);
    EXPECT_EQ(back.objects[0].pitchSteps, 3);
    // Saving the loaded track again must give the same bytes. Rounding is thus lost once at most:
    // 12345.7 is written as 12345.7 again, and a draft does not drift with repeated saves.
    SaveTrackDraft(back, dir / "b.kttrack");
    EXPECT_EQ(kstest::ReadWholeFile(dir / "b.kttrack"), kstest::ReadWholeFile(dir / "a.kttrack"));
}

TEST_F(TrackDrafts, EveryVersionLoads)
{
    {
        // Version 1 has no size line and no counts after the cells: the grid is always 16 x 16,
        // here one module and 255 empty cells.
        const EditorTrack t = ParseTrackDraft("KTTRACK 1 \"Old\"\n155 0 0\n" + Cells(255));
        EXPECT_EQ(t.name, "Old");
        EXPECT_EQ(t.width, 16);
        EXPECT_EQ(t.Cell(0, 0).module, 155);
    }
    {
        // Version 2 still has 256 cells, 17 + 1 + 238, but a pickup list follows them. The name
        // may stand without quotes, and CRLF line ends are accepted.
        const EditorTrack t = ParseTrackDraft("KTTRACK 2 Unquoted\r\n" + Cells(17) + "155 1 0\r\n" + Cells(238) +
                                              "1\r\n100 -5 200\r\n");
        EXPECT_EQ(t.name, "Unquoted");
        EXPECT_EQ(t.Cell(1, 1), (EditorCell{155, 1, 0}));   // line 17 of 16 x 16
        ASSERT_EQ(t.pickups.size(), 1u);
    }
    {
        // From version 3 on the size is given, but the cells are always 64 to a row. The module
        // comes after 65 lines, and 65 = 1 * 64 + 1 is cell (1, 1); counting by the width of 40
        // would put it elsewhere.
        const EditorTrack t = ParseTrackDraft("KTTRACK 3 \"Wide\"\n40 20\n" + Cells(65) + "155 0 3\n" + Cells(4030) +
                                              "0\n");
        EXPECT_EQ(t.width, 40);
        EXPECT_EQ(t.Cell(1, 1), (EditorCell{155, 0, 3}));
    }
    // Version 4 adds objects: three quoted strings, the category, the live type, one rotation,
    // four flags and a position.
    const std::string v4 = "KTTRACK 4 \"Objects\"\n16 16\n" + Cells(4096) + "0\n2\n";
    {
        const EditorTrack t = ParseTrackDraft(v4 + "\"a\" \"models/a.m\" \"\" 2 -1 3 1 2 3 4 100 0 100\n" +
                                              "\"p\" \"\" \"\" 0 30 2 0 0 0 0 200 0 200\n");
        ASSERT_EQ(t.objects.size(), 2u);
        // The single rotation of version 4 counts quarter turns, and yaw counts eighths, so 3
        // becomes 6. Pitch did not exist yet and is 0.
        EXPECT_EQ(t.objects[0].yawSteps, 6);
        EXPECT_EQ(t.objects[0].pitchSteps, 0);
        EXPECT_EQ(t.objects[0].flags[3], 4);
        // Live type 30 is never turned, so its stored rotation of 2 is dropped.
        EXPECT_EQ(t.objects[1].yawSteps, 0);
    }
    {
        // Version 5 has yaw and pitch in place of the one rotation. The steps 5 and 2 are valid
        // numbers, but this type is not turned, so both load as 0.
        const EditorTrack t = ParseTrackDraft("KTTRACK 5 \"Now\"\n16 16\n" + Cells(4096) + "0\n1\n" +
                                              "\"p\" \"\" \"\" 0 30 5 2 0 0 0 0 200 0 200\n");
        EXPECT_EQ(t.objects.at(0).yawSteps, 0);
        EXPECT_EQ(t.objects.at(0).pitchSteps, 0);
    }
}

// The first case is a complete valid draft. The others each break one thing, so the message names
// the first check that fails and not a later one.
TEST_F(TrackDrafts, EachBrokenDraftGetsItsMessage)
{
    const std::string head = "KTTRACK 5 \"T\"\n16 16\n";
    // Ends after the cells, so each case adds its own pickup count and object count.
    const std::string full = head + Cells(4096);
    const std::string object = "\"a\" \"models/a.m\" \"\" 2 -1 0 0 0 0 0 0 100 0 100\n";
    // The rest have a fixture each (FixtureDraftsGetTheirMessages).
    const struct {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"valid", full + "0\n1\n" + object, ""},
        {"version 0", "KTTRACK 0 \"T\"\n", "Invalid track draft."},
        {"magic", "KTTRACKS 5 \"T\"\n", "Invalid track draft."},
        {"empty", "", "Invalid track draft."},
        {"empty name", "KTTRACK 5 \"\"\n16 16\n", "Use a track name of 1-24 characters."},
        {"size missing", "KTTRACK 5 \"T\"\n", "Invalid grid size."},
        {"elevation -1", head + "1 0 -1\n" + Cells(4095) + "0\n0\n", "Invalid module transform."},
        {"pickup NaN", full + "1\nnan 0 0\n0\n", "Invalid pickup position."},
        {"pickup cut", full + "1\n1 2\n", "Invalid pickup position."},
        {"object one position short", full + "0\n1\n\"a\" \"m\" \"\" 2 -1 0 0 0 0 0 1 0 1\n",
         "Invalid object position."},
        {"trailing blank lines", full + "0\n1\n" + object + "\r\n\r\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LoadMessage(c.text), c.message) << c.what;

    const std::string v4 = "KTTRACK 4 \"T\"\n16 16\n" + Cells(4096) + "0\n1\n";
    // Quarter turns run from 0 to 3, so 4 is the first refused. The next line repeats the draft
    // with 3 to show that nothing else in it is wrong.
    EXPECT_EQ(LoadMessage(v4 + "\"a\" \"m\" \"\" 2 -1 4 0 0 0 0 1 0 1\n"), "Invalid legacy object rotation.");
    EXPECT_EQ(LoadMessage(v4 + "\"a\" \"m\" \"\" 2 -1 3 0 0 0 0 1 0 1\n"), "");
}

// The map and the folder are checked against each other: a file without an entry stops the test,
// and an entry without a file shows up in the final count.
TEST_F(TrackDrafts, FixtureDraftsGetTheirMessages)
{
    const std::map<std::string, std::string> expected = {
        {"valid-v1.kttrack", ""},
        {"valid-v2-crlf.kttrack", ""},
        {"valid-v3.kttrack", ""},
        {"valid-v4.kttrack", ""},
        {"valid-v5.kttrack", ""},
        {"version-6.kttrack", "Invalid track draft."},
        {"bad-name.kttrack", "Use letters, numbers and simple punctuation in the name."},
        {"grid-size.kttrack", "Invalid grid size."},
        {"incomplete.kttrack", "Incomplete track draft."},
        {"module-transform.kttrack", "Invalid module transform."},
        {"unknown-module.kttrack", "Unknown track module."},
        {"outside-grid.kttrack", "This module extends outside the grid."},
        {"overlapping.kttrack", "Overlapping modules in draft."},
        {"shrink.kttrack", "Move the track inward before shrinking the grid."},
        {"pickup-count.kttrack", "Invalid pickup count."},
        {"pickup-position.kttrack", "Invalid pickup position."},
        {"object-count.kttrack", "Invalid object count."},
        {"object-data.kttrack", "Invalid object data."},
        {"object-pitch.kttrack", "Invalid object pitch."},
        {"object-flags.kttrack", "Invalid object flags."},
        {"object-position.kttrack", "Invalid object position."},
        {"object-path.kttrack", "Invalid object asset path."},
        {"legacy-rotation.kttrack", "Invalid legacy object rotation."},
        {"stray-token.kttrack", "Unexpected track draft data."},
    };
    size_t seen = 0;
    for (const auto& e : fs::directory_iterator(fs::path(KESTRUNE_FIXTURE_DIR) / "editor-drafts")) {
        const std::string name = e.path().filename().string();
        const auto it = expected.find(name);
        // Has to be fatal, because the iterator is used below and must not be the end of the map.
        ASSERT_NE(it, expected.end()) << name << " has no expected message";
        ++seen;
        std::string message;
        try {
            LoadTrackDraft(e.path());
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
        EXPECT_EQ(message, it->second) << name;
    }
    EXPECT_EQ(seen, expected.size());
    const EditorTrack v2 = LoadTrackDraft(fs::path(KESTRUNE_FIXTURE_DIR) / "editor-drafts/valid-v2-crlf.kttrack");
    EXPECT_EQ(v2.name, "Crlf");
    EXPECT_EQ(v2.Cell(0, 1), (EditorCell{155, 1, 0}));
    const EditorTrack v4 = LoadTrackDraft(fs::path(KESTRUNE_FIXTURE_DIR) / "editor-drafts/valid-v4.kttrack");
    // The same conversion as in EveryVersionLoads, this time read from a file: a quarter turn
    // count of 3 gives yaw 6.
    EXPECT_EQ(v4.objects.at(0).yawSteps, 6);
    EXPECT_EQ(v4.objects.at(1).yawSteps, 0);
}

TEST_F(TrackDrafts, SizeIsCheckedAndReadOnce)
{
    kstest::ScratchDir dir;
    // Exactly 2 * 1024 * 1024 bytes, the first size refused. The content is only spaces, which
    // would otherwise give "Invalid track draft.", so the expected message proves that the size is
    // checked first.
    const std::string big(2097152, ' ');
    EXPECT_THROW(
        {
            try {
                LoadTrackDraft(dir.write("big.kttrack", big));
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Track draft is too large.");
                throw;
            }
        },
        std::runtime_error);
    // Padding up to the limit is whitespace like any other.
    std::string padded = "KTTRACK 5 \"T\"\n16 16\n" + Cells(4096) + "0\n0\n";
    // One byte below the refused size. The draft must load in full, with the long run of line ends
    // after the last count ignored.
    padded.resize(2097151, '\n');
    EXPECT_EQ(LoadMessage(padded), "");
    // A missing file is reported by its own exception type, so a caller can tell it from a damaged
    // draft.
    EXPECT_THROW(LoadTrackDraft(dir / "missing.kttrack"), std::filesystem::filesystem_error);
}
