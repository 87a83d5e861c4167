/*
 * Checks how game files are opened, by running OpenGameFile on real files in a scratch folder that
 * is also the current directory. The fixture lays out stock files and points the global
 * gSaveDirectory at "saves". TryWrite and Read then turn each open into a string that the tests
 * compare: an error text or the file's content. Writes are expected to land inside the save folder
 * or throw, while reads may go anywhere and pass through the global gOverrideIndex. Both globals
 * are shared by the whole process, so the fixture resets them around each test. The last tests
 * cover mode parsing and the asset error functions without the fixture.
 */
#include "platform/file_access.h"

#include "platform/data_paths.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// A data folder as the current directory with a "saves" save folder.
class FileAccessTest : public testing::Test {
protected:
    // Relative names below work because cwd_ has already moved into dir_ when SetUp runs.
    void SetUp() override {
        dir_.write("saves/existing.dat", "old");
        dir_.write("outside.dat", "keep");
        dir_.write("models/ball.m", "stock ball");
        dir_.write("gfx/fxpage1.bmp", "stock page");
        // A real folder for the link tests to point at. Without it a write through a link would
        // fail for want of a folder, and that would hide whether the path was refused.
        fs::create_directories(dir_ / "outside");
        fs::create_directories(dir_ / "saves" / "sub");
        // Kept so that TearDown can put it back, since tests change the global again while they
        // run.
        savedDirectory_ = gSaveDirectory;
        gSaveDirectory = "saves";
        // Cleared before and after each test, because an entry left by another test would redirect
        // the stock reads.
        gOverrideIndex.clear();
    }
    void TearDown() override {
        gSaveDirectory = savedDirectory_;
        gOverrideIndex.clear();
    }

    // Opens for writing and writes "new"; returns the error text, "" when allowed.
    std::string TryWrite(const std::string& path, const char* mode) {
        // A refusal arrives as std::runtime_error, and its text becomes the result. Other
        // exception types pass through and fail the test.
        try {
            FILE* f = OpenGameFile(path.c_str(), mode);
            // A null file also ends in "", the same as success, so callers that expect a write
            // must check the file's content as well.
            if (f) {
                // Three bytes, the same length as the "old" in saves/existing.dat. An "rb+" open
                // does not truncate, so equal lengths are what make that file read exactly "new"
                // afterwards.
                std::fputs("new", f);
                std::fclose(f);
            }
            return "";
        } catch (const std::runtime_error& e) {
            return e.what();
        }
    }

    std::string Read(const char* path) {
        FILE* f = OpenGameFile(path, "rb");
        // The marker tells a failed open from an empty file, which gives "".
        if (!f) return "<null>";
        char buffer[64] = {};
        // Reads at most 63 bytes, enough for the short texts used here. The string is built from
        // the count n, so it does not depend on a terminator.
        size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
        std::fclose(f);
        return std::string(buffer, n);
    }

    // dir_ must stay declared before cwd_, which is initialised from its path. Destruction runs
    // the other way, so cwd_ goes while the folder object still exists.
    kstest::ScratchDir dir_;
    kstest::ScopedCurrentDir cwd_{dir_.path()};
    std::string savedDirectory_;
};

// One row of a write table, used by the plain path test and the link test.
struct WriteCase {
    const char* path;
    const char* mode;
    const char* created;  // file that must now hold "new", or null when refused
};

TEST_F(FileAccessTest, WritesOnlyInsideTheSaveFolder) {
    // The accepted rows show what is normalised before the check: backslashes, a drive letter, a
    // leading "gamedata/", "." and ".." elements and doubled slashes. For example
    // "saves/./sub/../dots.dat" comes out as saves/dots.dat. The refused rows leave the folder,
    // only resemble its name, or name the folder itself.
    const WriteCase cases[] = {
        {"saves/x.dat", "wb", "saves/x.dat"},
        {"saves\\bs.dat", "wb", "saves/bs.dat"},
        {"D:\\saves\\drive.dat", "wb", "saves/drive.dat"},
        {"gamedata/saves/gd.dat", "wb+", "saves/gd.dat"},
        {"saves/./sub/../dots.dat", "w", "saves/dots.dat"},
        {"saves//double.dat", "ab", "saves/double.dat"},
        {"saves/existing.dat", "rb+", "saves/existing.dat"},
        {"x.dat", "wb", nullptr},
        {"outside.dat", "rb+", nullptr},     // an update in place is a write too
        {"outside.dat", "r+b", nullptr},
        {"outside.dat", "a", nullptr},
        {"../saves2/x", "wb", nullptr},
        {"..\\saves2\\x", "wb", nullptr},
        {"saves/../x.dat", "wb", nullptr},
        {"saves/../../escape.dat", "wb", nullptr},
        {"saves2/x.dat", "wb", nullptr},     // shares the prefix but not the element
        {"savesx.dat", "wb", nullptr},
        {"saves", "wb", nullptr},            // the save folder itself
        {"saves/", "wb", nullptr},
        {"saves/.", "wb", nullptr},
        {"saves/sub/..", "wb", nullptr},
        {"/tmp/kestrune-escape.dat", "wb", nullptr},
        {"D:\\outside\\x.dat", "wb", nullptr},
        {"wavs/x.wav", "wb", nullptr},
    };
    for (const WriteCase& c : cases) {
        std::string error = TryWrite(c.path, c.mode);
        if (c.created) {
            EXPECT_EQ(error, "") << c.path << " " << c.mode;
            EXPECT_EQ(kstest::ReadWholeFile(dir_ / c.created), "new") << c.path;
        } else {
            // The expected text uses the normalised path, not the spelling passed in, so a
            // backslash row is reported with forward slashes.
            EXPECT_EQ(error, "Write outside save directory: " + NormalizeDataPath(c.path)) << c.path;
        }
    }
    // An error text alone does not prove that nothing was touched, so the disk is checked too.
    // Opening with "wb" would already have emptied or created a file before any later check.
    EXPECT_EQ(kstest::ReadWholeFile(dir_ / "outside.dat"), "keep");
    EXPECT_FALSE(fs::exists(dir_ / "x.dat"));
    EXPECT_FALSE(fs::exists(dir_ / "escape.dat"));
    // "../saves2/x" is relative to the scratch folder, so a leaked write would show up beside it,
    // in its parent.
    EXPECT_FALSE(fs::exists(dir_.path().parent_path() / "saves2"));
    EXPECT_FALSE(fs::exists("/tmp/kestrune-escape.dat"));
    EXPECT_FALSE(fs::exists(dir_ / "wavs"));
}

