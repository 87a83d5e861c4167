/*
 * Checks the SHA-256 digests taken over the files of a car or a track. The fixture points the
 * global car catalogue and room track at a scratch folder and makes that the current directory, so
 * the tests write files by relative path and the digest calls find them there. Names and bytes
 * must change a digest, while creation order and the place of the folder must not. The last test
 * fills the same globals by content discovery instead, once for each of two copies, and compares
 * the results.
 */
#include "online/content_digest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "generated_content.h"
#include "level/content_discovery.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "online/car_folders.h"
#include "online/online_state.h"
#include "race/race_session_setup.h"
#include "test_support.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

// Gives the message of a thrown runtime_error, or a fixed text when nothing was thrown, so a
// missing error shows up as a plain mismatch. Exceptions of other types pass through and fail the
// test.
std::string ErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(no error)";
}

// A scratch data folder with two cars and the stock level table.
class OnlineDigest : public ::testing::Test {
protected:
    void SetUp() override {
        savedCatalogue_ = gCarCatalogue;
        savedCount_ = gCarCount;
        savedTrack_ = gRoomRules.track;
        // The entries use backslashes while the tests write the files with forward slashes, so the
        // digest code has to bridge the two.
        gCarCatalogue = {"cars\\alpha\\parameters.txt", "cars\\beta\\parameters.txt"};
        gCarCount = 2;
        // The table must be reset before the next line reads its first path.
        ResetLevelTable();
        gRoomRules.track = gLevelTable[0].path;   // "D:\levels\track_00"
    }
    void TearDown() override {
        gCarCatalogue = savedCatalogue_;
        gCarCount = savedCount_;
        gRoomRules.track = savedTrack_;
    }

    // Declared before inData_, which is built from its path. Destruction runs in reverse, so
    // inData_ ends while the folder's owner still exists.
    kstest::ScratchDir data_;
    kstest::ScopedCurrentDir inData_{data_.path()};

private:
    std::vector<std::string> savedCatalogue_;
    int32_t savedCount_ = 0;
    std::string savedTrack_;
};

} // namespace

// The known answers were taken once with sha256sum of the byte stream.
TEST_F(OnlineDigest, CarDigestKnownAnswers) {
    // An empty file is not a missing one: it still yields a digest.
    data_.write("cars/alpha/parameters.txt", "");
    EXPECT_EQ(ComputeCarDigest("alpha"), "072122df249726358c6af78e8f5509d36d4148d4c26ec8eaa8af7b2105b78737");
    std::filesystem::remove(data_ / "cars/alpha/parameters.txt");
    data_.write("cars/alpha/parameters.txt", "speed 5\n");
    data_.write("cars/beta/parameters.txt", "speed 5\n");
    EXPECT_EQ(ComputeCarDigest("alpha"), "33787045a99e14786e2b29fef74afbd70f120f93f2171b3657f9318b0e98628b");
    EXPECT_NE(ComputeCarDigest("beta"), ComputeCarDigest("alpha"));   // the folder name counts

    // The lookup minds case, so "Alpha" is unknown although "alpha" is in the catalogue.
    EXPECT_EQ(ErrorOf([] { ComputeCarDigest("Alpha"); }), "Missing car: Alpha");
    // beta stays in the catalogue with its file gone, which gives a different error from an
    // unknown car.
    std::filesystem::remove(data_ / "cars/beta/parameters.txt");
    EXPECT_EQ(ErrorOf([] { ComputeCarDigest("beta"); }), "Cannot read multiplayer content");
}

