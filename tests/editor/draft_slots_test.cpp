// Draft slots, the draft list and its labels, and the level-table row of an
// export: slots in temporary folders, exports on the generated theme.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/circuit.h"
#include "editor/draft_slots.h"
#include "editor/editor_state.h"
#include "editor/theme_fixture.h"
#include "editor/track_draft.h"
#include "frontend/frontend_services.h"
#include "level/level_table.h"
#include "platform/file_access.h"
#include "generated_content.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace ks_editor;

namespace {

// Catches std::exception, so file system errors also become text here, not just the editor's own
// runtime errors.
template <class F>
std::string MessageOf(F f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Cuts each wide character to one byte, which is right only for ASCII; the labels in these tests
// hold nothing else.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// The editor state the draft and export calls change, put back after each test.
class DraftSlots : public kstest::GeneratedThemeTest {
protected:
    void SetUp() override
    {
        // A failed ASSERT inside the base SetUp returns from that function alone. The wrapper
        // stops this one as well, before anything is saved or changed.
        ASSERT_NO_FATAL_FAILURE(GeneratedThemeTest::SetUp());
        track_ = gEditorTrack;
        levelCount_ = gLevelCount;
        std::copy(std::begin(gCustomLevels), std::end(gCustomLevels), levels_);
        std::memcpy(selectedTrack_, gSelectedTrackPath, sizeof selectedTrack_);
        // Points the drafts folder at an empty scratch directory, so scans and saves do not touch
        // the user's own drafts.
        env_.set("KESTRUNE_EDITOR_DRAFTS", drafts_.path().string());
        gEditorDraftPaths.clear();
        gEditorDraftLabels.clear();
        gEditorSelectedDraft = 0;
        gEditorNameText.clear();
    }
    void TearDown() override
    {
        // The job has to end before the state it may use is put back. wait() leaves a stored
        // exception alone, where get() would throw it out of TearDown. The base TearDown comes
        // last for the same reason.
        if (gEditorBuildJob.valid()) gEditorBuildJob.wait();
        gEditorBuildJob = {};
        gEditorTrack = track_;
        gLevelCount = levelCount_;
        std::copy(std::begin(levels_), std::end(levels_), gCustomLevels);
        std::memcpy(gSelectedTrackPath, selectedTrack_, sizeof selectedTrack_);
        gEditorDraftPaths.clear();
        gEditorDraftLabels.clear();
        gEditorSelectedDraft = 0;
        gEditorNameText.clear();
        gEditorMode = gEditorTargetMode = Menu;
        gEditorExportPath.clear();
        gEditorExportIsTestDrive = false;
        gEditorStatus.clear();
        GeneratedThemeTest::TearDown();
    }
    // Runs the build job of a started export to its end; its error, "" when none.
    static std::string FinishJob()
    {
        // get() blocks until the job is done and leaves the future invalid, so this can be called
        // once per started export.
        return MessageOf([] { gEditorBuildJob.get(); });
    }

    kstest::ScratchDir drafts_;
    kstest::ScopedEnv env_;
    EditorTrack track_;
    int32_t levelCount_ = 0;
    LEVEL_ENTRY levels_[LEVEL_CUSTOM_MAX];
    char selectedTrack_[260];
};

} // namespace

TEST_F(DraftSlots, FreeSlotsSkipEveryFormOfATakenName)
{
    // The lowest number wins, so gaps are filled: with 1 and 3 present the answer is 2. A number
    // counts as taken if the plain name, or that name with .tmp or .building added, exists, so an
    // unfinished write keeps its slot.
    const struct {
        std::vector<std::string> present;
        std::string expected;
    } cases[] = {
        {{}, "track-0001.kttrack"},
        {{"track-0001.kttrack", "track-0003.kttrack"}, "track-0002.kttrack"},
        {{"track-0001.kttrack", "track-0002.kttrack.tmp"}, "track-0003.kttrack"},
        {{"track-0001.kttrack", "track-0002.kttrack.building"}, "track-0003.kttrack"},
        {{"track-0002.kttrack"}, "track-0001.kttrack"},
    };
    for (const auto& c : cases) {
        kstest::ScratchDir dir;
        for (const std::string& name : c.present) dir.write(name, "x");
        EXPECT_EQ(MakeFreeSlotPath(dir.path(), "track-", ".kttrack"), dir / c.expected) << c.expected;
    }
    kstest::ScratchDir levels;
    // Export slots are folders with no extension, and the same rule holds: a half-built folder for
    // 1 moves the answer to 2.
    fs::create_directories(levels / "kt-edit-0001.building");
    EXPECT_EQ(MakeFreeSlotPath(levels.path(), "kt-edit-", ""), levels / "kt-edit-0002");
}

TEST_F(DraftSlots, AllSlotsTaken)
{
    kstest::ScratchDir dir;
    char name[32];
    // Fills each number from 1 to the limit, so the search has to run off the end and throw.
    // Freeing 9999 afterwards shows that the last number is itself usable.
    for (int n = 1; n <= kMaxSlotNumber; ++n) {
        std::snprintf(name, sizeof name, "kt-test-%04d", n);
        // The temporary stream closes at the end of the statement, so thousands of files do not
        // stay open at once.
        std::ofstream(dir / name).put('x');
    }
    EXPECT_EQ(MessageOf([&] { MakeFreeSlotPath(dir.path(), "kt-test-", ""); }), "All track slots are occupied.");
    fs::remove(dir / "kt-test-9999");
    EXPECT_EQ(MakeFreeSlotPath(dir.path(), "kt-test-", ""), dir / "kt-test-9999");
}

TEST_F(DraftSlots, LabelsAreTheNameAndTheStem)
{
    const std::string thirty(30, 'n');
    // A readable header gives the name, cut to 24 characters and with escaped quotes undone; older
    // version numbers and a bare word are accepted. If the keyword is in another case, the version
    // is not a number, or the name is empty or never closed, the file's stem stands in for the
    // name. None of these throws.
    const struct {
        std::string text;
        std::string label;
    } cases[] = {
        {"KTTRACK 5 \"My circuit\"\n16 16\n", "My circuit  [track-0007]"},
        {"KTTRACK 2 \"Quoted \\\"name\\\"\"\n", "Quoted \"name\"  [track-0007]"},
        {"KTTRACK 5 Word\n", "Word  [track-0007]"},
        {"KTTRACK 5 \"" + thirty + "\"\n", std::string(24, 'n') + "  [track-0007]"},
        {"kttrack 5 \"Lower header\"\n", "track-0007  [track-0007]"},
        {"TRACK 5 \"Other header\"\n", "track-0007  [track-0007]"},
        {"KTTRACK 5 \"\"\n", "track-0007  [track-0007]"},
        {"KTTRACK x \"No version\"\n", "track-0007  [track-0007]"},
        {"KTTRACK 5 \"never closes", "track-0007  [track-0007]"},
        {"", "track-0007  [track-0007]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Narrow(DraftLabelFromText(c.text, "track-0007")), c.label) << c.text;
        // The same text read from a file must give the same label as the text passed directly.
        kstest::ScratchDir dir;
        EXPECT_EQ(Narrow(DraftLabel(dir.write("track-0007.kttrack", c.text))), c.label) << "file " << c.text;
    }
    EXPECT_EQ(Narrow(DraftLabel(drafts_ / "missing.kttrack")), "missing  [missing]");
}

// A 64 MiB draft whose name closes only at its end and a FIFO named like a
// draft do not stall the scan: it reads 4 KiB of regular files only, and both
// get their stem.
TEST_F(DraftSlots, ScanReadsLittleAndOnlyRegularFiles)
{
    drafts_.write("track-0001.kttrack", "KTTRACK 5 \"First\"\n");
    {
        std::ofstream big(drafts_ / "track-0002.kttrack", std::ios::binary);
        big << "KTTRACK 5 \"";
        // One block is 1 << 20 bytes, or 1 MiB, and 64 of them make the 64 MiB name.
        const std::string block(1 << 20, 'a');
        for (int i = 0; i < 64; ++i) big << block;
        big << "\"\n16 16\n";   // the name closes, far past what the scan reads
    }
    // Opening a FIFO for reading blocks until someone opens it for writing. A scan that opened it
    // would hang here, so the file type has to be checked first.
    ASSERT_EQ(::mkfifo((drafts_ / "track-0003.kttrack").c_str(), 0600), 0);
    // None of these belongs in the list: another extension, the extension in capitals, and a draft
    // in a subfolder. The list therefore has three entries.
    drafts_.write("notes.txt", "KTTRACK 5 \"Not a draft\"\n");
    drafts_.write("track-0004.KTTRACK", "KTTRACK 5 \"Other case\"\n");
    fs::create_directories(drafts_ / "sub");
    drafts_.write("sub/track-0009.kttrack", "KTTRACK 5 \"Below\"\n");
    // A stale selection past the end of the new list. The scan has to bring it back to the last of
    // three entries, index 2.
    gEditorSelectedDraft = 7;
    ScanTrackDrafts();
    ASSERT_EQ(gEditorDraftPaths.size(), 3u);
    EXPECT_EQ(gEditorDraftPaths[0], drafts_ / "track-0001.kttrack");
    std::vector<std::string> labels;
    for (const std::wstring& l : gEditorDraftLabels) labels.push_back(Narrow(l));
    EXPECT_EQ(labels, (std::vector<std::string>{"First  [track-0001]", "track-0002  [track-0002]",
                                                "track-0003  [track-0003]"}));
    EXPECT_EQ(gEditorSelectedDraft, 2);

    // A missing folder is treated as an empty list and not as an error, and the selection goes
    // back to 0.
    fs::remove_all(drafts_.path());
    ScanTrackDrafts();
    EXPECT_TRUE(gEditorDraftPaths.empty());
    EXPECT_EQ(gEditorSelectedDraft, 0);
}

TEST_F(DraftSlots, DraftsFolderVariable)
{
    EXPECT_EQ(EditorDraftsFolder(), drafts_.path());
    const fs::path saves = fs::path(gSaveDirectory) / "editor";
    // The casts give both elements the type const char*; without them the type of the braced list
    // could not be deduced from a literal and nullptr. An empty value must act like an unset
    // variable.
    for (const char* value : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
        kstest::ScopedEnv env;
        if (value) env.set("KESTRUNE_EDITOR_DRAFTS", value);
        else unsetenv("KESTRUNE_EDITOR_DRAFTS");
        EXPECT_EQ(EditorDraftsFolder(), saves) << (value ? "empty" : "unset");
    }
}

TEST_F(DraftSlots, SaveTakesTheNextFreeSlotAndKeepsEarlierOnes)
{
    drafts_.write("track-0001.kttrack", "KTTRACK 5 \"One\"\n");
    drafts_.write("track-0003.kttrack", "KTTRACK 5 \"Three\"\n");
    gEditorTrack = BuildStarterCircuit();
    // The typed name differs from the starter's "First circuit", so this shows that saving copies
    // the text field into the track.
    gEditorNameText = "Saved name";
    SaveDraftToNewSlot();
    EXPECT_EQ(gEditorTrack.name, "Saved name");
    const fs::path saved = drafts_ / "track-0002.kttrack";
    ASSERT_TRUE(fs::is_regular_file(saved));
    // Both tracks are compared in their written form, which covers whatever the draft format
    // stores without listing the fields.
    EXPECT_EQ(WriteTrackDraft(LoadTrackDraft(saved)), WriteTrackDraft(gEditorTrack));
    EXPECT_EQ(kstest::ReadWholeFile(drafts_ / "track-0001.kttrack"), "KTTRACK 5 \"One\"\n");
    // The save also rescans the folder. The new file sorts between the two old ones, at index 1,
    // yet the selection goes to the end of the list.
    ASSERT_EQ(gEditorDraftLabels.size(), 3u);
    EXPECT_EQ(Narrow(gEditorDraftLabels[1]), "Saved name  [track-0002]");
    EXPECT_EQ(gEditorSelectedDraft, 2) << "the last of the list";
    EXPECT_EQ(Narrow(gEditorStatus), "Track saved. Earlier versions are kept.");
}

// The export of gEditorTrack into the generated content, then its row.
class TrackList : public DraftSlots {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DraftSlots::SetUp());
        ASSERT_TRUE(kstest::MakeGeneratedContentView(root_.path()));
        // Exports write to relative paths such as levels/kt-edit-0001, so the content view has to
        // exist and be entered first. The pointer lets that happen here and not when the fixture
        // is constructed.
        cwd_ = std::make_unique<kstest::ScopedCurrentDir>(root_.path());
        gEditorTrack = BuildStarterCircuit();
        gEditorTrack.name = "Listed circuit";
    }
    void TearDown() override
    {
        // The base class waits for the job, which may still be using relative paths, so the
        // current directory is put back only after it.
        DraftSlots::TearDown();
        cwd_.reset();
    }

