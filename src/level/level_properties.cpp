/*
 * Overrides rows of the spark, trail, material, dust and corrugation tables from the
 * properties.txt in a level's folder. LoadLevelProperties first puts the built-in tables back, so
 * a level without the file runs on the defaults, then gives the file to ParseLevelProperties. The
 * parser collects the lines of a block and hands them over at its closing brace to
 * ApplyPropertiesBlock, which picks the row and the matching Apply function. Those functions edit
 * a copy, validate it and only then store it: a block that throws leaves its own row unchanged,
 * while the blocks applied before it stay.
 */
#include "level/level_properties.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <strings.h>

#include "platform/data_paths.h"
#include "objects/effect_types.h"
#include "physics/surface_tables.h"
#include "race/race_frame.h"

namespace {

// The built-in tables, copied at the first load.
bool gPropertiesSaved = false;
// Filled while gPropertiesSaved is still false and only read from then on, so a level's changes do
// not reach them. A further table would need a copy here plus a save and a restore line in
// LoadLevelProperties.
SPARK_TYPE gSavedSparkTypes[SPARK_TYPE_COUNT];
TRAIL_TYPE gSavedTrailTypes[TRAIL_TYPE_COUNT];
SURFACE_MATERIAL gSavedSurfaceMaterials[SURFACE_MATERIAL_COUNT];
DUST_TYPE gSavedDustTypes[DUST_TYPE_COUNT];
CORRUGATION_TYPE gSavedCorrugationTypes[CORRUGATION_TYPE_COUNT];

// N is deduced from both arrays, so two tables of different length do not compile.
template <typename T, size_t N>
void CopyTable(const T (&from)[N], T (&to)[N]) { std::copy(std::begin(from), std::end(from), std::begin(to)); }

// The \r matters because the properties file is read in binary mode: "  id 5\r" becomes "id 5".
std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    // A blank string has to leave here, since substr throws for a start of npos.
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Gives "" for a blank string, so a line holding just "{" names no block.
std::string FirstWord(const std::string& s)
{
    std::istringstream in(s);
    std::string w;
    in >> w;
    return w;
}

bool EqualsNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

std::string FormatF(float v)
{
    // The largest float takes 39 digits, a point, six decimals and perhaps a sign, 47 characters
    // in all, so the buffer holds every value.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", double(v));
    return buf;
}

// The path as it exists on disk (letter case may differ), or "" when missing.
// Opened directly: a level's custom folder cannot replace its properties.
std::string ExistingFile(const std::string& path)
{
    // The error_code form keeps a missing or unreadable path from throwing; it then counts as not
    // found. The exact spelling is tried before the search that ignores case.
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return path;
    std::string found = FindFileIgnoringCase(path);
    if (!found.empty() && std::filesystem::is_regular_file(found, ec)) return found;
    return {};
}

// The values of one property line, read one at a time; a failed read throws
// the block's property message with the whole line.
class Values {
public:
    // Words are split at white space only. "uv 0.5 0.25" holds two values, but "uv 0.5,0.25" holds
    // a single word, and the second read fails.
    Values(const std::string& line, std::string invalidMessage) : message_(std::move(invalidMessage)), line_(line)
    {
        std::istringstream in(line);
        std::string w;
        in >> key_;
        while (in >> w) words_.push_back(w);
    }
    const std::string& Key() const { return key_; }
    const std::string& Line() const { return line_; }