TEST_F(OnlineDigest, TrackDigest) {
    EXPECT_EQ(ErrorOf([] { ComputeTrackDigest(); }), "Track physics files are missing");
    data_.write("levels/track_00/notes.txt", "not physics");
    // A folder without physics files is reported just like a folder that does not exist.
    EXPECT_EQ(ErrorOf([] { ComputeTrackDigest(); }), "Track physics files are missing");

    data_.write("levels/track_00/track_00.ncp", "NCP");
    data_.write("levels/track_00/track_00.fin", "FIN");
    const std::string two = ComputeTrackDigest();
    data_.write("levels/track_00/sub/a.fin", "AA");
    const std::string three = ComputeTrackDigest();
    EXPECT_NE(three, two);   // a file in a subfolder counts, with its subfolder
    EXPECT_EQ(three, "f16f0cb15a7f9414f9b33b25e1c2b373bf00d2c4f6b96790fa7495a808b037d1");
    data_.write("levels/track_00/x.NCP", "upper-case extension");
    // Extensions are matched with case, so x.NCP is left out and the digest stays as it was.
    EXPECT_EQ(ComputeTrackDigest(), three);

    // A renamed file changes the digest with the same bytes.
    std::filesystem::rename(data_ / "levels/track_00/sub/a.fin", data_ / "levels/track_00/sub/b.fin");
    EXPECT_NE(ComputeTrackDigest(), three);
    std::filesystem::rename(data_ / "levels/track_00/sub/b.fin", data_ / "levels/track_00/sub/a.fin");

    // The same files made in another order, in a folder of another case.
    std::filesystem::remove_all(data_ / "levels/track_00");
    data_.write("levels/Track_00/sub/a.fin", "AA");
    data_.write("levels/Track_00/track_00.fin", "FIN");
    data_.write("levels/Track_00/track_00.ncp", "NCP");
    // The folder is found although the track path spells it in lower case, and its spelling on
    // disk does not enter the digest.
    EXPECT_EQ(ComputeTrackDigest(), three);

    gRoomRules.track = "levels\\nowhere";
    EXPECT_EQ(ErrorOf([] { ComputeTrackDigest(); }), "Missing track: levels\\nowhere");
}

TEST_F(OnlineDigest, PathOrder) {
    // A plain string comparison would fail the first row, as '-' (0x2D) sorts before '/' (0x2F).
    // In the last row the first UTF-16 unit 0xD83D is below 0xFF01, although the code point and
    // the UTF-8 bytes sort the other way.
    struct Case {
        std::string a, b;
        bool less;
    } cases[] = {
        {"a/b", "a-b", true},            // element by element: "a" before "a-b"
        {"a//b", "a/b", false},          // a run of separators is one
        {"a/b", "a//b", false},
        {"a/b", "a/b/c", true},          // a prefix sorts first
        {"B", "a", true},                // code units, not letters
        {"\xF0\x9F\x98\x80", "\xEF\xBC\x81", true},   // U+1F600 (a surrogate pair) before U+FF01
    };
    for (const Case& c : cases) EXPECT_EQ(DigestPathLess(c.a, c.b), c.less) << c.a << " < " << c.b;

    // Hashing sorts: the order given does not matter.
    data_.write("x/a-b", "1");
    data_.write("x/a/b", "2");
    EXPECT_EQ(HashFilesSha256({"x/a-b", "x/a/b"}), HashFilesSha256({"x/a/b", "x/a-b"}));
}

// Every generated car and track digests alike in two copies of the content,
// whatever folder each copy lies in.
TEST(OnlineDigestContent, GeneratedContentDigestsAlikeInTwoCopies) {
    if (kstest::SharedGeneratedContent().empty()) GTEST_SKIP() << "no generated content";
    const auto digests = [](const std::filesystem::path& folder) {
        kstest::ScopedCurrentDir inFolder(folder);
        testing::internal::CaptureStdout();
        DiscoverContent();
        // Ends the capture that keeps discovery's output out of the test log; the text itself is
        // dropped.
        testing::internal::GetCapturedStdout();
        std::map<std::string, std::string> found;
        for (int32_t car = 0; car < gCarCount; car++)
            if (IsCarInstalled(car)) found["car " + GetCarFolderName(car)] = ComputeCarDigest(GetCarFolderName(car));
        const std::string savedTrack = gRoomRules.track;
        for (int32_t level = 0; level < gLevelCount; level++) {
            if (!IsLevelInstalled(level)) continue;
            // ComputeTrackDigest takes no argument and reads the room's track, so each level is
            // put there in turn and the old value restored after the loop.
            gRoomRules.track = GetLevelEntry(level)->path;
            found[std::string("track ") + GetLevelEntry(level)->folder] = ComputeTrackDigest();
        }
        gRoomRules.track = savedTrack;
        // Must come after the last digest and before the next folder is searched, so the second
        // copy is judged on its own discovery.
        kstest::ForgetDiscoveredContent();
        return found;
    };
    kstest::ScratchDir first, second;
    ASSERT_TRUE(kstest::MakeGeneratedContentView(first / "game"));
    ASSERT_TRUE(kstest::MakeGeneratedContentView(second / "copy"));
    const std::map<std::string, std::string> a = digests(first / "game");
    const std::map<std::string, std::string> b = digests(second / "copy");
    // Two empty maps would also be equal, so this makes sure there was something to compare.
    EXPECT_GT(a.size(), 20u);
    EXPECT_EQ(a, b);
    // 32 bytes of SHA-256 written as hex make 64 characters.
    for (const auto& [what, digest] : a) EXPECT_EQ(digest.size(), 64u) << what;
}
