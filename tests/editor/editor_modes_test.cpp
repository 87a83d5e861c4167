// Editor modes, the per-frame easing and mode switch, the editor sounds and
// the palette filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/audio_services.h"
#include "audio/audio_system.h"
#include "audio/sound_bank.h"
#include "editor/circuit.h"
#include "editor/editor_modes.h"
#include "editor/editor_state.h"
#include "editor/module_catalogue.h"
#include "editor/theme_fixture.h"
#include "generated_content.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace ks_editor;

namespace {

// The editor state these calls change, at its start-up values, and put back.
class EditorModes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken before the first assignment below, so TearDown can put back the values from before
        // the test.
        saved_ = Snapshot();
        gEditorMode = gEditorTargetMode = Menu;
        gEditorMenuBarSlide = 0.0f;
        gEditorMenuBarTarget = 0.0f;
        gEditorPanelSlide = gEditorSettingsFade = 0.0f;
        gEditorPalette.clear();
        for (auto& list : gEditorPaletteLists) list.clear();
        gEditorSearchText.clear();
        gEditorPaletteCategory = gEditorPaletteRow = 0;
        // No sound ids and no audio system: PlayEditorSound then returns 0 and loads nothing, so
        // mode changes stay silent unless a test creates its own audio.
        gEditorSoundIds.clear();
        gAudio = nullptr;
    }
    void TearDown() override
    {
        // A test that stops early can leave an export running, so it is waited for before its
        // future is dropped and the globals change back.
        if (gEditorBuildJob.valid()) gEditorBuildJob.wait();
        gEditorBuildJob = {};
        gEditorSoundIds.clear();
        Restore(saved_);
    }

    // Snapshot fills this by position, so the order of the members here must match its list. A new
    // member needs a place in Snapshot and a line in Restore as well. The palette, the track and
    // the texts are full copies, while audio is only the pointer.
    struct STATE {
        int32_t mode, target, category, module, paletteCategory, paletteRow, cursorColumn, cursorRow;
        float menuBarTarget, menuBarSlide, panelSlide, settingsFade, scroll, scrollTarget, pitch, yaw, distance,
            pitchTarget, yawTarget, distanceTarget, focusX, focusZ;
        std::string search, nameText;
        std::vector<Decoration> palette;
        EditorTrack track;
        AudioSystem* audio;
    };
    // Swapping two neighbours of the same type here would still compile and then restore each into
    // the other's global.
    static STATE Snapshot()
    {
        return {gEditorMode,          gEditorTargetMode,   gEditorCategory,  gEditorModule,
                gEditorPaletteCategory, gEditorPaletteRow, gEditorCursorColumn, gEditorCursorRow,
                gEditorMenuBarTarget, gEditorMenuBarSlide, gEditorPanelSlide, gEditorSettingsFade,
                gEditorPaletteScroll, gEditorPaletteScrollTarget, gEditorPitch, gEditorYaw,
                gEditorDistance,      gEditorPitchTarget,  gEditorYawTarget, gEditorDistanceTarget,
                gEditorFocusX,        gEditorFocusZ,       gEditorSearchText, gEditorNameText,
                gEditorPalette,       gEditorTrack,        gAudio};
    }
    // Besides the saved values, this sets the typing and placing flags and the dialog row to fixed
    // values, since STATE does not hold them.
    static void Restore(const STATE& s)
    {
        gEditorMode = s.mode, gEditorTargetMode = s.target, gEditorCategory = s.category, gEditorModule = s.module;
        gEditorPaletteCategory = s.paletteCategory, gEditorPaletteRow = s.paletteRow;
        gEditorCursorColumn = s.cursorColumn, gEditorCursorRow = s.cursorRow;
        gEditorMenuBarTarget = s.menuBarTarget, gEditorMenuBarSlide = s.menuBarSlide;
        gEditorPanelSlide = s.panelSlide, gEditorSettingsFade = s.settingsFade;
        gEditorPaletteScroll = s.scroll, gEditorPaletteScrollTarget = s.scrollTarget;
        gEditorPitch = s.pitch, gEditorYaw = s.yaw, gEditorDistance = s.distance;
        gEditorPitchTarget = s.pitchTarget, gEditorYawTarget = s.yawTarget, gEditorDistanceTarget = s.distanceTarget;
        gEditorFocusX = s.focusX, gEditorFocusZ = s.focusZ;
        gEditorSearchText = s.search, gEditorNameText = s.nameText;
        gEditorPalette = s.palette;
        gEditorTrack = s.track;
        gAudio = s.audio;
        gEditorSearchActive = gEditorNameEditActive = false;
        gEditorPlacing = gEditorPlacingObjects = false;
        gEditorDialogRow = 0;
        // The lists hold indices into gEditorPalette, which has just been replaced, so the old
        // ones would point at the wrong entries.
        for (auto& list : gEditorPaletteLists) list.clear();
    }
    // Frames of 1/60 s until the mode is `mode` (at most `limit`); the frames run.
    static int FramesUntilMode(int32_t mode, int limit = 600)
    {
        // A mode of -1 is never reached, so callers pass it to run exactly `limit` frames. A
        // result equal to `limit` can also mean that the wanted mode did not arrive.
        int frames = 0;
        while (gEditorMode != mode && frames < limit) {
            UpdateEditorAnimation(1.0f / 60.0f);
            ++frames;
        }
        return frames;
    }

    STATE saved_;
};

