// The editor's script steps for the menu script runner, each run once in the
// frame its step begins: camera, grid and test-drive steps here, the object
// steps in editor/object_scenarios.h.
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "editor/editor_frame.h"
#include "editor/editor_state.h"
#include "editor/object_scenarios.h"
#include "race/session_state.h"

using namespace ks_editor;

namespace {

// What follows the prefix is the step's argument: "EDITOR_CAMERA_ORBIT" runs the camera step
// "ORBIT".
constexpr const char* kCameraPrefix = "EDITOR_CAMERA_";
constexpr const char* kStatusPrefix = "EDITOR_STATUS:";

// The steps about placed objects and their test drive.
struct ObjectStep {
    const char* name;
    // A plain function pointer, so a row can name a function or use a lambda that captures
    // nothing.
    void (*run)();
};
// Both public functions look steps up here, so a new row is recognised and run without further
// changes. The steps compared by name in those functions have to be added to each.
constexpr ObjectStep kObjectSteps[] = {
    {"EDITOR_PREVIEW_TRAIN", [] { ShowObjectPreview(kTrainType); }},
    {"EDITOR_PREVIEW_COPTER", [] { ShowObjectPreview(kCopterType); }},
    {"EDITOR_PREVIEW_DRAGON", [] { ShowObjectPreview(kDragonType); }},
    {"EDITOR_ROTATION_CHECK", RunRotationCheck},
    {"EDITOR_ALL_NATIVE", PlaceAllNativeObjects},
    {"EDITOR_OBJECT_FIXTURE", PlaceObjectFixture},
    {"EDITOR_TRAIN_CHECK", RunTrainCheck},
    {"EDITOR_DRIVE_CHECK", RunDriveCheck},
};

const ObjectStep* FindObjectStep(const std::string& action)
{
    for (const ObjectStep& step : kObjectSteps)
        if (action == step.name) return &step;
    return nullptr;
}

void Fail(const char* message) { throw std::runtime_error(message); }

// Searching backwards from position 0 can only match at the start, so the rest of the text is not
// scanned.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The pan is set directly, but distance, pitch and yaw only get targets. The view therefore
// arrives over the following frames, as UpdateEditorAnimation eases toward them.
void RunEnvironment()
{
    gEditorPanX = -6500.0f;
    gEditorPanZ = -3000.0f;
    gEditorDistanceTarget = 4500.0f;
    gEditorPitchTarget = 0.35f;
    gEditorYawTarget = -1.2f;
}

// Goes through the key handler, which ignores keys while the editor is closed or switching modes,
// so the step also fails then.
void RunGrid()
{
    const bool before = gEditorGridVisible;
    HandleEditorKey(KEY_G, 0);
    if (gEditorGridVisible == before) Fail("Grid toggle failed");
}

void RunReturnCheck()
{
    // The level count has to match the saved session, which shows that the test drive's extra
    // track row is gone.
    if (!gEditorActive || gEditorTestDriveActive || gSession.levelCount != gEditorSavedSession.levelCount)
        Fail("Test drive did not restore editor/catalogue");
    std::error_code ec;
    // With the error_code overload a path that cannot be queried counts as gone instead of
    // throwing.
    if (!gEditorExportPath.empty() && std::filesystem::exists(gEditorExportPath, ec))
        Fail("Test drive left its temporary directory behind");
}

void RunCameraStep(const std::string& name)
{
    if (!IsEditorCameraMode()) Fail("Camera controls unavailable in scene");
    if (name == "ORBIT") {
        const float yaw = gEditorYawTarget, pitch = gEditorPitchTarget;
        // Both movements are non-zero because both angles have to change. Targets are compared,
        // since the eased values do not move until the next animation update.
        HandleEditorMouseCamera(kMouseRight, 80.0f, 25.0f, 0.0f);
        if (gEditorYawTarget == yaw || gEditorPitchTarget == pitch) Fail("Mouse orbit failed");
    } else if (name == "PAN") {
        const float x = gEditorPanX, z = gEditorPanZ;
        HandleEditorMouseCamera(kMouseMiddle, 65.0f, -30.0f, 0.0f);
        if (gEditorPanX == x || gEditorPanZ == z) Fail("Mouse pan failed");
    } else if (name == "ZOOM") {
        const float distance = gEditorDistanceTarget;
        HandleEditorMouseCamera(0, 0.0f, 0.0f, 2.0f);
        // A positive wheel amount must bring the camera closer. Written as a negated "less than",
        // the test also fails on a NaN distance.
        if (!(gEditorDistanceTarget < distance)) Fail("Mouse zoom failed");
    } else if (name == "FOCUS") {
        HandleEditorKey(KEY_HOME, 0);
        // Compared exactly, so the key must set these very values; 8500 is also the distance the
        // editor starts with.
        if (gEditorPanX != 0.0f || gEditorPanZ != 0.0f || gEditorDistanceTarget != 8500.0f)
            Fail("Camera focus failed");
    } else {
        Fail("Unknown editor camera test");
    }
}

void RunStatusCheck(const std::string& expected)
{
    std::string status;
    // Undoes SetEditorStatus, which widens byte by byte. A character above 255 becomes '?', so the
    // expected text must have '?' there.
    for (wchar_t c : gEditorStatus) status.push_back(c >= 0 && c < 256 ? char(c) : '?');
    if (status != expected) throw std::runtime_error("Editor status mismatch: " + status);
}

} // namespace

// Accepts anything after the camera and status prefixes. "EDITOR_CAMERA_SPIN" counts as an editor
// action and fails only when RunCameraStep meets the unknown name.
bool IsEditorScenarioAction(const std::string& action)
{
    if (StartsWith(action, kCameraPrefix) || StartsWith(action, kStatusPrefix)) return true;
    if (FindObjectStep(action)) return true;
    return action == "EDITOR_ENVIRONMENT" || action == "EDITOR_GRID" || action == "EDITOR_TEST_DRIVE" ||
           action == "EDITOR_RETURN_CHECK";
}

// An action that matches no branch does nothing, so callers should ask IsEditorScenarioAction
// first.
void RunEditorScenario(const std::string& action)
{
    if (action == "EDITOR_ENVIRONMENT") RunEnvironment();
    else if (action == "EDITOR_GRID") RunGrid();
    else if (action == "EDITOR_TEST_DRIVE") HandleEditorKey(KEY_F5, 0);
    else if (action == "EDITOR_RETURN_CHECK") RunReturnCheck();
    else if (StartsWith(action, kCameraPrefix)) RunCameraStep(action.substr(std::strlen(kCameraPrefix)));
    else if (StartsWith(action, kStatusPrefix)) RunStatusCheck(action.substr(std::strlen(kStatusPrefix)));
    else if (const ObjectStep* step = FindObjectStep(action)) step->run();
}
