// libFuzzer target: the track draft reader on arbitrary text, with the
// generated theme loaded (game/edit, written by scripts/content). A draft
// that loads passes every check the editor runs on its track. The draft
// list's label read takes the same text, cut as the scan cuts it: the label
// is a name of at most 24 characters and the bracketed stem.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "editor/circuit.h"
#include "editor/draft_slots.h"
#include "editor/editor_assets.h"
#include "editor/placed_objects.h"
#include "editor/track_draft.h"

using namespace ks_editor;

static void Check(bool ok)
{
    if (!ok) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        const char* theme = std::getenv("KESTRUNE_FUZZ_THEME");
        ReloadEditorAssets(theme ? theme : "game/edit/trackunit.qtu");
        return true;
    }();
    (void)ready;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::wstring label = DraftLabelFromText(text.substr(0, kDraftLabelReadLimit), "stem");
    const std::wstring tail = L"  [stem]";
    Check(label.size() >= tail.size() && label.size() <= kMaxDraftLabelName + tail.size());
    Check(label.compare(label.size() - tail.size(), tail.size(), tail) == 0);
    EditorTrack t;
    try {
        t = ParseTrackDraft(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        return 0;
    }
    Check(t.width >= 1 && t.width <= 64 && t.height >= 1 && t.height <= 64);
    Check(t.pickups.size() <= 192 && t.objects.size() <= 512);
    for (const EditorCell& c : t.cells) Check(c.rotation >= 0 && c.rotation <= 3 && c.elevation >= 0 && c.elevation <= 16);
    try {
        ValidateTrackName(t.name);
        ValidatePickups(t);
        ValidatePlacedObjects(t);
    } catch (const std::exception&) {
        Check(false);
    }
    return 0;
}
