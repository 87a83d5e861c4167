/*
 * Carries out one input action in the editor, according to the mode it is in. HandleEditorCommand
 * passes the action to RunCommand, which picks the handler for the mode; exceptions thrown below
 * it end up as the status text. Placing, deleting, resizing and moving work on a copy of the
 * track, and the copy replaces gEditorTrack only after the edit has succeeded and a snapshot has
 * gone onto the undo list. Cursors, palette choices and dialog rows live in the gEditor globals,
 * which these handlers share.
 */
#include "editor/editor_commands.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "editor/circuit.h"
#include "editor/draft_slots.h"
#include "editor/editor_modes.h"
#include "editor/editor_state.h"
#include "editor/editor_view.h"
#include "editor/module_catalogue.h"
#include "editor/module_grid.h"
#include "editor/placed_objects.h"
#include "editor/track_draft.h"
#include "frontend/menu/menu_controller.h"
#include "platform/maths.h"

namespace ks_editor {

namespace {

// The modes the menu-bar rows open, in row order.
constexpr int32_t kMenuBarModes[kEditorMenuBarRows] = {ModulePalette, ObjectPalette, TrackSettings, SaveDialog,
                                                       NewDialog,     LoadDialog,    ExportProgress, LeaveDialog};

// These two types cannot be turned: PlacingCommand ignores the rotate action for them and
// MakePlacementDecoration sets their steps to 0.
bool IsFixedOrientation(int32_t liveType) { return liveType == 30 || liveType == 50; }

// A square test with its edges included and height ignored. With the cursor at (1000, 2000), a
// point at (1001, 1999) matches and one at (1002, 2000) does not.
bool WithinOneUnit(float x, float z)
{
    return std::fabs(x - gEditorObjectCursorX) <= 1.0f && std::fabs(z - gEditorObjectCursorZ) <= 1.0f;
}

void KeepGridCursorInside()
{
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    gEditorCursorColumn = std::clamp(gEditorCursorColumn, 0, std::max(gEditorTrack.width - 1, 0));
    gEditorCursorRow = std::clamp(gEditorCursorRow, 0, std::max(gEditorTrack.height - 1, 0));
}

// The edited copy becomes the track, after a snapshot of the old one.
void InstallEdit(EditorTrack&& edited)
{
    // Has to come before the assignment, because the snapshot is taken from gEditorTrack itself.
    PushUndoSnapshot();
    gEditorTrack = std::move(edited);
    RebuildSceneFaces();
}

int32_t MenuBarCommand(MENU_STATE* menu, int32_t action)
{
    MENU_PAGE* page = menu ? menu->currentPage : nullptr;
    // Without a menu or a current page the row is kept in gEditorMenuPage, so the commands work
    // the same either way.
    int32_t& row = page ? page->cursor : gEditorMenuPage.cursor;
    switch (action) {
    // Adding 7 to one of the eight rows is one step back without a negative value: row 0 goes to
    // 7, row 3 to 2.
    case ActionUp: row = (row + 7) % kEditorMenuBarRows; return 1;
    case ActionDown: row = (row + 1) % kEditorMenuBarRows; return 1;
    case ActionSelect:
        gEditorMenuBarTarget = 0.0f;
        // Only the target mode is set here. Until gEditorMode has caught up with it, RunCommand
        // swallows further actions.
        gEditorTargetMode = kMenuBarModes[std::clamp(row, 0, kEditorMenuBarRows - 1)];
        PlayEditorSound("menuout");
        return 1;
    case ActionBack:
        gEditorMenuBarTarget = 0.0f;
        gEditorTargetMode = PlaceModules;
        PlayEditorSound("menuout");
        return 1;
    case Action6: UndoLastEdit(); return 1;
    default: return 0;
    }
}

int32_t ObjectPaletteCommand(int32_t action)
{
    std::vector<int32_t>& list = gEditorPaletteLists[gEditorPaletteCategory];
    switch (action) {
    case Action6:
        gEditorSearchActive = !gEditorSearchActive;
        PlayEditorRowSound();
        return 0;
    case ActionSelect:
        // While a search is active, the first Select only ends it; a second one takes the object.
        if (gEditorSearchActive) {
            gEditorSearchActive = false;
            return 1;
        }
        if (list.empty()) return 0;
        gEditorTargetMode = PlaceObjects;
        // Grid cells are 1000 units apart, so the object cursor starts at the centre of the
        // selected cell: column 3 gives 3000.
        gEditorObjectCursorX = float(gEditorCursorColumn) * 1000.0f;
        gEditorObjectCursorZ = float(gEditorCursorRow) * 1000.0f;
        PlayEditorSound("menuout");
        return 1;
    case ActionUp:
    case ActionDown: {
        ReleaseObjectTextures();
        const int32_t step = action == ActionUp ? -1 : 1;
        const int32_t before = gEditorPaletteCategory;
        int32_t category = before;
        // Looks for the next category that has entries. If the others are all empty, the last pass
        // lands on the starting category again and the result is 0.
        for (int i = 0; i < kObjectPaletteCategories; ++i) {
            category = (category + step + kObjectPaletteCategories) % kObjectPaletteCategories;
            if (!gEditorPaletteLists[category].empty()) break;
        }
        gEditorPaletteCategory = category;
        // The row belonged to the previous category's list and might lie past the end of this one.
        gEditorPaletteRow = 0;
        gEditorPaletteScrollTarget = gEditorPaletteScroll = 0.0f;
        return category != before;
    }
    case ActionLeft:
    case ActionRight: {
        if (list.size() <= 1) return 0;
        ReleaseObjectTextures();
        const int32_t n = int32_t(list.size()), step = action == ActionLeft ? -1 : 1;
        // The second modulo brings a negative remainder back into range: with five entries, left
        // from row 0 gives -1, then 4.
        gEditorPaletteRow = ((gEditorPaletteRow + step) % n + n) % n;
        // The target is not wrapped with the row, so going from the last entry to the first still
        // scrolls one step onward.
        gEditorPaletteScrollTarget += float(step);
        return 1;
    }
    default: return 0;
    }
}

int32_t ModulePaletteCommand(int32_t action)
{
    switch (action) {
    case ActionLeft:
    case ActionRight: {
        const int32_t step = action == ActionLeft ? -1 : 1;
        gEditorCategory = ((gEditorCategory + step) % kModuleCategoryCount + kModuleCategoryCount) % kModuleCategoryCount;
        // A module number belongs to its category, so a change of category has to choose a new
        // one.
        gEditorModule = kModuleCategories[gEditorCategory].firstStyleDefault;
        gEditorPaletteScrollTarget += float(step);
        return 1;
    }
    case ActionUp:
    case ActionDown:
        if (GetActiveVariants(gEditorCategory).size() < 2) return 0;
        CycleModuleVariant(action == ActionUp ? 1 : -1);
        return 1;
    case Action6: ToggleModuleStyle(); return 0;
    case ActionSelect:
        gEditorTargetMode = PlaceModules;
        PlayEditorSound("menuout");
        gEditorStatus = L"Module selected. Tab opens the menu; Z/C change variants.";
        return 1;
    default: return 1;
    }
}

void MoveCursor(int32_t action)
{
    float dx = 0, dz = 0;
    switch (action) {
    case ActionUp: dz = 1; break;
    case ActionDown: dz = -1; break;
    case ActionLeft: dx = -1; break;
    case ActionRight: dx = 1; break;
    default: break;
    }
    // Rounds the target yaw to the nearest quarter turn and brings it into 0 to 3: a yaw of -90
    // degrees gives -1, then 3.
    const int32_t q = ((int32_t(std::floor(gEditorYawTarget / (kPi / 2) + 0.5f)) % 4) + 4) % 4;
    // Turning the step by the opposite quarter turns makes the directions follow the view. Actions
    // that are not directions give a zero step.
    const VECTOR3 step = RotateOffset((4 - q) % 4, {dx, 0, dz}, {0, 0, 0});
    const int32_t w = gEditorTrack.width, h = gEditorTrack.height;
    if (gEditorMode == PlaceObjects) {
        // Objects move by an eighth of a cell and stop at the centres of the outermost cells.
        gEditorObjectCursorX = std::clamp(gEditorObjectCursorX + 125.0f * step.x, 0.0f, float(w - 1) * 1000.0f);
        gEditorObjectCursorZ = std::clamp(gEditorObjectCursorZ + 125.0f * step.z, 0.0f, float(h - 1) * 1000.0f);
        // The grid cursor follows the nearest cell, so x = 1375 is column 1 and x = 1500 is column
        // 2.
        gEditorCursorColumn = int32_t(std::lround(gEditorObjectCursorX / 1000.0f));
        gEditorCursorRow = int32_t(std::lround(gEditorObjectCursorZ / 1000.0f));
    } else {
        gEditorCursorColumn = std::clamp(gEditorCursorColumn + int32_t(std::lround(step.x)), 0, w - 1);
        gEditorCursorRow = std::clamp(gEditorCursorRow + int32_t(std::lround(step.z)), 0, h - 1);
    }
}

int32_t PlacingCommand(int32_t action)
{
    MoveCursor(action);
    const bool objects = gEditorMode == PlaceObjects;
    if (action == Action6) {
        if (!objects) {
            gEditorRotation = (gEditorRotation + 1) % 4;
            PlayEditorSound("rotate");
        } else if (!IsFixedOrientation(GetSelectedPaletteEntry().liveType)) {
            // One action serves both axes: gEditorRotateVertical decides whether pitch or yaw
            // takes the next of eight steps.
            int32_t& steps = gEditorRotateVertical ? gEditorObjectPitch : gEditorObjectYaw;
            steps = (steps + 1) % 8;
            PlayEditorSound("rotate");
        }
        return 1;
    }
    if (action != ActionSelect && action != Action7) return 1;
    const bool place = action == ActionSelect;
    // PlaceModule and the object checks may throw halfway, in which case only this copy is lost
    // and the undo list stays as it was.
    EditorTrack copy = CopyEditorTrack(gEditorTrack);
    if (objects) {
        if (!place)
            std::erase_if(copy.objects, [](const Decoration& o) { return WithinOneUnit(o.position.x, o.position.z); });
        // A pickup under the cursor goes in both cases, while other objects there are cleared by
        // position only when deleting.
        std::erase_if(copy.pickups, [](const VECTOR3& p) { return WithinOneUnit(p.x, p.z); });
        if (place) {
            const Decoration d = MakePlacementDecoration();
            // RemoveDuplicateObjects hands back the start of the tail to drop, as std::remove
            // does, and erase then cuts it off.
            copy.objects.erase(RemoveDuplicateObjects(copy.objects, d), copy.objects.end());
            copy.objects.push_back(d);
            // Checks the list with the new object already in it, before anything is installed.
            ValidatePlacedObjects(copy);
        }
    } else if (place) {
        PlaceModule(copy, gEditorAssets, gEditorModule, gEditorRotation, gEditorElevation, gEditorCursorColumn,
                    gEditorCursorRow);
    } else {
        RemoveModulesCovering(copy, gEditorAssets, gEditorCursorColumn, gEditorCursorRow);
    }
    InstallEdit(std::move(copy));
    gEditorStatus = !place ? L"Item deleted." : objects ? L"Pickup placed." : L"Module placed.";
    PlayEditorSound(place ? "placemod" : "delete");
    return 1;
}

int32_t TrackSettingsCommand(int32_t action)
{
    // Rows 0 and 1 change the grid's width and height, 2 and 3 shift the track within it, and 4
    // closes the dialog.
    int32_t& row = gEditorDialogRow;
    switch (action) {
    case ActionSelect:
        if (row == 4) {
            ReturnToEditorMenu();
            return 1;
        }
        ++row;
        PlayEditorRowSound();
        return 0;
    case ActionUp: row = (row + 4) % 5; return 1;
    case ActionDown: row = (row + 1) % 5; return 1;
    case ActionLeft:
    case ActionRight: {
        if (row < 0 || row > 3) return 0;
        const int32_t s = action == ActionLeft ? -1 : 1;
        EditorTrack copy = CopyEditorTrack(gEditorTrack);
        switch (row) {
        case 0: ResizeEditorGrid(copy, copy.width + s, copy.height); break;
        case 1: ResizeEditorGrid(copy, copy.width, copy.height + s); break;
        case 2: MoveEditorTrack(copy, s, 0); break;
        default: MoveEditorTrack(copy, 0, s); break;
        }
        PushUndoSnapshot();
        gEditorTrack = std::move(copy);
        // A smaller grid can leave the cursor outside: going from 10 columns to 9 moves a cursor
        // at column 9 to 8.
        KeepGridCursorInside();
        RebuildSceneFaces();
        return 1;
    }
    default: return 1;
    }
}

int32_t DialogRowCount()
{
    switch (gEditorMode) {
    case ReplaceDialog: return 2;
    // At least 1, even with no drafts, because DialogCommand takes a remainder by this count.
    case LoadDialog: return std::max<int32_t>(int32_t(gEditorDraftPaths.size()), 1);
    default: return 3;
    }
}

// The track a confirmed replacement installs.
EditorTrack MakeReplacementTrack()
{
    // at() throws if the list no longer holds the selected draft, and the message ends up in the
    // status line.
    if (gEditorReplaceFromDraft) return LoadTrackDraft(gEditorDraftPaths.at(size_t(gEditorSelectedDraft)));
    if (gEditorNewTrackKind == 1) return BuildStarterCircuit();
    EditorTrack empty;
    ResetEditorTrack(empty);
    return empty;
}

int32_t DialogSelect()
{
    const int32_t row = gEditorDialogRow;
    switch (gEditorMode) {
    case SaveDialog:
        if (row == 0) {
            gEditorDialogRow = 1;
            gEditorNameEditActive = false;
        } else if (row == 1) {
            SaveDraftToNewSlot();
            ReturnToEditorMenu();
        } else {
            ReturnToEditorMenu();
        }
        break;
    case LoadDialog:
        // With no drafts the dialog still has one row, and selecting it does nothing.
        if (gEditorDraftPaths.empty()) break;
        gEditorSelectedDraft = row;
        // Loading and starting anew both pass through ReplaceDialog. This flag tells
        // MakeReplacementTrack which of the two was asked for.
        gEditorReplaceFromDraft = true;
        SetEditorMode(ReplaceDialog);
        break;
    case NewDialog:
        if (row == 2) {
            ReturnToEditorMenu();
            break;
        }
        gEditorNewTrackKind = row;
        gEditorReplaceFromDraft = false;
        SetEditorMode(ReplaceDialog);
        break;
    case LeaveDialog:
        if (row == 0) {
            ReturnToEditorMenu();
            break;
        }
        if (row == 1) {
            // SaveDraftToNewSlot prefers gEditorNameText to the track's own name, so text left
            // over from the save dialog must be overwritten first.
            gEditorNameText = gEditorTrack.name;
            SaveDraftToNewSlot();
        }
        PlayEditorSound("menuout");
        // Set only after a requested save has returned; if the save throws, the editor stays open.
        gEditorRequest = -1;
        break;
    case ReplaceDialog:
        if (row == 0) {
            ReturnToEditorMenu();
            break;
        }
        // The replacement is built before InstallEdit runs, so a draft that fails to load changes
        // neither the track nor the undo list.
        InstallEdit(MakeReplacementTrack());
        KeepGridCursorInside();
        ReturnToEditorMenu();
        break;
    default: break;
    }
    return 1;
}

int32_t DialogCommand(int32_t action)
{
    if (action == ActionUp || action == ActionDown) {
        const int32_t n = DialogRowCount();
        gEditorDialogRow = ((gEditorDialogRow + (action == ActionUp ? -1 : 1)) % n + n) % n;
        gEditorNameEditActive = gEditorMode == SaveDialog && gEditorDialogRow == 0;
        return 1;
    }
    if (action == ActionSelect) return DialogSelect();
    return 1;
}

int32_t RunCommand(MENU_STATE* menu, int32_t action)
{
    // A mode change is still under way, so the action is taken and dropped.
    if (gEditorTargetMode != gEditorMode) return 1;
    if (gEditorMode == ExportProgress) {
        if ((action == ActionBack || action == ActionSelect) && gEditorExportDone) ReturnToEditorMenu();
        return 1;
    }
    // The menu bar comes before the general handling of Back because it has its own: it leads on
    // to module placement.
    if (gEditorMode == Menu) return MenuBarCommand(menu, action);
    if (action == ActionBack) {
        if (gEditorMode == ObjectPalette && gEditorSearchActive) gEditorSearchActive = false;
        else ReturnToEditorMenu();
        return 1;
    }
    switch (gEditorMode) {
    case ObjectPalette: return ObjectPaletteCommand(action);
    case ModulePalette: return ModulePaletteCommand(action);
    case PlaceModules:
    case PlaceObjects: return PlacingCommand(action);
    case TrackSettings: return TrackSettingsCommand(action);
    case SaveDialog:
    case LoadDialog:
    case NewDialog:
    case LeaveDialog:
    case ReplaceDialog: return DialogCommand(action);
    default: return 1;
    }
}

} // namespace

int32_t HandleEditorCommand(MENU_STATE* menu, int32_t action)
{
    try {
        return RunCommand(menu, action);
    } catch (const std::exception& e) {
        SetEditorStatus(e.what());
        if (gEditorMode != TrackSettings) PlayEditorSound("warning");
        return 1;
    }
}

EditorTrack CopyEditorTrack(const EditorTrack& track) { return EditorTrack(track); }

void PushUndoSnapshot()
{
    // Drops the oldest entries so that the list holds exactly kMaxUndoSnapshots after the push.
    if (gEditorUndo.size() >= kMaxUndoSnapshots)
        gEditorUndo.erase(gEditorUndo.begin(), gEditorUndo.begin() + ptrdiff_t(gEditorUndo.size() - kMaxUndoSnapshots + 1));
    gEditorUndo.push_back(CopyEditorTrack(gEditorTrack));
}

void UndoLastEdit()
{
    if (gEditorUndo.empty()) return;
    EditorTrack& last = gEditorUndo.back();
    gEditorTrack.width = last.width;
    gEditorTrack.height = last.height;
    // Moves out of the snapshot, which is discarded below; last is a reference into the list and
    // must not be used after pop_back.
    gEditorTrack.name = std::move(last.name);
    gEditorTrack.cells = last.cells;
    gEditorTrack.pickups = std::move(last.pickups);
    gEditorTrack.objects = std::move(last.objects);
    gEditorUndo.pop_back();
    RebuildSceneFaces();
    gEditorStatus = L"Last edit undone.";
}

void CycleModuleVariant(int32_t step)
{
    const std::vector<int32_t> chain = GetActiveVariants(gEditorCategory);
    if (chain.size() < 2) return;
    const auto it = std::find(chain.begin(), chain.end(), gEditorModule);
    const int32_t at = int32_t(it - chain.begin());
    // Stops at either end of the chain instead of wrapping. A module that is not in the chain
    // counts as one past the end, so a step either way gives the last variant.
    gEditorModule = chain[size_t(std::clamp(at + step, 0, int32_t(chain.size()) - 1))];
    if (gEditorMode != ModulePalette) PlayEditorRowSound();
}

void ToggleModuleStyle()
{
    if (gEditorCategory < 0 || gEditorCategory >= kModuleCategoryCount) return;
    const ModuleCategory& c = kModuleCategories[gEditorCategory];
    // Equal defaults mean that the category has no second style to switch to.
    if (c.firstStyleDefault == c.secondStyleDefault) return;
    gEditorModule = IsSecondStyleModule(gEditorCategory, gEditorModule) ? c.firstStyleDefault : c.secondStyleDefault;
    PlayEditorRowSound();
}

Decoration MakePlacementDecoration()
{
    Decoration d = GetSelectedPaletteEntry();
    const bool fixed = IsFixedOrientation(d.liveType);
    d.yawSteps = fixed ? 0 : gEditorObjectYaw;
    d.pitchSteps = fixed ? 0 : gEditorObjectPitch;
    // Placed at the origin with its turn already set, so that the faces below are measured
    // relative to the object's own position.
    d.position = {};
    float lift = 0.0f;
    if (d.liveType < 0 || d.category == 1) {
        bool any = false;
        for (const Face& f : GetDecorationFaces(d, false))
            for (int i = 0; i < f.count && i < 4; ++i) {
                // y points down, so the largest value is the lowest point. The first vertex sets
                // it outright; starting from 0 would miss an object that lies wholly above its
                // origin.
                lift = any ? std::max(lift, f.positions[i].y) : f.positions[i].y;
                any = true;
            }
    } else if (fixed) {
        lift = 60.0f;
    }
    // Each elevation level is 125 units. At level 2 with a lowest point of 40, y is -250 - 40 =
    // -290, which puts that point at exactly -250.
    d.position = {gEditorObjectCursorX, -125.0f * float(gEditorElevation) - lift, gEditorObjectCursorZ};
    return d;
}

} // namespace ks_editor
