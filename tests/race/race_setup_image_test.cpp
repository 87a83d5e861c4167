// The stored form of RACE_SETUP: layout, round trip and the refusals of a
// setup read from a replay or a peer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "race/race_setup_image.h"

namespace {

// The car table size given to ReadRaceSetup: cars 0..39 pass and 40 is the first refused. The
// sample's highest car is 29.
constexpr int32_t kCarCount = 40;

// A two-entry single race with a value in every field.
RACE_SETUP SampleSetup() {
    RACE_SETUP s{};
    s.localEntry = 1;
    s.entryCount = 2;
    s.humanCount = 1;
    s.gameMode = 2;
    s.laps = 5;
    s.mirror = 1;
    s.reverse = 0;
    s.randomSeed = 0xCAFEF00Du;
    s.pickups = 1;
    std::strcpy(s.levelFolder, "D:\\levels\\track_03");
    for (int32_t i = 0; i < GRID_ENTRY_MAX; i++) {
        GRID_ENTRY& e = s.entries[i];
        e.kind = i == 0 ? GRID_KIND_HUMAN : GRID_KIND_CPU;
        // Runs against the index so that it cannot be mistaken for `car`: entry 1 has slot 28 and
        // car 1.
        e.gridSlot = 29 - i;
        e.skin = i % 3;
        e.car = i;
        e.outOfPlay = i == 1;
        e.controlSource = i == 0 ? CONTROL_SOURCE_LOCAL : CONTROL_SOURCE_NONE;
        e.rosterId = 100 + i;
        e.reserved32 = -7;
        std::snprintf(e.name, sizeof e.name, "Driver %d", i);
    }
    return s;
}

// The writer has to take bad values as they are: the refusal test calls this outside its try block
// and expects the error from the reader.
std::vector<uint8_t> Image(const RACE_SETUP& s) {
    ks::ByteWriter w;
    WriteRaceSetup(s, w);
    return w.bytes;
}

// Joins four little-endian bytes whatever the host's byte order: 0D F0 FE CA gives 0xCAFEF00D.
// Each byte is widened to unsigned first, since 0x80 or more shifted by 24 would not fit a signed
// int. The caller keeps at + 3 inside the image.
int32_t WordAt(const std::vector<uint8_t>& b, size_t at) {
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

// The parts follow each other without gaps: the race's own words end at 36, the 260 folder bytes
// at 296, and 30 entries of 52 bytes at 1856.
TEST(RaceSetupImage, LayoutOfTheRecords) {
    EXPECT_EQ(sizeof(RACE_SETUP), 1856u);
    EXPECT_EQ(sizeof(GRID_ENTRY), 52u);
    EXPECT_EQ(offsetof(RACE_SETUP, randomSeed), 28u);
    EXPECT_EQ(offsetof(RACE_SETUP, levelFolder), 36u);
    EXPECT_EQ(offsetof(RACE_SETUP, entries), 296u);
    EXPECT_EQ(offsetof(GRID_ENTRY, controlSource), 24u);
    EXPECT_EQ(offsetof(GRID_ENTRY, name), 36u);
}

TEST(RaceSetupImage, FieldsLandAtTheirOffsetsAndRoundTrip) {
    const RACE_SETUP s = SampleSetup();
    const std::vector<uint8_t> b = Image(s);
    // Fatal, because the reads below index the bytes without a bounds check.
    ASSERT_EQ(b.size(), RACE_SETUP_IMAGE_SIZE);
    EXPECT_EQ(WordAt(b, 0), 1);                        // localEntry
    EXPECT_EQ(WordAt(b, 12), 2);                       // gameMode
    EXPECT_EQ(uint32_t(WordAt(b, 28)), 0xCAFEF00Du);   // randomSeed
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[36])), "D:\\levels\\track_03");
    // Entry 1 starts at 348, so its car is read at 360 and its name at 384.
    const size_t second = 296 + 52;
    EXPECT_EQ(WordAt(b, second + 12), 1);              // entries[1].car
    EXPECT_EQ(WordAt(b, second + 24), CONTROL_SOURCE_NONE);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[second + 36])), "Driver 1");
    // At 1836, in entry 29: the image holds all 30 entries even though entryCount is 2.
    EXPECT_EQ(WordAt(b, 296 + 29 * 52 + 32), -7);      // the last entry's reserved word

    ks::ByteReader r(b);
    const RACE_SETUP back = ReadRaceSetup(r, kCarCount);
    // This also compares the unused entries and the bytes after each string's terminator, which
    // the sample left zero.
    EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
    EXPECT_TRUE(r.AtEnd());
}

