// The editor-side object steps: previews, orientation controls, and the two
// tracks of live objects the test drive then races on.
#include "editor/object_scenarios.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "editor/circuit.h"
#include "editor/editor_commands.h"
#include "editor/editor_frame.h"
#include "editor/editor_modes.h"
#include "editor/editor_state.h"
#include "editor/editor_view.h"
#include "editor/placed_objects.h"
#include "frontend/menu/menu_controller.h"

namespace ks_editor {

namespace {

void Fail(const char* message) { throw std::runtime_error(message); }

// The menu controller's way of giving the editor an action: the editor page's
// input handler (HandleEditorCommand once the editor has filled its page).
void SendEditorAction(int32_t action)
{
    // Before the editor has set up its page either pointer may be null, so the global menu and the
    // plain command handler stand in.
    MENU_STATE* menu = gEditorMenu ? gEditorMenu : &gMenu;
    const MENU_PAGE_INPUT input = gEditorMenuPage.input ? gEditorMenuPage.input : HandleEditorCommand;
    input(menu, action);
}

// The first visible entry that `accept` takes, searched in one category.
template <typename Accept> const Decoration* FirstVisible(int32_t category, Accept accept)
{
    // The result points into gEditorPalette and is good only until the palette is rebuilt. Null
    // means no match.
    for (int32_t index : gEditorPaletteLists[category]) {
        const Decoration& d = gEditorPalette.at(size_t(index));
        if (accept(d)) return &d;
    }
    return nullptr;
}

// The selection state the rotation check changes.
struct RotationState {
    int32_t mode, category, row, yaw, pitch;
    bool rotateVertical;
    float objectX, objectZ;
    int32_t column, gridRow;