// Sets only the name and category, which is what the filter tests vary; the other fields keep
// their defaults.
Decoration Named(const char* name, int32_t category)
{
    Decoration d;
    d.name = name;
    d.category = category;
    return d;
}

} // namespace

TEST_F(EditorModes, EveryModeStartsWithItsPlacingAndTypingState)
{
    for (int32_t mode = 0; mode < kEditorModeCount; ++mode) {
        SCOPED_TRACE(mode);
        // Every value starts different from what a switch should leave, so a pass cannot succeed
        // on leftovers from the mode before.
        gEditorSearchActive = gEditorNameEditActive = true;
        gEditorPlacing = gEditorPlacingObjects = true;
        gEditorDialogRow = 3;
        gEditorPanelSlide = 0.7f;
        gEditorCategory = 4;
        gEditorPaletteRow = 6;
        gEditorPaletteScroll = gEditorPaletteScrollTarget = 11.0f;
        SetEditorMode(mode);
        EXPECT_EQ(gEditorMode, mode);
        EXPECT_EQ(gEditorTargetMode, mode);
        EXPECT_EQ(gEditorPlacing, mode == PlaceModules || mode == PlaceObjects);
        EXPECT_EQ(gEditorPlacingObjects, mode == PlaceObjects);
        EXPECT_FALSE(gEditorSearchActive);
        EXPECT_FALSE(gEditorNameEditActive);
        EXPECT_EQ(gEditorDialogRow, 0);
        // These three modes have a panel that slides in, so they start it at 0; the others leave
        // the slide at 0.7.
        const bool panel = mode == ModulePalette || mode == ObjectPalette || mode == TrackSettings;
        EXPECT_EQ(gEditorPanelSlide, panel ? 0.0f : 0.7f);
        // Entering a palette puts the carousel straight on the current choice: category 4 for
        // modules, row 6 for objects. Scroll and target are set together, so nothing eases on
        // entry; other modes keep 11.
        const float carousel = mode == ModulePalette ? 4.0f : mode == ObjectPalette ? 6.0f : 11.0f;
        EXPECT_EQ(gEditorPaletteScroll, carousel);
        EXPECT_EQ(gEditorPaletteScrollTarget, carousel);
    }
}

