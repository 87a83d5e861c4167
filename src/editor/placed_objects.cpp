/*
 * Decides what a placed object may hold, where a point of its model ends up in the world, and
 * which texture file the model is painted from. A guessed texture path may lack an extension;
 * ResolveObjectTexturePage then turns it into one file per page, and AddObjectTexture gives such a
 * file its index. ValidatePlacedObjects stops at the first bad object and takes live types from
 * both kLiveObjectTable and kEditorLiveTypes. Only the duplicate test reads editor globals: the
 * object cursor must already be at the spot in question.
 */
#include "editor/placed_objects.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "editor/editor_state.h"

namespace ks_editor {

// The placeable types of the object table with the stock model each loads.
const LiveObjectRow kLiveObjectTable[kLiveObjectRowCount] = {
    {0, "Barrel", "barrel", {0, 0, 0, 0}},
    {1, "Beach ball", "beachball", {0, 0, 0, 0}},
    {3, "Aeroplane", "plane", {80, 100, 32, 0}},
    {4, "Helicopter", "helicopter", {0, 0, 0, 0}},
    {5, "Dragon", "dragon", {0, 0, 0, 0}},
    {6, "Pond", "pond", {0, 0, 0, 0}},
    {8, "Boat", "boat1", {0, 0, 0, 0}},
    {9, "Speed-up pad", "speedpad", {0, 0, 0, 0}},
    {10, "Radar", "radar", {0, 0, 0, 0}},
    {11, "Balloon", "balloon", {0, 0, 0, 0}},
    {12, "Rocking horse", "horse", {0, 0, 0, 0}},
    {13, "Train", "train", {0, 0, 0, 0}},
    {14, "Flashing light: post", "lamp1", {0, 0, 50, 0}},
    {15, "Football", "football", {0, 0, 0, 0}},
    {17, "Spaceman", "spaceman", {0, 0, 0, 0}},
    {36, "Cone", "cone", {0, 0, 0, 0}},
    {37, "Display model", "display", {0, 0, 0, 0}},
    {40, "Sprinkler", "sprinkler1", {0, 0, 0, 0}},
    {43, "Basketball", "basketball", {0, 0, 0, 0}},
    {45, "Clock", "clock", {0, 0, 0, 0}},
    {47, "Wave water", "water1", {0, 0, 0, 0}},
    {48, "Trophy cup", "cup1", {0, 0, 0, 0}},
    {52, "Tumbleweed", "tumbleweed", {0, 0, 0, 0}},
    {54, "Flame light", "flame", {0, 0, 0, 0}},
    {56, "Moving platform", "platform", {0, 0, 0, 0}},
    {57, "Bottle", "bottle", {0, 0, 0, 0}},
    {58, "Bucket", "bucket", {0, 0, 0, 0}},
    {59, "Road cone", "roadcone1", {0, 0, 0, 0}},
    {60, "Lantern", "lantern1", {0, 0, 0, 0}},
    {61, "Paper lantern", "lantern2", {0, 0, 0, 0}},
    {65, "Hanging lamp", "hanginglamp", {0, 0, 0, 0}},
    {66, "Packet", "packet1", {0, 0, 0, 0}},
    {67, "Toy block", "toyblock", {0, 0, 0, 0}},
    {69, "Water ripples", "water2", {0, 2, 0, 0}},
    {8, "Sailing boat", "boat2", {1, 0, 0, 0}},
};

// Stock models painted on a stock level's texture pages.
const ModelTextureLevel kModelTextureLevels[kModelTextureLevelCount] = {
    {"barrel", "track_02"},
    {"cone", "track_06"},
    {"crate", "track_02"},
};

const std::map<std::string, std::string>& ModelTextureLevels()
{
    static const std::map<std::string, std::string> levels = [] {
        std::map<std::string, std::string> m;
        // GuessModelTexture looks up lower-case stems, so a row with a capital in its stem would
        // never be found. If a stem were repeated, emplace would keep the first row.
        for (const ModelTextureLevel& row : kModelTextureLevels) m.emplace(row.stem, row.folder);
        return m;
    }();
    return levels;
}

namespace {

[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The extension of the path's last component, lower case ("" for none).
std::string Extension(const std::string& path)
{
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i)
        if (IsSeparator(path[i])) start = i + 1;
    const std::string name = path.substr(start);
    const size_t dot = name.rfind('.');
    // Only the last component is searched, so "a.b/c" has no extension, and a name that merely
    // starts with its dot, such as ".bmp", has none either.
    if (dot == std::string::npos || dot == 0) return "";
    return ToLowerCopy(name.substr(dot));
}

// The last component without its extension, in its original case: "models/Barrel.m" gives
// "Barrel". Callers that compare stems must lower the case themselves.
std::string Stem(const std::string& path)
{
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i)
        if (IsSeparator(path[i])) start = i + 1;
    std::string name = path.substr(start);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0) name.resize(dot);
    return name;
}