    static RotationState Take()
    {
        // The values are matched to the members by position. Many share a type, so a swapped pair
        // would still compile and restore the wrong fields.
        return {gEditorMode,          gEditorPaletteCategory, gEditorPaletteRow,    gEditorObjectYaw,
                gEditorObjectPitch,   gEditorRotateVertical,  gEditorObjectCursorX, gEditorObjectCursorZ,
                gEditorCursorColumn,  gEditorCursorRow};
    }
    void Put() const
    {
        gEditorPaletteCategory = category, gEditorPaletteRow = row;
        gEditorObjectYaw = yaw, gEditorObjectPitch = pitch, gEditorRotateVertical = rotateVertical;
        gEditorObjectCursorX = objectX, gEditorObjectCursorZ = objectZ;
        gEditorCursorColumn = column, gEditorCursorRow = gridRow;
        // The mode is set last, when the old selection is already back in place.
        SetEditorMode(mode);
    }
};

// Puts the remembered state back however the check ends.
class RotationGuard {
public:
    RotationGuard() : saved_(RotationState::Take()) {}
    // Covers the path where a failed check throws out of RunRotationCheck.
    ~RotationGuard() { Restore(); }
    void Restore()
    {
        if (restored_) return;
        // Marked before the work, so the destructor does nothing after an explicit Restore and
        // does not try again if Put throws.
        restored_ = true;
        saved_.Put();
    }

private:
    RotationState saved_;
    bool restored_ = false;
};

} // namespace

// The row is a position in the category's visible list, not an index into gEditorPalette. The
// lowest category with a match wins, and both outputs stay untouched when nothing is found.
bool FindVisiblePaletteEntry(int32_t liveType, int32_t& category, int32_t& row)
{
    for (int32_t c = 0; c < kObjectPaletteCategories; ++c) {
        const std::vector<int32_t>& list = gEditorPaletteLists[c];
        for (size_t r = 0; r < list.size(); ++r) {
            if (gEditorPalette.at(size_t(list[r])).liveType != liveType) continue;
            category = c;
            row = int32_t(r);
            return true;
        }
    }
    return false;
}

void SelectPaletteEntryByType(int32_t liveType)
{
    int32_t category = 0, row = 0;
    if (!FindVisiblePaletteEntry(liveType, category, row)) Fail("Missing rotation test object");
    gEditorPaletteCategory = category;
    gEditorPaletteRow = row;
}

void ShowObjectPreview(int32_t liveType)
{
    int32_t category = 0, row = 0;
    if (!FindVisiblePaletteEntry(liveType, category, row)) Fail("Missing multipart preview fixture");
    gEditorPaletteCategory = category;
    gEditorPaletteRow = row;
    gEditorMenuBarTarget = 0.0f;   // as when the menu bar opens the carousel
    SetEditorMode(ObjectPalette);
}

// Drives the same action and key handlers as the user and compares what MakePlacementDecoration
// would place. Throws on the first mismatch; the guard puts the selection back either way.
void RunRotationCheck()
{
    RotationGuard guard;
    SetEditorMode(PlaceObjects);
    SelectPaletteEntryByType(kDragonType);
    gEditorObjectYaw = gEditorObjectPitch = 0;
    gEditorRotateVertical = false;
    // Eight steps make a full circle: yaw reads 1 to 7, then 8 % 8 = 0. Ending on 0 matters, as
    // the vertical loop expects the yaw to be 0 throughout.
    for (int32_t k = 1; k <= 8; ++k) {
        SendEditorAction(Action6);
        const Decoration d = MakePlacementDecoration();
        if (d.yawSteps != k % 8 || d.pitchSteps != 0) Fail("Horizontal object rotation failed");
    }
    // Switches the rotate action from yaw to pitch.
    HandleEditorKey(KEY_R, 0);
    for (int32_t j = 1; j <= 8; ++j) {
        SendEditorAction(Action6);
        const Decoration d = MakePlacementDecoration();
        if (d.pitchSteps != j % 8 || d.yawSteps != 0) Fail("Vertical object rotation failed");
    }
    // Starts from yaw 3 and pitch 5 so that an ignored rotation can be told from a reset one: the
    // placed object must show 0 and 0 while the stored angles keep their values. Vertical mode is
    // still on from the loop above, and the key must leave it on.
    for (int32_t fixed : {kPickupType, kStarType}) {
        SelectPaletteEntryByType(fixed);
        gEditorObjectYaw = 3;
        gEditorObjectPitch = 5;
        SendEditorAction(Action6);
        HandleEditorKey(KEY_R, 0);
        const Decoration d = MakePlacementDecoration();
        if (d.yawSteps != 0 || d.pitchSteps != 0 || gEditorObjectYaw != 3 || gEditorObjectPitch != 5 ||
            !gEditorRotateVertical)
            Fail("Pickup rotation must be disabled");
    }
    // Restoring here rather than in the destructor lets an error from it reach the caller before
    // the pass line is printed.
    guard.Restore();
    std::printf("PASS eight-way horizontal/vertical object controls and fixed pickups\n");
    std::fflush(stdout);
}

// Replaces the current track with a starter circuit holding one of each live palette entry,
// effects included. Pickups, stars and plain models are left out.
void PlaceAllNativeObjects()
{
    EditorTrack track = BuildStarterCircuit();
    int32_t n = 0;
    for (const Decoration& entry : gEditorPalette) {
        if (entry.liveType < 0 || entry.category == 0) continue;
        Decoration d = entry;
        d.yawSteps = entry.liveType == kTrainType ? 1 : 0;
        d.pitchSteps = 0;
        // Rows of twelve, 1000 units apart. Object 0 stands at x 1000, z 1000; object 13 has
        // column 1 and row 1, so x 2000, z 2000. n counts only placed objects, so skipped entries
        // leave no gaps.
        d.position = {float(n % 12) * 1000.0f + 1000.0f, -250.0f, float(n / 12) * 1000.0f + 1000.0f};
        track.objects.push_back(d);
        ++n;
    }
    gEditorTrack = std::move(track);
    RebuildSceneFaces();
}

// Adds one sprinkler, one fixed model, one particle effect and a dragon to the current track.
// Everything is looked up first, so a missing asset throws before the track is touched.
void PlaceObjectFixture()
{
    const Decoration* sprinkler =
        FirstVisible(1, [](const Decoration& d) { return d.liveType == kSprinklerType; });
    const Decoration* model =
        FirstVisible(2, [](const Decoration& d) { return ToLowerCopy(d.modelPath) == kFixtureModelPath; });
    const Decoration* particles = FirstVisible(3, [](const Decoration& d) {
        // The unsigned cast also rejects negative variants, since -1 becomes a huge number.
        return d.liveType == kParticleType && uint32_t(d.flags[0]) <= 9 && d.flags[3] >= 1 && d.flags[3] <= 10;
    });
    if (!sprinkler || !model || !particles) Fail("Object test asset missing");
    int32_t category = 0, row = 0;
    if (!FindVisiblePaletteEntry(kDragonType, category, row)) Fail("Missing dragon");
    const Decoration& dragon = gEditorPalette.at(size_t(gEditorPaletteLists[category][size_t(row)]));

    // The objects go into a copy, so if ValidatePlacedObjects throws, gEditorTrack is unchanged.
    EditorTrack track = CopyEditorTrack(gEditorTrack);
    for (const Decoration* entry : {sprinkler, model, particles}) {
        Decoration d = *entry;
        // The category spaces them out: 1, 2 and 3 land at x 1000, 2000 and 3000, clear of the
        // dragon at 5000.
        d.position = {1000.0f * float(d.category), 0.0f, 1000.0f};
        track.objects.push_back(d);
    }
    Decoration d = dragon;
    d.position = {5000.0f, 0.0f, 1000.0f};
    track.objects.push_back(d);
    ValidatePlacedObjects(track);
    gEditorTrack = std::move(track);
    // The scene faces come from the track, so they are rebuilt only after the new one is
    // installed.
    RebuildSceneFaces();
}

} // namespace ks_editor