    // A numeric prefix is enough: "12abc" reads as 12. strtof also accepts "inf" and "nan" and
    // overflows to infinity, so a caller that needs a finite value must test for it.
    float Float()
    {
        const std::string& w = Next();
        char* end = nullptr;
        errno = 0;
        float v = std::strtof(w.c_str(), &end);
        if (end == w.c_str()) Fail();
        return v;
    }
    // Reads a decimal prefix, so "1.9" gives 1. Values beyond 32 bits are clamped instead of
    // wrapping: 3000000000 becomes 2147483647.
    int32_t Int()
    {
        const std::string& w = Next();
        char* end = nullptr;
        long v = std::strtol(w.c_str(), &end, 10);
        if (end == w.c_str()) Fail();
        return int32_t(std::clamp<long>(v, INT32_MIN, INT32_MAX));
    }
    // Out-of-range numbers are pulled in, not refused: 300 gives 255 and -5 gives 0. A missing or
    // non-numeric word still throws.
    int32_t Byte() { return std::clamp(Int(), 0, 255); }
    // "true"/"1" -> 1, "false"/"0" -> 0, anything else (or nothing) -> -1.
    int Bool()
    {
        // A missing word returns -1 instead of going through Next, so that ApplyFlag can throw its
        // own boolean message.
        if (at_ >= words_.size()) return -1;
        const std::string& w = words_[at_++];
        if (EqualsNoCase(w, "true") || w == "1") return 1;
        if (EqualsNoCase(w, "false") || w == "0") return 0;
        return -1;
    }

private:
    // The reference points into words_, which does not change after the constructor, so it stays
    // valid as long as this object does.
    const std::string& Next()
    {
        if (at_ >= words_.size()) Fail();
        return words_[at_++];
    }
    [[noreturn]] void Fail() { throw std::runtime_error(message_ + line_); }