// Spells the messages out by hand. The table above builds its expected text with NormalizeDataPath
// and would not notice a change in that function.
TEST_F(FileAccessTest, MessageCarriesTheNormalisedPath) {
    EXPECT_EQ(TryWrite("..\\saves2\\x", "wb"), "Write outside save directory: ../saves2/x");
    EXPECT_EQ(TryWrite("D:\\x.dat", "rb+"), "Write outside save directory: x.dat");
}

// Being absolute is no reason for refusal: what counts is where the path leads. The /tmp row above
// is refused, while this one lies under the current directory's "saves".
TEST_F(FileAccessTest, AbsolutePathInsideTheSaveFolderIsAllowed) {
    fs::path target = dir_ / "saves" / "abs.dat";
    EXPECT_EQ(TryWrite(target.string(), "wb"), "");
    EXPECT_EQ(kstest::ReadWholeFile(target), "new");
}

// Each link sits inside "saves", so its path text looks allowed. The decision has to follow the
// link to its target.
TEST_F(FileAccessTest, SymbolicLinksCannotEscape) {
    fs::create_directory_symlink(dir_ / "outside", dir_ / "saves" / "dirlink");
    fs::create_symlink(dir_ / "outside.dat", dir_ / "saves" / "filelink.dat");
    // The target does not exist yet, and opening the link with "wb" would create it outside. A
    // check that resolves only existing files would miss this case.
    fs::create_symlink(dir_ / "outside" / "created.dat", dir_ / "saves" / "dangling.dat");
    fs::create_symlink(dir_ / "saves" / "existing.dat", dir_ / "saves" / "inner.dat");
    const WriteCase cases[] = {
        {"saves/dirlink/x.dat", "wb", nullptr},
        {"saves/filelink.dat", "wb", nullptr},
        {"saves/filelink.dat", "rb+", nullptr},
        {"saves/dangling.dat", "wb", nullptr},
        {"saves/inner.dat", "wb", "saves/existing.dat"},  // a link that stays inside is fine
    };
    for (const WriteCase& c : cases) {
        std::string error = TryWrite(c.path, c.mode);
        if (c.created) {
            EXPECT_EQ(error, "") << c.path;
            EXPECT_EQ(kstest::ReadWholeFile(dir_ / c.created), "new") << c.path;
        } else {
            // The message names the link as the caller wrote it, not the place it points to. These
            // paths are already in normal form, so they are compared directly.
            EXPECT_EQ(error, std::string("Write outside save directory: ") + c.path) << c.path;
        }
    }
    EXPECT_EQ(kstest::ReadWholeFile(dir_ / "outside.dat"), "keep");
    EXPECT_FALSE(fs::exists(dir_ / "outside" / "x.dat"));
    EXPECT_FALSE(fs::exists(dir_ / "outside" / "created.dat"));
}

// Both sides of the comparison must be resolved, the save folder as well as the target. With
// gSaveDirectory set to a link, its real name is accepted too, while "saves" is refused although
// the folder still exists.
TEST_F(FileAccessTest, SaveFolderReachedThroughALinkOrElsewhere) {
    fs::create_directories(dir_ / "real_saves");
    fs::create_directory_symlink(dir_ / "real_saves", dir_ / "linked_saves");
    gSaveDirectory = "linked_saves";
    EXPECT_EQ(TryWrite("linked_saves/a.dat", "wb"), "");
    EXPECT_EQ(TryWrite("real_saves/b.dat", "wb"), "");  // the same folder, canonically
    EXPECT_EQ(TryWrite("saves/c.dat", "wb"), "Write outside save directory: saves/c.dat");
    EXPECT_EQ(kstest::ReadWholeFile(dir_ / "real_saves" / "a.dat"), "new");

    fs::create_directories(dir_ / "build" / "test-profile");
    // The trailing slash must not change the outcome: a file in the folder is accepted and its
    // neighbour build/other.cfg is refused.
    gSaveDirectory = "build/test-profile/";
    EXPECT_EQ(TryWrite("build/test-profile/kestrune.cfg", "wb"), "");
    EXPECT_EQ(kstest::ReadWholeFile(dir_ / "build" / "test-profile" / "kestrune.cfg"), "new");
    EXPECT_EQ(TryWrite("build/other.cfg", "wb"), "Write outside save directory: build/other.cfg");
}