TEST_F(EditorModes, ReturnToTheMenuBar)
{
    SetEditorMode(SaveDialog);
    gEditorNameEditActive = true;
    ReturnToEditorMenu();
    EXPECT_EQ(gEditorMode, Menu) << "a dialog switches in the call";
    EXPECT_EQ(gEditorTargetMode, Menu);
    EXPECT_FALSE(gEditorNameEditActive);
    EXPECT_EQ(gEditorMenuBarTarget, 1.0f);

    // The return above asked for the menu bar, so it is hidden again before the panel part starts.
    gEditorMenuBarTarget = 0.0f;
    gEditorMenuBarSlide = 0.0f;
    SetEditorMode(ObjectPalette);
    // 30 frames are 0.5 s, a little more than the 0.4 s the panel needs to slide in.
    const int in = FramesUntilMode(-1, 30);
    EXPECT_EQ(in, 30);
    EXPECT_EQ(gEditorPanelSlide, 1.0f) << "the panel is in after 0.4 s";
    ReturnToEditorMenu();
    EXPECT_EQ(gEditorMode, ObjectPalette) << "the panel slides out first";
    EXPECT_EQ(gEditorTargetMode, Menu);
    // Sliding out takes 0.4 s, which is 24 frames at 60 per second; one frame either way allows
    // for rounding in the summed steps.
    const int out = FramesUntilMode(Menu);
    EXPECT_GE(out, 23);
    EXPECT_LE(out, 25);
    EXPECT_EQ(gEditorPanelSlide, 0.0f);
    EXPECT_EQ(gEditorMenuBarTarget, 1.0f);
    EXPECT_FALSE(gEditorPlacing);

    // The overview of the settings fades out before the switch as well.
    gEditorMenuBarTarget = 0.0f;
    gEditorMenuBarSlide = 0.0f;
    SetEditorMode(TrackSettings);
    // 60 frames are one second, enough for the 0.8 s fade to reach its end.
    FramesUntilMode(-1, 60);
    EXPECT_EQ(gEditorSettingsFade, 1.0f);
    ReturnToEditorMenu();
    // 0.8 s at 60 frames per second is 48 frames, again with one frame of tolerance.
    const int settings = FramesUntilMode(Menu);
    EXPECT_GE(settings, 47) << "0.8 s of fade";
    EXPECT_LE(settings, 49);
}

TEST_F(EditorModes, ARequestWaitsForTheMenuBarToHide)
{
    // The bar starts fully shown, and only the target mode is set, so the update itself must hold
    // the switch back. From 1 to 0 at 2 per second is 0.5 s, or 30 frames.
    gEditorMenuBarSlide = 1.0f;
    gEditorMenuBarTarget = 0.0f;
    gEditorTargetMode = PlaceModules;
    const int frames = FramesUntilMode(PlaceModules);
    EXPECT_GE(frames, 29);
    EXPECT_LE(frames, 31) << "the bar hides at 2 per second";
    EXPECT_TRUE(gEditorPlacing);
}

TEST_F(EditorModes, EasingFollowsItsFactor)
{
    // Two ordinary steps, the upper limit itself, one above it and a negative one.
    for (const float dt : {1.0f / 60.0f, 0.05f, 0.1f, 0.5f, -1.0f}) {
        SCOPED_TRACE(dt);
        // The step is limited to 0 to 0.1 s: 0.5 counts as 0.1, and -1 counts as 0, which gives a
        // factor of 0 and moves nothing.
        const float used = std::min(std::max(dt, 0.0f), 0.1f);
        // The share of the remaining way covered in one step. For 1/60 s it is 1 - e^-0.2, about
        // 0.18; for 0.1 s it is 1 - e^-1.2, about 0.70.
        const float f = 1.0f - std::exp(-12.0f * used);
        // Mode and target are equal, so the update only eases and no mode switch can disturb the
        // values.
        gEditorMode = gEditorTargetMode = PlaceModules;
        gEditorPitch = 0.5f, gEditorPitchTarget = 1.5f;
        gEditorYaw = 0.0f, gEditorYawTarget = -2.0f;
        gEditorDistance = 8000.0f, gEditorDistanceTarget = 4000.0f;
        gEditorPaletteScroll = 0.0f, gEditorPaletteScrollTarget = 10.0f;
        gEditorCursorColumn = 3, gEditorCursorRow = 4;
        gEditorPanX = 100.0f, gEditorPanZ = -50.0f;
        gEditorFocusX = gEditorFocusZ = 0.0f;
        gEditorMenuBarSlide = 0.0f, gEditorMenuBarTarget = 1.0f;
        const float clock = gEditorClock;
        UpdateEditorAnimation(dt);
        EXPECT_FLOAT_EQ(gEditorClock, clock + used);
        // Each eased value becomes start + (target - start) * f; the pitch has 1.0 to go from 0.5.
        EXPECT_NEAR(gEditorPitch, 0.5f + 1.0f * f, 1e-5f);
        EXPECT_NEAR(gEditorYaw, -2.0f * f, 1e-5f);
        EXPECT_NEAR(gEditorDistance, 8000.0f - 4000.0f * f, 1e-2f);
        EXPECT_NEAR(gEditorPaletteScroll, 10.0f * f, 1e-4f);
        // The focus target is the cursor cell times 1000 plus the pan: 3 * 1000 + 100 = 3100 here,
        // and 4 * 1000 - 50 = 3950 for the row.
        EXPECT_NEAR(gEditorFocusX, 3100.0f * f, 1e-2f);
        EXPECT_NEAR(gEditorFocusZ, 3950.0f * f, 1e-2f);
        // The menu bar moves linearly instead, at 2 per second and stopping at 1, so a 0.1 s step
        // gives 0.2.
        EXPECT_NEAR(gEditorMenuBarSlide, std::min(1.0f, 2.0f * used), 1e-6f);
    }
    // Placing objects, the focus follows the object cursor.
    gEditorMode = gEditorTargetMode = PlaceObjects;
    gEditorObjectCursorX = 1234.0f, gEditorObjectCursorZ = 567.0f;
    // Without pan, the object cursor alone is the focus target.
    gEditorPanX = gEditorPanZ = 0.0f;
    gEditorFocusX = gEditorFocusZ = 0.0f;
    UpdateEditorAnimation(0.1f);
    const float f = 1.0f - std::exp(-1.2f);
    EXPECT_NEAR(gEditorFocusX, 1234.0f * f, 1e-2f);
    EXPECT_NEAR(gEditorFocusZ, 567.0f * f, 1e-2f);
}