// Sines of 0, 45, 90 up to 315 degrees. The cosine of a step is the entry two places on, wrapping
// at 8, so the order and the length of the table both matter.
constexpr float kStepSine[8] = {0.0f, 0.70710677f, 1.0f, 0.70710677f, 0.0f, -0.70710677f, -1.0f, -0.70710677f};

// Live types accepted in addition to those in kLiveObjectTable. A type missing from both makes
// ValidatePlacedObjects throw; one in both, such as 69, does no harm.
constexpr int32_t kEditorLiveTypes[] = {2, 16, 30, 33, 38, 42, 49, 50, 55, 63, 64, 68, 69, 70, 71, 73};

bool IsAcceptedLiveType(int32_t type)
{
    for (int32_t t : kEditorLiveTypes)
        if (t == type) return true;
    for (const LiveObjectRow& row : kLiveObjectTable)
        if (row.liveType == type) return true;
    return false;
}

} // namespace

bool IsSafeRelativePath(const std::string& text)
{
    if (text.empty()) return true;
    if (IsSeparator(text[0])) return false;   // a root directory, or a server name "\\srv"
    if (text.find(':') != std::string::npos) return false;   // a drive letter or any other colon
    size_t start = 0;
    // The loop runs one past the end so that the last component is tested too: in "a/.." the
    // component starting at 2 is closed at i = 4 and rejected. Only an exact ".." counts, so "..a"
    // passes.
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || IsSeparator(text[i])) {
            if (text.compare(start, i - start, "..") == 0 && i - start == 2) return false;
            start = i + 1;
        }
    return true;
}