TEST_F(FileAccessTest, WritesAreNeverRedirectedByOverrides) {
    dir_.write("levels/L/custom/engine.wav", "override");
    IndexLevelOverrides("levels/L", false);
    // Proves that the override is active. Without this the write below would land in the right
    // place even if writes did follow overrides.
    ASSERT_EQ(ResolveDataPath("wavs/engine.wav"), "levels/L/custom/engine.wav");
    fs::create_directories(dir_ / "saves" / "wavs");
    EXPECT_EQ(TryWrite("saves/wavs/engine.wav", "wb"), "");
    EXPECT_EQ(kstest::ReadWholeFile(dir_ / "saves" / "wavs" / "engine.wav"), "new");
    EXPECT_EQ(kstest::ReadWholeFile(dir_ / "levels" / "L" / "custom" / "engine.wav"), "override");
}

TEST_F(FileAccessTest, ReadsGoThroughOverridesAndIgnoreCaseOnAMiss) {
    EXPECT_EQ(Read("D:\\models\\ball.m"), "stock ball");
    EXPECT_EQ(Read("D:\\GFX\\FXPAGE1.BMP"), "stock page");        // case-insensitive fallback
    EXPECT_EQ(Read("gamedata/Models/Ball.M"), "stock ball");
    EXPECT_EQ(Read("outside.dat"), "keep");                       // reads are not confined
    EXPECT_EQ(Read("models/missing.m"), "<null>");                // never throws for reads
    EXPECT_EQ(Read("MISSING/ball.m"), "<null>");

    // Differs in case from the requested ball.m, so the override lookup has to ignore case as
    // well.
    dir_.write("levels/L/custom/BALL.M", "custom ball");
    IndexLevelOverrides("D:\\levels\\L", false);
    EXPECT_EQ(Read("D:\\models\\ball.m"), "custom ball");
    EXPECT_EQ(Read("D:\\GFX\\FXPAGE1.BMP"), "stock page");
    // Indexing another level replaces the earlier entries. levels/M has no files here, so the
    // stock ball comes back.
    IndexLevelOverrides("levels/M", false);
    EXPECT_EQ(Read("D:\\models\\ball.m"), "stock ball");
}

// A null path or mode gives a null file, with no exception.
TEST_F(FileAccessTest, NullArgumentsOpenNothing) {
    EXPECT_EQ(OpenGameFile(nullptr, "rb"), nullptr);
    EXPECT_EQ(OpenGameFile("models/ball.m", nullptr), nullptr);
}

// A "+" in either position makes the mode a write, as in "rb+" and "r+b". Empty and null modes do
// not count as reads.
TEST(FileAccess, ReadModes) {
    struct { const char* mode; bool read; } cases[] = {
        {"r", true}, {"rb", true}, {"rt", true}, {"rb+", false}, {"r+", false}, {"r+b", false},
        {"w", false}, {"wb", false}, {"wb+", false}, {"a", false}, {"ab", false}, {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsReadMode(c.mode), c.read) << (c.mode ? c.mode : "null");
}

// A null kind becomes "Asset error" and a null detail "Unknown error", but an empty detail is
// kept, giving "Reader test: ".
TEST(AssetError, PrintsTheAssetLineThenThrows) {
    struct { const char* kind; const char* detail; const char* text; } cases[] = {
        {nullptr, "X", "Asset error: X"},
        {"ERROR", nullptr, "ERROR: Unknown error"},
        {nullptr, nullptr, "Asset error: Unknown error"},
        {"Initialisation Error", "Can't alloc memory for world mesh!",
         "Initialisation Error: Can't alloc memory for world mesh!"},
        {"Reader test", "", "Reader test: "},
    };
    for (const auto& c : cases) {
        // Capture has to start before the call and be collected after the catch, because the line
        // is printed before the exception leaves. If nothing is thrown, what stays empty and the
        // comparison fails.
        testing::internal::CaptureStderr();
        std::string what;
        try {
            ThrowAssetError(c.kind, c.detail);
        } catch (const std::runtime_error& e) {
            what = e.what();
        }
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(what, c.text);
        EXPECT_EQ(err, std::string("ASSET: ") + c.text + "\n");
    }
}

TEST(AssetError, LevelLoaderFatalError) {
    try {
        ThrowLevelLoaderFatalError();
        FAIL() << "did not throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Original level loader reported a fatal asset error");
    }
}

}  // namespace