TEST_F(EditorModes, TargetsThatDoMoreThanSwitch)
{
    gEditorTrack.name = "Track name";
    // Differs from the track's name, so the check below shows that opening the save dialog copies
    // the name into the edit text.
    gEditorNameText = "old";
    gEditorTargetMode = SaveDialog;
    // One frame is enough, because SetUp left the menu bar hidden and there is nothing to wait
    // for.
    UpdateEditorAnimation(1.0f / 60.0f);
    EXPECT_EQ(gEditorMode, SaveDialog);
    EXPECT_TRUE(gEditorNameEditActive);
    EXPECT_EQ(gEditorNameText, "Track name");

    // Load: the drafts are scanned again and the dialog row is the selection.
    kstest::ScratchDir drafts;
    // Points the draft scan at the scratch directory, so only the three files written below are
    // found.
    kstest::ScopedEnv env{{"KESTRUNE_EDITOR_DRAFTS", drafts.path().string()}};
    for (const char* name : {"track-0001.kttrack", "track-0002.kttrack", "track-0003.kttrack"})
        drafts.write(name, "KTTRACK 5 \"x\"\n");
    // Emptied, so the three paths expected later can only come from a new scan.
    gEditorDraftPaths.clear();
    gEditorSelectedDraft = 2;
    // Entering a mode sets the dialog row to 0, so the 2 found after the switch must come from
    // gEditorSelectedDraft.
    SetEditorMode(Menu);
    gEditorTargetMode = LoadDialog;
    UpdateEditorAnimation(1.0f / 60.0f);
    EXPECT_EQ(gEditorMode, LoadDialog);
    EXPECT_EQ(gEditorDraftPaths.size(), 3u);
    EXPECT_EQ(gEditorDialogRow, 2);
    // The draft lists are not part of STATE, so the test clears them itself.
    gEditorDraftPaths.clear();
    gEditorDraftLabels.clear();
    gEditorSelectedDraft = 0;
}

TEST_F(EditorModes, TheExportTargetStartsTheExport)
{
    ASSERT_NE(kstest::GeneratedEditorTheme(), nullptr);
    kstest::ScratchDir root;
    ASSERT_TRUE(kstest::MakeGeneratedContentView(root.path()));
    // The export path is relative, so the track is written below the scratch directory. Declared
    // after root, this object is destroyed first and the former directory is current again before
    // root goes.
    kstest::ScopedCurrentDir cwd(root.path());
    // The assets are not part of STATE; they are moved out here and back at the end.
    EditorAssets saved = std::move(gEditorAssets);
    gEditorAssets = *kstest::GeneratedEditorTheme();
    gEditorTrack = BuildStarterCircuit();
    gEditorTargetMode = ExportProgress;
    UpdateEditorAnimation(1.0f / 60.0f);
    EXPECT_EQ(gEditorMode, ExportProgress);
    EXPECT_FALSE(gEditorExportIsTestDrive);
    EXPECT_EQ(gEditorExportPath, fs::path("levels/kt-edit-0001"));
    ASSERT_TRUE(gEditorBuildJob.valid());
    // get() waits for the job and rethrows its exception, so the file check below cannot run too
    // early and no job is still writing when the directory goes.
    EXPECT_NO_THROW(gEditorBuildJob.get());
    EXPECT_TRUE(fs::is_regular_file("levels/kt-edit-0001/kt-edit-0001.w"));
    gEditorAssets = std::move(saved);
    gEditorExportPath.clear();
}