    std::string message_;
    std::string line_;
    std::string key_;
    std::vector<std::string> words_;
    size_t at_ = 0;
};

// Ties a property key to its flag bit. The key's case does not matter, as ApplyFlag compares
// without it.
struct FlagKey {
    const char* key;
    uint32_t bit;
};

constexpr FlagKey kSparkFlags[] = {
    {"collideworld", SPARK_COLLIDE_WORLD}, {"collideobject", SPARK_COLLIDE_OBJECT}, {"hastrail", SPARK_HAS_TRAIL},
    {"fieldaffect", SPARK_FIELD_AFFECT},   {"spins", SPARK_SPINS},                  {"grows", SPARK_GROWS},
    {"collidecam", SPARK_COLLIDE_CAMERA},  {"additive", SPARK_ADDITIVE},            {"horizontal", SPARK_HORIZONTAL},
};
constexpr FlagKey kTrailFlags[] = {{"fades", TRAIL_FADES}, {"shrinks", TRAIL_SHRINKS}, {"expands", TRAIL_EXPANDS}};
constexpr FlagKey kMaterialFlags[] = {
    {"spark", MATERIAL_SPARK},         {"skid", MATERIAL_SKID},   {"outofbounds", MATERIAL_OUT_OF_BOUNDS},
    {"corrugated", MATERIAL_CORRUGATED}, {"moves", MATERIAL_MOVES}, {"dusty", MATERIAL_DUSTY},
};

// Sets or clears the flag of a boolean key. False when the key is no flag;
// throws the message when the value is no boolean.
template <size_t N>
bool ApplyFlag(const FlagKey (&keys)[N], Values& v, uint32_t& flags, const std::string& badBoolean)
{
    // A key that is no flag uses up no value, so the caller can go on to read the same line from
    // its first value. With flags 6 and bit 2, "true" leaves 6 and "false" gives 4.
    for (const FlagKey& k : keys) {
        if (!EqualsNoCase(v.Key(), k.key)) continue;
        int b = v.Bool();
        if (b < 0) throw std::runtime_error(badBoolean);
        flags = b ? (flags | k.bit) : (flags & ~k.bit);
        return true;
    }
    return false;
}

// 47..49 name the fixed effect pages; 0..63 are stored as they are. -1 for any other.
int32_t EffectPage(int32_t page)
{
    // This test must come first, because 47..49 also lie within 0..63 and would otherwise be
    // stored unchanged. Page 48 gives EFFECT_PAGE_1 + 1.
    if (page >= 47 && page <= 49) return page - 47 + EFFECT_PAGE_1;
    if (page >= 0 && page <= 63) return page;
    return -1;
}

// Starts from the current row, so keys the block leaves out keep their values. Lines are applied
// in order, a repeated key takes its last value, and an unknown key is ignored.
void ApplySpark(SPARK_TYPE& row, int index, const std::vector<std::string>& lines, const std::string& path)
{
    SPARK_TYPE t = row;
    // Pairs a key with the member it sets, so a further plain float property needs just one more
    // row below. Keys with two values, such as size, have their own branches in the loop.
    struct FloatKey { const char* key; float SPARK_TYPE::*field; };
    static const FloatKey kFloats[] = {
        {"mass", &SPARK_TYPE::mass},           {"resistance", &SPARK_TYPE::resistance},
        {"friction", &SPARK_TYPE::friction},   {"restitution", &SPARK_TYPE::restitution},
        {"lifetime", &SPARK_TYPE::lifetime},   {"lifetimevar", &SPARK_TYPE::lifetimeVar},
        {"spinrate", &SPARK_TYPE::spinRate},   {"spinratevar", &SPARK_TYPE::spinRateVar},
        {"sizevar", &SPARK_TYPE::sizeVar},     {"growrate", &SPARK_TYPE::growRate},
        {"growratevar", &SPARK_TYPE::growRateVar},
    };
    for (const std::string& line : lines) {
        Values v(line, "Invalid particle property: ");
        const std::string& k = v.Key();
        if (ApplyFlag(kSparkFlags, v, t.flags, "Invalid particle boolean: " + path)) continue;
        if (EqualsNoCase(k, "size")) { t.size[0] = v.Float(); t.size[1] = v.Float(); continue; }
        if (EqualsNoCase(k, "uv")) { t.uv[0] = v.Float(); t.uv[1] = v.Float(); continue; }
        if (EqualsNoCase(k, "uvsize")) { t.uvSize[0] = v.Float(); t.uvSize[1] = v.Float(); continue; }
        if (EqualsNoCase(k, "texturepage")) {
            int32_t n = v.Int();
            int32_t page = EffectPage(n);
            // The message shows the number from the file, not the -1 it was mapped to.
            if (page < 0) throw std::runtime_error("Unsupported particle texture page: " + std::to_string(n));
            t.texturePage = int16_t(page);
            continue;
        }
        if (EqualsNoCase(k, "color")) {
            // Three declarators in one declaration are evaluated from left to right, which keeps
            // red, green and blue in file order. As arguments of a single call their order would
            // be unspecified.
            int32_t r = v.Byte(), g = v.Byte(), b = v.Byte();
            // The top byte keeps its old value, since the line has no fourth number. "color 255
            // 128 0" sets the low 24 bits to 0xFF8000.
            t.colour = (t.colour & 0xFF000000u) | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
            continue;
        }
        if (EqualsNoCase(k, "trailtype")) { t.trailType = v.Int(); continue; }
        for (const FloatKey& f : kFloats) {
            if (!EqualsNoCase(k, f.key)) continue;
            float x = v.Float();
            // Tested before the store and for each key, so the checks on mass and lifetime below
            // cannot be passed by an infinity from the file.
            if (!std::isfinite(x)) throw std::runtime_error("Non-finite particle parameter");
            t.*f.field = x;
            break;
        }
    }
    // Checked once after the last line, on the merged row, so the order of the keys in the block
    // does not matter. A trailType of -1 is accepted; any other value must be a row of the trail
    // table.
    if (!(t.mass > 0.0f) || !(t.lifetime > 0.0f) || t.trailType < -1 || t.trailType >= TRAIL_TYPE_COUNT)
        throw std::runtime_error(path + ": Invalid SPARK " + std::to_string(index) + " (Mass=" + FormatF(t.mass) +
                                 ", LifeTime=" + FormatF(t.lifetime) + ", TrailType=" + std::to_string(t.trailType) +
                                 ")");
    // The only write to the live table; every throw above happens before it.
    row = t;
}

// Works like ApplySpark on a copy of the row, but its messages begin with the file's path.
void ApplyTrail(TRAIL_TYPE& row, int index, const std::vector<std::string>& lines, const std::string& path)
{
    TRAIL_TYPE t = row;
    for (const std::string& line : lines) {
        Values v(line, path + ": Invalid trail property: ");
        const std::string& k = v.Key();
        if (ApplyFlag(kTrailFlags, v, t.flags, path + ": Invalid trail boolean: " + line)) continue;
        if (EqualsNoCase(k, "uv")) { t.uv[0] = v.Float(); t.uv[1] = v.Float(); }
        else if (EqualsNoCase(k, "uvsize")) { t.uvSize[0] = v.Float(); t.uvSize[1] = v.Float(); }
        else if (EqualsNoCase(k, "uvend")) { t.uvEnd[0] = v.Float(); t.uvEnd[1] = v.Float(); }
        else if (EqualsNoCase(k, "color")) {
            // All four numbers are required: a colour with three throws the property message. The
            // reads are separate statements because each one moves on to the next word.
            t.red = v.Byte(); t.green = v.Byte(); t.blue = v.Byte(); t.alpha = v.Byte();
        }
        else if (EqualsNoCase(k, "lifetime")) t.lifetime = v.Float();
        else if (EqualsNoCase(k, "width")) t.width = v.Float();
        else if (EqualsNoCase(k, "length")) t.length = v.Int();
        else if (EqualsNoCase(k, "texturepage")) {
            int32_t n = v.Int();
            int32_t page = EffectPage(n);
            if (page < 0) throw std::runtime_error(path + ": Unsupported trail texture page: " + std::to_string(n));
            t.texturePage = page;
        }
    }
    // Finiteness is tested here for the merged row, not key by key, so inherited values are
    // covered too.
    const float finite[] = {t.uv[0], t.uv[1], t.uvSize[0], t.uvSize[1], t.uvEnd[0], t.uvEnd[1], t.lifetime, t.width};
    for (float f : finite)
        if (!std::isfinite(f)) throw std::runtime_error(path + ": Non-finite trail parameter");
    // Lifetime must be above zero, while a width of exactly 0 passes. Length is accepted from 2 to
    // 16, both included.
    if (!(t.lifetime > 0.0f) || !(t.width >= 0.0f) || t.length < 2 || t.length > 16)
        throw std::runtime_error(path + ": Invalid TRAIL " + std::to_string(index) + " (LifeTime=" +
                                 FormatF(t.lifetime) + ", Width=" + FormatF(t.width) +
                                 ", Length=" + std::to_string(t.length) + ")");
    row = t;
}

// Gets neither the row number nor the path, so its messages can name only the line or the kind of
// error.
void ApplyMaterial(SURFACE_MATERIAL& row, const std::vector<std::string>& lines)
{
    SURFACE_MATERIAL m = row;
    for (const std::string& line : lines) {
        Values v(line, "Invalid material property: ");
        const std::string& k = v.Key();
        if (ApplyFlag(kMaterialFlags, v, m.flags, "Invalid material boolean")) continue;
        if (EqualsNoCase(k, "roughness")) m.roughness = v.Float();
        else if (EqualsNoCase(k, "grip")) m.grip = v.Float();
        else if (EqualsNoCase(k, "hardness")) m.hardness = v.Float();
        else if (EqualsNoCase(k, "skidcolor")) {
            int32_t r = v.Byte(), g = v.Byte(), b = v.Byte();
            // The colour is stored inverted, with a zero top byte: "skidcolor 200 100 0" becomes
            // 55, 155, 255, which is 0x379BFF.
            m.skidColour = uint32_t(255 - r) << 16 | uint32_t(255 - g) << 8 | uint32_t(255 - b);
        }
        else if (EqualsNoCase(k, "corrugationtype")) m.corrugationType = v.Int();
        else if (EqualsNoCase(k, "dusttype")) m.dustType = v.Int();
        else if (EqualsNoCase(k, "velocity")) { m.velocity.x = v.Float(); m.velocity.y = v.Float(); m.velocity.z = v.Float(); }
    }
    // Both indices must name an existing row. Unlike the particle references of a dust row, -1 is
    // refused here.
    if (m.dustType < 0 || m.dustType >= DUST_TYPE_COUNT || m.corrugationType < 0 ||
        m.corrugationType >= CORRUGATION_TYPE_COUNT)
        throw std::runtime_error("Invalid material effect index");
    row = m;
}

// Both sparkType and smokeType refer to the spark table, which is why one range test serves them
// both.
void ApplyDust(DUST_TYPE& row, int index, const std::vector<std::string>& lines, const std::string& path)
{
    DUST_TYPE d = row;
    for (const std::string& line : lines) {
        Values v(line, "Invalid dust property: ");
        const std::string& k = v.Key();
        if (EqualsNoCase(k, "sparktype")) d.sparkType = v.Int();
        else if (EqualsNoCase(k, "particlechance")) d.sparkChance = v.Float();
        else if (EqualsNoCase(k, "particlerandom")) d.sparkRandom = v.Float();
        else if (EqualsNoCase(k, "smoketype")) d.smokeType = v.Int();
        else if (EqualsNoCase(k, "smokechance")) d.smokeChance = v.Float();
        else if (EqualsNoCase(k, "smokerandom")) d.smokeRandom = v.Float();
    }
    // The references are tested after the last line, so a bad value is forgiven when a later line
    // of the same block replaces it.
    auto valid = [](int32_t kind) { return kind >= -1 && kind < SPARK_TYPE_COUNT; };
    if (!valid(d.sparkType) || !valid(d.smokeType))
        throw std::runtime_error(path + ": DUST " + std::to_string(index) + " has invalid particle reference (SparkType=" +
                                 std::to_string(d.sparkType) + ", SmokeType=" + std::to_string(d.smokeType) +
                                 "); expected -1 or 0..63");
    row = d;
}

void ApplyCorrugation(CORRUGATION_TYPE& row, const std::vector<std::string>& lines)
{
    CORRUGATION_TYPE c = row;
    for (const std::string& line : lines) {
        Values v(line, "Invalid corrugation property: ");
        const std::string& k = v.Key();
        if (EqualsNoCase(k, "amplitude")) c.amplitude = v.Float();
        else if (EqualsNoCase(k, "wavelength")) { c.wavelength[0] = v.Float(); c.wavelength[1] = v.Float(); }
    }
    // Written as a negated comparison so that a NaN, which Float lets through, is refused together
    // with zero and negative lengths. Both wavelengths are needed on the line.
    if (!(c.wavelength[0] > 0.0f) || !(c.wavelength[1] > 0.0f)) throw std::runtime_error("Invalid corrugation wavelength");
    row = c;
}

// Writes type only when a name matches, ignoring case; otherwise the caller's value stays as it
// was.
bool BlockTypeNamed(const std::string& name, PROPERTIES_BLOCK_TYPE& type)
{
    static const std::pair<const char*, PROPERTIES_BLOCK_TYPE> kNames[] = {
        {"SPARK", PROPERTIES_SPARK}, {"TRAIL", PROPERTIES_TRAIL}, {"MATERIAL", PROPERTIES_MATERIAL},
        {"DUST", PROPERTIES_DUST},   {"CORRUGATION", PROPERTIES_CORRUGATION},
    };
    for (const auto& [n, t] : kNames)
        if (EqualsNoCase(name, n)) {
            type = t;
            return true;
        }
    return false;
}

} // namespace