std::string ToLowerCopy(const std::string& text)
{
    std::string out = text;
    // std::tolower is undefined for negative values other than EOF, so each char goes through
    // unsigned char first.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

VECTOR3 TransformObjectPoint(const Decoration& d, float a, float b, float c)
{
    const bool fixed = d.liveType == 30 || d.liveType == 50;
    const int32_t y = fixed ? 0 : d.yawSteps, p = fixed ? 0 : d.pitchSteps;
    // The steps are taken as unsigned before the modulo, so a step of -1 becomes 7 and the index
    // stays within the table.
    const float sp = kStepSine[uint32_t(p) % 8], cp = kStepSine[(uint32_t(p) + 2) % 8];
    const float sy = kStepSine[uint32_t(y) % 8], cy = kStepSine[(uint32_t(y) + 2) % 8];
    VECTOR3 w;
    w.y = b * cp - c * sp + d.position.y;
    // The pitched depth must be worked out before the yaw, which mixes it with the sideways
    // coordinate. With pitch 0 and yaw 2, sy is 1 and cy is 0, so the model point (0, 0, 1) lands
    // at (1, 0, 0) from the object's position and (1, 0, 0) lands at (0, 0, -1).
    const float c2 = c * cp + b * sp;
    w.x = c2 * sy + a * cy + d.position.x;
    w.z = c2 * cy - a * sy + d.position.z;
    return w;
}

std::string GuessModelTexture(const std::string& modelPath)
{
    const std::string stem = ToLowerCopy(Stem(modelPath));
    // Any stem that begins with "dragon" matches, so all such models share one BMP. This path has
    // an extension and therefore serves every page.
    if (stem.size() > 5 && stem.rfind("dragon", 0) == 0) return "levels/track_06/dragon.bmp";
    if (stem == "beachball" || stem == "speedup" || stem == "flap" || stem == "firework") return "gfx/fxpage1.bmp";
    const auto& levels = ModelTextureLevels();
    const auto it = levels.find(stem);
    // Returned without page letters or extension: "barrel" gives "levels/track_02/track_02", which
    // ResolveObjectTexturePage completes for each page.
    if (it != levels.end()) return "levels/" + it->second + "/" + it->second;
    return "";
}

std::filesystem::path ResolveObjectTexturePage(const std::string& texturePath, int32_t page,
                                               const std::filesystem::path& dataRoot)
{
    if (!Extension(texturePath).empty()) return dataRoot / texturePath;
    const uint32_t n = uint32_t(page);
    // The first letter changes fastest: page 0 is "a", 25 is "z", 26 is "aa", 27 is "ba" and 52 is
    // "ab". Both characters remain letters up to page 701, "zz".
    std::string suffix(1, char('a' + n % 26));
    if (n >= 26) suffix += char('a' + n / 26 - 1);
    return dataRoot / (texturePath + suffix + ".bmp");
}

int AddObjectTexture(const std::filesystem::path& file, std::vector<std::filesystem::path>& extraTextures)
{
    std::error_code ec;
    // Checked before the list is touched, so a failure leaves it unchanged. An error while looking
    // also counts as missing, because the error_code form returns false then.
    if (!std::filesystem::exists(file, ec)) Fail("The object's source texture is missing.");
    for (size_t i = 0; i < extraTextures.size(); ++i)
        if (extraTextures[i] == file) return int(i);
    extraTextures.push_back(file);
    return int(extraTextures.size() - 1);
}

void ValidatePlacedObjects(const EditorTrack& track)
{
    if (track.objects.size() > size_t(kMaxPlacedObjects)) Fail("Maximum 512 placed objects.");
    for (const Decoration& o : track.objects) {
        // A texture with an extension is a BMP page: the export copies it
        // into a level as one.
        const std::string ext = Extension(o.texturePath);
        if (!IsSafeRelativePath(o.modelPath) || !IsSafeRelativePath(o.texturePath) || (!ext.empty() && ext != ".bmp"))
            Fail("Invalid object asset path.");
        if (o.name.size() > 160 || o.modelPath.size() > 512 || o.texturePath.size() > 512)
            Fail("Object asset name is too long.");
        // The casts turn negative values into very large ones, so a single upper bound rejects
        // both ends of the range.
        if (uint32_t(o.yawSteps) > 7 || uint32_t(o.pitchSteps) > 7 || uint32_t(o.category) > 3)
            Fail("Invalid object orientation or category.");
        // -1 stands for an object with no live type; it skips this test and, through the default
        // case below, the flag limits.
        if (o.liveType != -1 && !IsAcceptedLiveType(o.liveType)) Fail("Unsupported live object type.");
        const uint32_t f0 = uint32_t(o.flags[0]), f1 = uint32_t(o.flags[1]);
        bool variantOk = true;
        // Each case limits only the flags listed for that type. Types that reach the default case
        // may hold any flag values, so a new type with variants needs its own case here.
        switch (o.liveType) {
        case 2: variantOk = f0 <= 11 && f1 <= 11; break;
        case 8: variantOk = f0 <= 1; break;
        case 14: variantOk = f0 <= 2; break;
        case 47:
        case 69: variantOk = f0 <= 5; break;
        case 55: variantOk = f0 <= 4; break;
        case 49: variantOk = f0 <= 47; break;
        case 16:
            variantOk = f0 <= 63;
            // The rate has its own message, and it is reported only when the variant itself is in
            // range.
            if (variantOk && o.flags[3] < 1) Fail("Particle rate must be positive.");
            break;
        case 42:
            // These numbers are live types that also have rows in kLiveObjectTable: beach ball,
            // football, cone and basketball.
            if (f1 != 1 && f1 != 15 && f1 != 36 && f1 != 43) Fail("Unsupported thrown object.");
            break;
        default: break;
        }
        if (!variantOk) Fail("Invalid object variant.");
        const VECTOR3& p = o.position;
        // Grid cells are 1000 units wide and centred on multiples of 1000, so the field starts at
        // -500: a track of width 3 allows x from -500 to 2500, both included. Height does not
        // depend on the track.
        if (!(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && p.x >= -500.0f &&
              p.x <= 1000.0f * float(track.width) - 500.0f && p.z >= -500.0f &&
              p.z <= 1000.0f * float(track.height) - 500.0f && p.y >= -10000.0f && p.y <= 1000.0f))
            Fail("Object is outside the grid.");
    }
}

bool IsDuplicateObject(const Decoration& o, const Decoration& reference)
{
    // Here x and z are compared with the cursor, not with the reference, while the height must
    // match the reference exactly. Orientation, name and texture are left out, so the same model
    // turned another way still counts as a duplicate.
    return std::fabs(o.position.x - gEditorObjectCursorX) < 1.0f && std::fabs(o.position.z - gEditorObjectCursorZ) < 1.0f &&
           o.position.y == reference.position.y && o.modelPath == reference.modelPath &&
           o.liveType == reference.liveType && o.flags == reference.flags;
}

std::vector<Decoration>::iterator RemoveDuplicateObjects(std::vector<Decoration>& objects,
                                                         const Decoration& reference)
{
    // Nothing is erased and the vector keeps its size. The duplicates sit from the returned
    // iterator to the end, where the caller can drop them; with no duplicates the result is end().
    return std::stable_partition(objects.begin(), objects.end(),
                                 [&](const Decoration& o) { return !IsDuplicateObject(o, reference); });
}

} // namespace ks_editor