TEST_F(EditorModes, ActiveVariantsFollowTheChosenModulesStyle)
{
    // Finds the first category whose two styles start from different modules; the loop condition
    // ends the search at the first hit.
    int32_t twoStyles = -1;
    for (int32_t c = 0; c < kModuleCategoryCount && twoStyles < 0; ++c)
        if (kModuleCategories[c].firstStyleDefault != kModuleCategories[c].secondStyleDefault) twoStyles = c;
    ASSERT_GE(twoStyles, 0);
    const ModuleCategory& c = kModuleCategories[twoStyles];
    const std::vector<int32_t> first = CollectModuleVariants(c.firstStyleDefault);
    const std::vector<int32_t> second = CollectModuleVariants(c.secondStyleDefault);
    // If the lists were equal, the checks below could not tell which style was picked.
    ASSERT_NE(first, second);
    // The last variant rather than the default, so a longer list has to be searched and not just
    // compared with its first entry.
    gEditorModule = second.back();
    EXPECT_EQ(GetActiveVariants(twoStyles), second);
    gEditorModule = first.back();
    EXPECT_EQ(GetActiveVariants(twoStyles), first);
    // A module of another category (the eyedropper's pick): the first style.
    int32_t other = -1;
    // Takes the lowest id from 2 up that is in neither list. If there were none, other would stay
    // -1, which belongs to neither list as well.
    for (int32_t m = 2; m < kModuleIdCount && other < 0; ++m)
        if (std::find(first.begin(), first.end(), m) == first.end() &&
            std::find(second.begin(), second.end(), m) == second.end())
            other = m;
    gEditorModule = other;
    EXPECT_EQ(GetActiveVariants(twoStyles), first);
}

TEST_F(EditorModes, SoundsLoadOnceAndMissingOnesStaySilent)
{
    gAudio = nullptr;
    EXPECT_EQ(PlayEditorSound("menuin"), 0);
    EXPECT_TRUE(gEditorSoundIds.empty()) << "nothing is loaded without an audio system";

    kstest::ScratchDir root;
    ASSERT_TRUE(kstest::MakeGeneratedContentView(root.path()));
    kstest::ScopedCurrentDir cwd(root.path());
    AudioSystem* audio = CreateAudioSystem();
    gAudio = audio;
    // Later sizes are compared with this one, so the count of sounds already in the bank does not
    // matter.
    const size_t bank = audio->impl->soundBank.size();
    EXPECT_NE(PlayEditorSound("menuin"), 0);
    ASSERT_EQ(gEditorSoundIds.count("menuin"), 1u);
    const int32_t id = gEditorSoundIds["menuin"];
    EXPECT_GE(uint32_t(id), kFirstCustomSoundId);
    EXPECT_NE(PlayEditorSound("menuin"), 0);
    EXPECT_EQ(gEditorSoundIds["menuin"], id);
    EXPECT_EQ(audio->impl->soundBank.size(), bank + 1) << "two plays, one load";
    EXPECT_GT(audio->impl->soundBank[uint32_t(id)].samples.size(), 1000u);

    // Removed before its first play, so loading fails. The failure is reported once on stderr and
    // kept in the map as id 0.
    ASSERT_TRUE(fs::remove(root / "wavs/edit/rotate.wav"));
    testing::internal::CaptureStderr();
    PlayEditorSound("rotate");
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("wavs/edit/rotate.wav"), std::string::npos) << report;
    EXPECT_EQ(gEditorSoundIds["rotate"], 0);
    // The file is there again with usable sound data, so a second attempt would succeed and give a
    // non-zero id. The 0 that remains shows the failure was remembered.
    root.write("wavs/edit/rotate.wav", kstest::ReadWholeFile(root / "wavs/edit/menuin.wav"));
    PlayEditorSound("rotate");
    EXPECT_EQ(gEditorSoundIds["rotate"], 0) << "not retried";
    EXPECT_EQ(audio->impl->soundBank.size(), bank + 1);

    // Must come before the audio system is destroyed, since the sounds are taken out of its bank.
    ReleaseEditorSounds();
    EXPECT_TRUE(gEditorSoundIds.empty());
    EXPECT_EQ(audio->impl->soundBank.size(), bank) << "the editor's sounds leave the bank";
    // The global is put back first, so it never points at the destroyed system.
    gAudio = saved_.audio;
    DestroyAudioSystem(audio);
}