TEST(RaceSetupImage, BadImagesAreRefusedNamingTheField) {
    // Several cases sit right on a limit: 100 laps pass and 101 fail, and mode 3 takes 30 entries
    // but not 31. The case without entries also clears humanCount, so that localEntry is the only
    // field left to refuse.
    struct Case {
        const char* what;
        std::function<void(RACE_SETUP&)> change;
        const char* message;   // empty: accepted
    } cases[] = {
        {"17 entries outside mode 3", [](RACE_SETUP& s) { s.entryCount = 17; }, "entryCount 17 is outside 0..16"},
        {"30 entries in mode 3", [](RACE_SETUP& s) { s.gameMode = 3; s.entryCount = 30; }, ""},
        {"31 entries in mode 3", [](RACE_SETUP& s) { s.gameMode = 3; s.entryCount = 31; }, "entryCount 31 is outside 0..30"},
        {"negative entry count", [](RACE_SETUP& s) { s.entryCount = -1; }, "entryCount -1"},
        {"more humans than entries", [](RACE_SETUP& s) { s.humanCount = 3; }, "humanCount 3 is outside 0..entryCount (2)"},
        {"negative humans", [](RACE_SETUP& s) { s.humanCount = -1; }, "humanCount -1"},
        {"local entry past the entries", [](RACE_SETUP& s) { s.localEntry = 2; }, "localEntry 2 is not one of the 2 entries"},
        {"negative local entry", [](RACE_SETUP& s) { s.localEntry = -1; }, "localEntry -1"},
        {"no entries", [](RACE_SETUP& s) { s.entryCount = 0; s.humanCount = 0; s.localEntry = 0; }, "localEntry 0 is not one of the 0 entries"},
        {"kind 2", [](RACE_SETUP& s) { s.entries[1].kind = 2; }, "entries[1].kind 2 is neither 1 (human) nor 3 (CPU)"},
        {"control source 3", [](RACE_SETUP& s) { s.entries[0].controlSource = 3; }, "entries[0].controlSource 3 is not 1, 2, 5 or 6"},
        {"control sources 5 and 6", [](RACE_SETUP& s) { s.entries[0].controlSource = 5; s.entries[1].controlSource = 6; }, ""},
        {"car past the table", [](RACE_SETUP& s) { s.entries[1].car = kCarCount; }, "entries[1].car 40 is outside the car table of 40 cars"},
        {"negative car", [](RACE_SETUP& s) { s.entries[0].car = -1; }, "entries[0].car -1"},
        {"name without terminator", [](RACE_SETUP& s) { std::memset(s.entries[1].name, 'x', 16); }, "entries[1].name has no terminator"},
        {"folder without terminator", [](RACE_SETUP& s) { std::memset(s.levelFolder, 'x', 260); }, "levelFolder has no terminator"},
        {"unused entries are not read", [](RACE_SETUP& s) { s.entries[2].kind = 99; s.entries[2].car = -5; std::memset(s.entries[2].name, 'x', 16); }, ""},
        // The race's own fields, each inside its table.
        {"every race mode", [](RACE_SETUP& s) { s.gameMode = 9; }, ""},
        {"the race behind the menus", [](RACE_SETUP& s) { s.gameMode = 12; }, ""},
        {"the test drive", [](RACE_SETUP& s) { s.gameMode = 17; s.laps = -1; }, ""},
        {"mode 0", [](RACE_SETUP& s) { s.gameMode = 0; }, "gameMode 0 is not a race mode (1..9, 12 or 17)"},
        {"the frontend", [](RACE_SETUP& s) { s.gameMode = 10; }, "gameMode 10 is not a race mode"},
        {"an unused mode", [](RACE_SETUP& s) { s.gameMode = 14; }, "gameMode 14 is not a race mode"},
        {"a mode past the table", [](RACE_SETUP& s) { s.gameMode = 18; }, "gameMode 18 is not a race mode"},
        {"a negative mode", [](RACE_SETUP& s) { s.gameMode = -2147483647 - 1; }, "gameMode -2147483648 is not a race mode"},
        {"100 laps", [](RACE_SETUP& s) { s.laps = 100; }, ""},
        {"101 laps", [](RACE_SETUP& s) { s.laps = 101; }, "laps 101 is neither -1 (endless) nor 1..100"},
        {"no laps", [](RACE_SETUP& s) { s.laps = 0; }, "laps 0 is neither -1 (endless) nor 1..100"},
        {"-2 laps", [](RACE_SETUP& s) { s.laps = -2; }, "laps -2"},
        {"mirror 2", [](RACE_SETUP& s) { s.mirror = 2; }, "mirror 2 is neither 0 nor 1"},
        {"mirror -1", [](RACE_SETUP& s) { s.mirror = -1; }, "mirror -1 is neither 0 nor 1"},
        {"reverse 7", [](RACE_SETUP& s) { s.reverse = 7; }, "reverse 7 is neither 0 nor 1"},
        {"reversed and mirrored", [](RACE_SETUP& s) { s.reverse = 1; }, ""},
    };
    for (const Case& c : cases) {
        // A fresh sample each time, so that one case's change cannot reach the next.
        RACE_SETUP s = SampleSetup();
        c.change(s);
        const std::vector<uint8_t> b = Image(s);
        ks::ByteReader r(b);
        if (c.message[0] == 0) {
            EXPECT_NO_THROW(ReadRaceSetup(r, kCarCount)) << c.what;
            continue;
        }
        try {
            ReadRaceSetup(r, kCarCount);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const std::runtime_error& e) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test: "laps -2" also accepts a message that goes on to give the range.
            EXPECT_EQ(std::string(e.what()).rfind(std::string("Invalid race setup: ") + c.message, 0), 0u)
                << c.what << ": " << e.what();
        }
    }
}

// The byte removed is the last of entry 29's name, which is not in play, so the length must be
// checked for the whole image and not just for the entries that count.
TEST(RaceSetupImage, ShortImageIsRefused) {
    std::vector<uint8_t> b = Image(SampleSetup());
    b.pop_back();
    ks::ByteReader r(b);
    EXPECT_THROW(
        {
            try {
                ReadRaceSetup(r, kCarCount);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Invalid race setup: 1855 bytes where 1856 are needed");
                // Thrown again so that EXPECT_THROW sees it; the inner catch only checks the text.
                throw;
            }
        },
        std::runtime_error);
}

} // namespace