    kstest::ScratchDir root_;
    std::unique_ptr<kstest::ScopedCurrentDir> cwd_;
};

TEST_F(TrackList, AFullTableStartsNoExport)
{
    // The table is checked before anything else happens: no job starts, no folder is made and the
    // editor stays in its mode.
    gLevelCount = LEVEL_MAX;
    EXPECT_EQ(MessageOf([] { StartTrackExport(false); }), "Track list is full.");
    EXPECT_FALSE(gEditorBuildJob.valid());
    EXPECT_FALSE(fs::exists("levels/kt-edit-0001"));
    EXPECT_EQ(gEditorMode, Menu);
}

TEST_F(TrackList, TheExportBecomesTheLastRow)
{
    // The cases share one content folder, so the third export finds kt-edit-0001 taken and gets
    // 0002. Test drives use their own prefix and folder and so number from 1 separately. The last
    // case removes the .pan file before the row is added.
    const struct {
        bool testDrive;
        const char* folder;
        const char* path;
        uint32_t flags;
        bool withPan;
    } cases[] = {
        {false, "kt-edit-0001", "D:\\levels\\kt-edit-0001", 7u, true},
        {true, "kt-test-0001", "D:\\cache\\editor-test-drive\\kt-test-0001", 0u, true},
        {false, "kt-edit-0002", "D:\\levels\\kt-edit-0002", 7u, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Leaves exactly one free row. Appending raises the count, so it is set again for each
        // case.
        gLevelCount = LEVEL_MAX - 1;
        // A value left from an earlier export; the 8 expected below has to come from this one.
        gEditorExportStage = 5;
        StartTrackExport(c.testDrive);
        EXPECT_EQ(gEditorMode, ExportProgress);
        EXPECT_EQ(gEditorTargetMode, ExportProgress);
        EXPECT_EQ(gEditorExportIsTestDrive, c.testDrive);
        ASSERT_TRUE(gEditorBuildJob.valid());
        ASSERT_EQ(FinishJob(), "");
        EXPECT_EQ(gEditorExportStage.load(), 8);
        const fs::path pan = gEditorExportPath / (std::string(c.folder) + ".pan");
        float lap = 0.0f;
        {
            // The lap length is a four-byte float at byte 8 of the .pan file. The stream check
            // catches a missing or short file, and the block closes the file before it may be
            // removed.
            std::ifstream in(pan, std::ios::binary);
            in.seekg(8);
            in.read(reinterpret_cast<char*>(&lap), 4);
            ASSERT_TRUE(in) << pan;
        }
        // Rules out a zero length, which would make the cases with and without the .pan file look
        // the same.
        ASSERT_GT(lap, 1000.0f);
        if (!c.withPan) fs::remove(pan);

        AppendExportedLevelRow();
        EXPECT_EQ(gLevelCount, LEVEL_MAX);
        // Custom rows are stored apart from the stock ones, so the overall index LEVEL_MAX - 1 is
        // reduced by the stock count.
        const LEVEL_ENTRY& row = gCustomLevelBase[LEVEL_MAX - 1 - LEVEL_STOCK_COUNT];
        EXPECT_STREQ(row.folder, c.folder);
        EXPECT_STREQ(row.path, c.path);
        EXPECT_EQ(std::wstring(row.displayName), L"Listed circuit");
        // The row holds the stored length divided by 200, so 16000 would become 80. Without the
        // .pan file the row is still added, with length 0.
        EXPECT_EQ(row.lapLength, c.withPan ? lap / 200.0f : 0.0f);
        EXPECT_EQ(row.flags, c.flags);
        EXPECT_EQ(row.cupTier, -1);
        EXPECT_EQ(row.kind, LEVEL_KIND_CUSTOM_RACE);
        EXPECT_EQ(row.challengeMs, 0);
        EXPECT_STREQ(gSelectedTrackPath, c.path);
    }
    // Appending checks the limit for itself, with its own message, and does not rely on the check
    // made when the export started.
    gLevelCount = LEVEL_MAX;
    EXPECT_EQ(MessageOf([] { AppendExportedLevelRow(); }),
              "Track list is full. Restart after removing an unused track.");
}