TEST_F(EditorModes, TheStatusLineWidensEachByte)
{
    // Where char is signed, this byte is negative and a plain widening would extend its sign; the
    // expected character is 0xe9 itself.
    SetEditorStatus("Track saved. \xe9");
    EXPECT_EQ(gEditorStatus, std::wstring(L"Track saved. ") + wchar_t(0xe9));
    SetEditorStatus("");
    EXPECT_TRUE(gEditorStatus.empty());
}

TEST_F(EditorModes, TheFilterListsMatchesByCategory)
{
    // Two entries per category in order, so indices 0 and 1 belong to category 0, 2 and 3 to
    // category 1, and so on. The lists in the table hold these indices.
    gEditorPalette = {Named("Pickup", 0), Named("Star", 0),     Named("Barrel", 1),         Named("Beach ball", 1),
                      Named("crate", 2),  Named("BARROW", 2),   Named("Particles: Snow", 3), Named("Sound: market/till", 3)};
    // Matching looks for the text anywhere in the name and ignores case. The chosen category stays
    // if it still has matches; otherwise the first one with matches is taken. For "barr" with
    // category 3 chosen, list 3 is empty and list 1 holds Barrel, so 1 is chosen. With no match at
    // all the choice stays.
    const struct {
        const char* search;
        int32_t selectedBefore;
        std::vector<int32_t> lists[4];
        int32_t selectedAfter;
    } cases[] = {
        {"", 2, {{0, 1}, {2, 3}, {4, 5}, {6, 7}}, 2},
        {"BARR", 1, {{}, {2}, {5}, {}}, 1},
        {"barr", 3, {{}, {2}, {5}, {}}, 1},
        {"crate", 1, {{}, {}, {4}, {}}, 2},
        {"a", 0, {{1}, {2, 3}, {4, 5}, {6, 7}}, 0},
        {"nothing matches this", 3, {{}, {}, {}, {}}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        gEditorSearchText = c.search;
        gEditorPaletteCategory = c.selectedBefore;
        // Row and scroll start away from 0, so the reset by the filter can be seen.
        gEditorPaletteRow = 4;
        gEditorPaletteScroll = gEditorPaletteScrollTarget = 3.0f;
        FilterEditorPalette();
        for (int k = 0; k < 4; ++k) EXPECT_EQ(gEditorPaletteLists[k], c.lists[k]) << "category " << k;
        EXPECT_EQ(gEditorPaletteCategory, c.selectedAfter);
        EXPECT_EQ(gEditorPaletteRow, 0);
        EXPECT_EQ(gEditorPaletteScroll, 0.0f);
        EXPECT_EQ(gEditorPaletteScrollTarget, 0.0f);
    }
}

TEST_F(EditorModes, TheSelectedEntryOrTheLibrarysMessage)
{
    gEditorPalette = {Named("Pickup", 0), Named("Star", 0), Named("Barrel", 1)};
    FilterEditorPalette();
    gEditorPaletteCategory = 1;
    gEditorPaletteRow = 0;
    EXPECT_EQ(GetSelectedPaletteEntry().name, "Barrel");
    // Comparing addresses shows that the entry itself is returned and not a copy: row 0 of
    // category 1 is palette index 2.
    EXPECT_EQ(&GetSelectedPaletteEntry(), &gEditorPalette[2]);
    const struct {
        // A row just past the end, a negative row, a category without entries, and categories
        // above and below the four lists.
        int32_t category, row;
    } outside[] = {{1, 1}, {1, -1}, {2, 0}, {4, 0}, {-1, 0}};
    for (const auto& o : outside) {
        gEditorPaletteCategory = o.category;
        gEditorPaletteRow = o.row;
        // Starts empty in each pass, so a call that does not throw fails the comparison.
        std::string message;
        try {
            GetSelectedPaletteEntry();
        } catch (const std::out_of_range& e) {
            message = e.what();
        }
        EXPECT_EQ(message, "invalid vector subscript") << o.category << " " << o.row;
    }
}