void ApplyPropertiesBlock(PROPERTIES_BLOCK_TYPE type, int index, const std::vector<std::string>& lines,
                          const std::string& path)
{
    // Indexed by the block type, so the counts must stand in the order of the enum's values. A new
    // block type needs an entry here, a case below and a name in BlockTypeNamed.
    static const int kRows[] = {SPARK_TYPE_COUNT, TRAIL_TYPE_COUNT, SURFACE_MATERIAL_COUNT, DUST_TYPE_COUNT,
                                CORRUGATION_TYPE_COUNT};
    // An index outside the table drops the block silently, and its lines are not even validated.
    // This is also where a block without a usable id ends, since its index is -1.
    if (index < 0 || index >= kRows[type]) return;
    switch (type) {
    case PROPERTIES_SPARK: ApplySpark(gSparkTypes[index], index, lines, path); break;
    case PROPERTIES_TRAIL: ApplyTrail(gTrailTypes[index], index, lines, path); break;
    case PROPERTIES_MATERIAL: ApplyMaterial(gSurfaceMaterials[index], lines); break;
    case PROPERTIES_DUST: ApplyDust(gDustTypes[index], index, lines, path); break;
    case PROPERTIES_CORRUGATION: ApplyCorrugation(gCorrugationTypes[index], lines); break;
    }
}

