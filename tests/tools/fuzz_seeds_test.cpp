// The kept seeds of the fuzz targets whose inputs the game makes itself
// (fuzz/seeds/): each is an input the reader accepts, made from what the game
// makes, and among them are the largest: a full grid of every grid limit and
// the longest route files of the generated circuits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/binary_io.h"
#include "race/race_fixture.h"
#include "race/race_setup.h"
#include "race/race_setup_image.h"
#include "vehicle/car_catalogue.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSeeds = fs::path(KESTRUNE_SOURCE_DIR) / "fuzz" / "seeds";

std::vector<fs::path> SeedFiles(const char* target)
{
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(kSeeds / target))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> Bytes(const fs::path& file)
{
    const std::string s = kstest::ReadWholeFile(file);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Every race setup seed reads as the fuzz target reads it, and the seeds fill
// the grid of both limits: 30 entries of a game mode 3 race, 16 of the others.
TEST(FuzzSeeds, RaceSetupSeedsAreAcceptedAndFillBothGridLimits)
{
    std::set<int32_t> fullGrids;
    for (const fs::path& file : SeedFiles("race_setup_fuzz")) {
        SCOPED_TRACE(file.filename().string());
        const std::vector<uint8_t> bytes = Bytes(file);
        ks::ByteReader in(bytes.data(), bytes.size());
        RACE_SETUP setup{};
        try {
            setup = ReadRaceSetup(in, STOCK_CAR_COUNT);
        } catch (const std::runtime_error& e) {
            ADD_FAILURE() << "refused: " << e.what();
            continue;
        }
        if (setup.entryCount == GetGridEntryLimit(setup)) fullGrids.insert(setup.entryCount);
    }
    EXPECT_EQ(fullGrids, (std::set<int32_t>{GRID_ENTRY_LIMIT, GRID_ENTRY_MAX}));
}

// Each route seed is the generated level's route files of that name
// (kstest::RouteFilesFuzzSeed), and the circuit with the longest route files
// has one.
TEST(FuzzSeeds, RouteSeedsAreGeneratedCircuitsAndTheLongestIsAmongThem)
{
    ASSERT_FALSE(kstest::GeneratedContent().empty()) << "the content generator did not run";
    const fs::path levels = kstest::GeneratedContent() / "levels";
    std::string longest;
    uintmax_t longestSize = 0;
    for (const auto& e : fs::directory_iterator(levels)) {
        const std::string level = e.path().filename().string();
        const fs::path base = e.path() / level;
        if (!fs::exists(base.string() + ".fan")) continue;
        uintmax_t size = 0;
        for (const char* ext : {".taz", ".fan", ".pan"}) size += fs::file_size(base.string() + ext);
        if (size > longestSize) longestSize = size, longest = level;
    }
    ASSERT_FALSE(longest.empty());
    bool hasLongest = false;
    for (const fs::path& file : SeedFiles("route_files_fuzz")) {
        const std::string level = file.stem().string();
        SCOPED_TRACE(level);
        ASSERT_TRUE(fs::exists(levels / level)) << "no generated level of the seed's name";
        EXPECT_TRUE(kstest::ReadWholeFile(file) == kstest::RouteFilesFuzzSeed(levels / level / level)) << "the seed is not the level's route files";
        hasLongest = hasLongest || level == longest;
    }
    EXPECT_TRUE(hasLongest) << "no seed of " << longest << ", the circuit with the longest route files";
}

} // namespace
