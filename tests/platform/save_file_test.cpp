// The one writer of saves: whole file through "<target>.tmp" or nothing, and
// the first failure as the reason.
#include "platform/save_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_access.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Works in a scratch current directory, so relative targets stay inside it.
class SaveFileTest : public testing::Test {
protected:
    bool Save(const std::string& path, const std::string& text, SAVE_FILE_OPTIONS options = {}) {
        // Both outputs are reset before each call, so a value seen afterwards was set by this save
        // and not left from an earlier one.
        reason_.clear();
        failure_ = SAVE_FILE_FAILURE(0);
        return WriteSaveFile(path, text, options, &reason_, &failure_);
    }
    kstest::ScratchDir dir_;
    kstest::ScopedCurrentDir cwd_{dir_.path()};
    std::string reason_;
    SAVE_FILE_FAILURE failure_ = SAVE_FILE_FAILURE(0);
};

TEST_F(SaveFileTest, WritesTheWholeFileAndLeavesNoTemporary) {
    // None of the folders exist yet, so the save has to create the whole chain.
    ASSERT_TRUE(Save("saves/deep/er/game.cfg", "first\n"));
    EXPECT_EQ(kstest::ReadWholeFile("saves/deep/er/game.cfg"), "first\n");
    ASSERT_TRUE(Save("saves/deep/er/game.cfg", "second, longer\n"));
    EXPECT_EQ(kstest::ReadWholeFile("saves/deep/er/game.cfg"), "second, longer\n");
    // Empty text is a valid save. It must leave an empty file, with nothing of the longer content
    // before it.
    ASSERT_TRUE(Save("saves/deep/er/game.cfg", ""));
    EXPECT_EQ(kstest::ReadWholeFile("saves/deep/er/game.cfg"), "");
    EXPECT_FALSE(fs::exists("saves/deep/er/game.cfg.tmp"));
    EXPECT_TRUE(reason_.empty());
}

TEST_F(SaveFileTest, EachFailureKeepsTheOldFileAndSaysWhatFailedFirst) {
    // One failing save. Either setup field may be null, in which case that step is skipped.
    struct Case {
        const char* what;
        // The last element only forces its parent to exist as a folder. "s/a.cfg.tmp/x" puts a
        // folder where the temporary file should go, so writing fails. "s/b.cfg/x" puts one at the
        // target, so the temporary is written and the replacement fails.
        const char* blocker;       // a folder made first
        const char* file;          // a file made first
        SAVE_FILE_OPTIONS options;
        const char* target;
        const char* reason;
        SAVE_FILE_FAILURE failure;
    } cases[] = {
        {"temporary file blocked", "s/a.cfg.tmp/x", nullptr, {}, "s/a.cfg", "s/a.cfg.tmp: Is a directory",
         SAVE_FAILED_WRITE},
        {"target is a folder", "s/b.cfg/x", nullptr, {}, "s/b.cfg",
         "cannot replace s/b.cfg with s/b.cfg.tmp: Is a directory", SAVE_FAILED_REPLACE},
        {"target is a folder, copy fails too", "s/c.cfg/x", nullptr, {.copyWhenRenameFails = true}, "s/c.cfg",
         "cannot replace s/c.cfg with s/c.cfg.tmp: Is a directory", SAVE_FAILED_REPLACE},
        {"folder through a file", nullptr, "s/file", {}, "s/file/d.cfg", "s/file: ", SAVE_FAILED_WRITE},
        {"outside the save folder", nullptr, nullptr, {.guarded = true}, "elsewhere/e.cfg",
         "Write outside save directory: elsewhere/e.cfg.tmp", SAVE_FAILED_WRITE},
    };
    // Matters for the guarded row, whose target under "elsewhere" lies outside "s" and is refused
    // at its temporary file.
    gSaveDirectory = "s";
    for (const Case& c : cases) {
        if (c.blocker) fs::create_directories(c.blocker);
        if (c.file) dir_.write(c.file, "old");
        EXPECT_FALSE(Save(c.target, "new", c.options)) << c.what;
        // A prefix test: rfind limited to position 0 returns 0 only when reason_ starts with the
        // text. The "s/file: " row leaves the system's own wording open.
        EXPECT_EQ(reason_.rfind(c.reason, 0), 0u) << c.what << ": " << reason_;
        EXPECT_EQ(failure_, c.failure) << c.what;
        // No temporary file is left behind (the first case's is the blocking folder).
        EXPECT_EQ(fs::exists(std::string(c.target) + ".tmp"), c.blocker && fs::path(c.blocker).parent_path() ==
                                                                             fs::path(std::string(c.target) + ".tmp"))
            << c.what;
        // For "s/file/d.cfg" the parent is a file holding "old". The failed save must not replace
        // it with a folder.
        if (c.file) {
            EXPECT_EQ(kstest::ReadWholeFile(c.file), "old") << c.what;
        }
    }
    gSaveDirectory = "saves";
}

} // namespace