void ParseLevelProperties(const std::string& path)
{
    // Binary mode leaves the \r of a Windows line ending on the line; Trim removes it from
    // property lines later.
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    int depth = 0;
    bool open = false;
    // The depth at which the open block's own lines lie. It tells them from lines in a nested
    // block, and the block's own closing brace from a nested one.
    int blockDepth = 0;
    int index = -1;
    PROPERTIES_BLOCK_TYPE type = PROPERTIES_SPARK;
    std::vector<std::string> lines;
    std::string raw;
    while (std::getline(in, raw)) {
        std::string line = raw;
        // Comments are cut before braces are looked for, so a brace inside a comment does not
        // change the depth.
        if (size_t c = line.find(';'); c != std::string::npos) line.erase(c);
        if (size_t c = line.find("//"); c != std::string::npos) line.erase(c);
        // A line counts for one brace at most, the opening one first, and other text on a brace
        // line is not read as a property. Braces therefore need lines of their own, apart from the
        // block name before "{".
        const size_t brace = line.find('{');
        if (brace != std::string::npos) {
            depth++;
            // A known block is recognised at any depth while no other is open. Inside an unnamed
            // outer block, SPARK opens at depth 2, and blockDepth becomes 2.
            if (!open && BlockTypeNamed(FirstWord(line.substr(0, brace)), type)) {
                open = true;
                blockDepth = depth;
                // Cleared for each block, so one without an id cannot take over the row of the
                // block before it.
                index = -1;
                lines.clear();
            }
            continue;
        }
        if (line.find('}') != std::string::npos) {
            // A nested block's brace fails this test and only lowers the depth. The test has to
            // come before the decrement, as blockDepth was taken with the block's own brace
            // counted.
            if (open && depth == blockDepth) {
                open = false;
                ApplyPropertiesBlock(type, index, lines, path);
            }
            // A stray closing brace at depth 0 is ignored, so the depth cannot go negative.
            if (depth > 0) depth--;
            continue;
        }
        if (!open || depth != blockDepth) continue;
        line = Trim(line);
        if (line.empty()) continue;
        std::string key = FirstWord(line);
        if (EqualsNoCase(key, "id")) {
            char* end = nullptr;
            std::string rest = Trim(line.substr(key.size()));
            long v = std::strtol(rest.c_str(), &end, 10);
            // Text without a number gives -1, and negative numbers are clamped to it: "id 7" gives
            // 7, "id x" and "id -5" both give -1. The id may stand anywhere in the block, and the
            // last one counts.
            index = end == rest.c_str() ? -1 : int(std::clamp<long>(v, -1, INT32_MAX));
        } else if (!EqualsNoCase(key, "name")) {
            // Kept as text until the closing brace, because the id that selects the row may still
            // follow.
            lines.push_back(line);
        }
    }
    // Reached only at the end of the file, so the blocks completed before it have already changed
    // the tables when this throws.
    if (depth != 0) throw std::runtime_error("Unclosed particle properties block: " + path);
}

void LoadLevelProperties(const char* stem)
{
    // Must run before anything changes the tables, because whatever they hold now is what every
    // later load returns to.
    if (!gPropertiesSaved) {
        CopyTable(gSparkTypes, gSavedSparkTypes);
        CopyTable(gTrailTypes, gSavedTrailTypes);
        CopyTable(gSurfaceMaterials, gSavedSurfaceMaterials);
        CopyTable(gDustTypes, gSavedDustTypes);
        CopyTable(gCorrugationTypes, gSavedCorrugationTypes);
        gPropertiesSaved = true;
    }
    // Done on each load, even when no file is found, so that one level's overrides do not carry
    // over into the next.
    CopyTable(gSavedSparkTypes, gSparkTypes);
    CopyTable(gSavedTrailTypes, gTrailTypes);
    CopyTable(gSavedSurfaceMaterials, gSurfaceMaterials);
    CopyTable(gSavedDustTypes, gDustTypes);
    CopyTable(gSavedCorrugationTypes, gCorrugationTypes);
    gRaceTestViews.particleView = PARTICLE_VIEW_OFF;
    gRaceTestViews.wetSprayTypesSeen = 0;

    // The stem ends in a file name, so its parent is the level's folder: levels/foo/foo gives
    // levels/foo.
    const std::filesystem::path folder = std::filesystem::path(NormalizeDataPath(stem)).parent_path();
    std::string file = ExistingFile((folder / "properties.txt").generic_string());
    // A reversed folder without its own file uses the one a level up. Just one file is read; the
    // two are not merged.
    if (file.empty() && EqualsNoCase(folder.filename().string(), "reversed"))
        file = ExistingFile((folder.parent_path() / "properties.txt").generic_string());
    if (!file.empty()) ParseLevelProperties(file);
}
