/*
 * Parses car parameter text, a brace block of keywords and values, straight into the records of
 * the target cars. ReadCarParameters and ReadCarParametersFromText both end in
 * ReadCarParameterStream, which collects the target records and hands each keyword to
 * ReadTopLevelKey. Plain keywords are looked up in PART_KEY tables and stored by ReadKeyValue at a
 * byte offset; the others have readers of their own. Failure takes two forms: a result of 0 for an
 * invalid file, and an exception for a value that cannot be used. The targets must be set before a
 * read, and CheckCarValues is a separate step for finished records.
 */
#include "vehicle/parameter_reader.h"

#include "platform/file_access.h"
#include "vehicle/car_info.h"
#include "vehicle/car_shadow.h"

#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

// Ids of the cars that receive the values of the next read. They are only read here, so the array
// must stay alive until the read has ended. With a count of 0 a file is still parsed in full, but
// nothing is stored.
const int32_t* gCarParamTargets = nullptr;
int32_t gCarParamTargetCount = 0;
// Names the source in the warnings on stderr and goes along with every number read, so it should
// be set together with the targets.
std::string gCarParamFileLabel = "car parameters";

// --- errors ---------------------------------------------------------------

void ThrowCarParameterError(const char* format, ...) {
    // Longer messages are cut at 1023 characters plus the terminator by vsnprintf, so a long file
    // name in the arguments cannot overrun the buffer.
    static char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    ThrowAssetError("Initialisation Error", message);
}

void ThrowNumberListError(const char* name) {
    ThrowCarParameterError("Invalid number list for\n%s", name);
}

// --- value readers ----------------------------------------------------------

int32_t ReadCarFileName(char buffer[PARAM_TOKEN_SIZE], PARAM_STREAM* stream) {
    // One byte of the buffer is for the terminator. The second spare one means that a name of
    // exactly 254 characters passes while 255 is already an error.
    constexpr size_t kMaxName = PARAM_TOKEN_SIZE - 2;  // 254 characters
    char token[PARAM_TOKEN_SIZE];
    if (!ReadCarToken(token, stream)) ThrowCarParameterError("Could not find file name");

    std::string name;
    const char quote = token[0];
    if (quote == '\'' || quote == '"') {
        size_t length = std::strlen(token);
        // The closing quote is in the same token when the name has no separators: 'car.bmp' loses
        // its first and last character. The length test keeps a lone quote from being taken for
        // both the opening and the closing one.
        if (length >= 2 && token[length - 1] == quote) {
            name.assign(token + 1, length - 2);
        } else {
            // The name goes on with the raw text: blanks, commas and ';' included.
            name.assign(token + 1);
            for (;;) {
                int c = ParamPeek(stream);
                // A missing closing quote ends the name at the line break, which stays unread.
                if (c == PARAM_END || c == '\n' || c == '\r') break;
                stream->pos++;
                if (c == quote) break;
                name.push_back((char)c);
                // Stopping one character past the limit is enough for the length check below to
                // throw, without collecting the rest of a long line.
                if (name.size() > kMaxName) break;
            }
        }
    } else {
        name.assign(token);
    }
    if (name.size() > kMaxName) ThrowCarParameterError("Car parameter filename is too long");
    while (!name.empty() && IsParamBlank((unsigned char)name.back())) name.pop_back();
    // These words stand for "no file" and give an empty name. The test comes after the trimming,
    // so a quoted "NONE " with a trailing blank counts too.
    if (CarTokenEquals(name.c_str(), "NULL") || CarTokenEquals(name.c_str(), "NONE") || name == "0")
        name.clear();
    // The length check above leaves at most 254 characters, so the copy with its terminator fits
    // the caller's buffer.
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return 1;
}

int32_t ReadCarInt(int32_t* out, PARAM_STREAM* stream) {
    if (!ScanParamInt(stream, out)) ThrowCarParameterError("Could not read integer");
    return 1;
}

int32_t ReadCarBool(int32_t* out, PARAM_STREAM* stream) {
    *out = 0;
    // The result tells whether a boolean was read, not which one: FALSE returns 1 with 0 stored,
    // while an unknown word returns 0 with 0 stored. In both cases the token has been consumed.
    char token[PARAM_TOKEN_SIZE];
    if (!ReadCarToken(token, stream)) return 0;
    if (CarTokenEquals(token, "TRUE") || CarTokenEquals(token, "1") || CarTokenEquals(token, "YES")) {
        *out = 1;
        return 1;
    }
    return CarTokenEquals(token, "FALSE") || CarTokenEquals(token, "0") || CarTokenEquals(token, "NO");
}

// Reports a failed number through its result instead of throwing. ReadKeyValue can therefore
// tolerate it for KEY_FLOAT and reject the file for KEY_FLOAT_STRICT, while ReadCarVector turns
// the same failure into an error.
int32_t ReadCarFloat(float* out, PARAM_STREAM* stream) {
    return ReadParamNumber(stream, out, gCarParamFileLabel.c_str()) ? 1 : 0;
}

void ReadCarVector(VECTOR3* out, PARAM_STREAM* stream) {
    if (!ReadCarFloat(&out->x, stream) || !ReadCarFloat(&out->y, stream) || !ReadCarFloat(&out->z, stream))
        ThrowCarParameterError("Could not read vector");
}

// Reads entries such as "0,2-3" into out and returns their count, or -1 for a malformed or
// overlong list. For that text out becomes {0, 2} and the run then turns the 2 into 2, 3, which
// gives {0, 2, 3} and 3. Duplicates are kept and take up room. Single entries are not checked
// against max, so callers must test every value before using it as an index.
int32_t ReadNumberList(int32_t* out, int32_t max, PARAM_STREAM* stream) {
    int32_t first;
    ReadCarInt(&first, stream);
    // A max below 1 has to be caught here, because the next line writes out[0] without another
    // test.
    if (first < 0 || max < 1) return -1;
    out[0] = first;
    int32_t count = 1;
    for (;;) {
        while (IsParamBlank(ParamPeek(stream))) stream->pos++;
        int c = ParamPeek(stream);
        if (c != ',' && c != '-') return count;
        stream->pos++;
        int32_t n;
        ReadCarInt(&n, stream);
        if (c == ',') {
            if (count == max) return -1;
            out[count++] = n;
            continue;
        }
        // A run replaces the last entry a by a..n (n..a when n is smaller).
        if (n < 0 || n >= max) return -1;
        // The arithmetic is in 64 bits because a can be any 32-bit value, and the difference of
        // two such values can overflow 32 bits.
        int64_t a = out[count - 1];
        int64_t low = a < n ? a : n, high = a < n ? n : a;
        // The run reuses the slot of a, hence count - 1. For "0-3" with max 4 this is 0 + 4, which
        // just fits; "0,0-3" gives 1 + 4 and is refused before anything is written.
        if ((count - 1) + (high - low + 1) > max) return -1;
        count--;
        for (int64_t v = low; v <= high; v++) out[count++] = (int32_t)v;
    }
}

// Passes over the value of an unknown keyword so that parsing can go on with the next one. A value
// without braces ends at the line break; one with braces ends at the matching closing brace,
// however many lines it spans. For "{ 1 { 2 } 3 }" the depth goes 1, 2, 1, 0.
void SkipUnsupportedCarField(PARAM_STREAM* stream, const char* name) {
    std::fprintf(stderr, "%s: unsupported optional field %s\n", gCarParamFileLabel.c_str(), name);
    int depth = 0;
    for (;;) {
        int c = ParamPeek(stream);
        if (c == PARAM_END) return;
        if (c == '}' && depth == 0) return;  // closes the enclosing block: left unread
        stream->pos++;
        if (c == '\'' || c == '"') {
            int q;
            // Braces and line breaks inside quotes must not count, so quoted text is consumed as a
            // whole. An unclosed quote runs to the end of the text.
            while ((q = ParamGet(stream)) != PARAM_END && q != c) {}
        } else if (c == '{') {
            depth++;
        } else if (c == '}') {
            if (--depth == 0) return;
        } else if (c == '\n' && depth == 0) {
            return;
        }
    }
}

// --- keyword tables ---------------------------------------------------------

enum KEY_KIND {
    KEY_INT,          // fatal on failure
    KEY_FLOAT,        // a failed number stores 0
    KEY_FLOAT_STRICT, // a failed number makes the file invalid
    KEY_SCALED,       // float x 89.445435
    KEY_DIVISOR,      // float that must be finite and non-zero
    KEY_SCALED_DIVISOR,
    KEY_DROPPED,      // a number is read, 0 is stored (TOEIN)
    KEY_BOOL,         // a failed boolean stores 0
    KEY_BOOL_STRICT,  // a failed boolean makes the file invalid
    KEY_VECTOR,       // fatal on failure
    KEY_MATRIX,       // three vectors
    KEY_PATH,         // file name stored with the "D:\" prefix, cut to size - 1
};

// Ties a keyword to a field of one record type. The offset is only meaningful for parts that point
// to that type, and nothing checks the kind against the field: a kind that stores a float needs a
// float field, KEY_INT and the booleans an int32_t, and KEY_MATRIX three consecutive vectors. A
// wrong pairing compiles and overwrites memory.
struct PART_KEY {
    const char* name;
    KEY_KIND kind;
    size_t offset;
    size_t size = 0;  // KEY_PATH: field size
};

constexpr float kSpeedScale = 89.445435f;

#define K(type, key, kind, field) PART_KEY{key, kind, offsetof(type, field)}
// Paths need the field size as well, since StoreCarPath cuts to it; taking it from the field keeps
// the two in step when an array is resized.
#define KP(type, key, field) PART_KEY{key, KEY_PATH, offsetof(type, field), sizeof(type::field)}

// Top-level keywords stored in CAR_INFO itself. ReadTopLevelKey searches this table before the
// others, so a name added here hides an equal one handled later.
static const PART_KEY kCarKeys[] = {
    KP(CAR_INFO, "TPAGE", tPageFile),
    KP(CAR_INFO, "TCARBOX", tCarBoxFile),
    KP(CAR_INFO, "COLL", collFile),
    K(CAR_INFO, "COM", KEY_VECTOR, com),
    K(CAR_INFO, "WEAPON", KEY_VECTOR, weapon),
    K(CAR_INFO, "STEERRATE", KEY_FLOAT, steerRate),
    K(CAR_INFO, "STEERMOD", KEY_FLOAT, steerMod),
    K(CAR_INFO, "ENGINERATE", KEY_FLOAT, engineRate),
    K(CAR_INFO, "DOWNFORCEMOD", KEY_FLOAT, downforceMod),
    K(CAR_INFO, "TOPEND", KEY_FLOAT, topEnd),
    K(CAR_INFO, "ACC", KEY_FLOAT, acc),
    K(CAR_INFO, "WEIGHT", KEY_FLOAT, weight),
    K(CAR_INFO, "Handling", KEY_FLOAT, handling),
    K(CAR_INFO, "TOPSPEED", KEY_SCALED_DIVISOR, topSpeed),
    K(CAR_INFO, "MAXREVS", KEY_SCALED, maxRevs),
    K(CAR_INFO, "BESTTIME", KEY_BOOL, bestTime),
    K(CAR_INFO, "SELECTABLE", KEY_BOOL, selectable),
    K(CAR_INFO, "OBTAIN", KEY_INT, obtain),
    K(CAR_INFO, "CLASS", KEY_INT, carClass),
    K(CAR_INFO, "RATING", KEY_INT, rating),
    K(CAR_INFO, "TRANS", KEY_INT, trans),
};

// Top-level keywords whose values go to the CAR_INFO_EXT record of the same car, so their parts
// are built from exts and not from cars.
static const PART_KEY kExtKeys[] = {
    K(CAR_INFO_EXT, "CPUSELECTABLE", KEY_BOOL_STRICT, cpuSelectable),
    K(CAR_INFO_EXT, "STATISTICS", KEY_BOOL_STRICT, statistics),
    KP(CAR_INFO_EXT, "SFXENGINE", sfxEngine),
    KP(CAR_INFO_EXT, "SFXSERVO", sfxServo),
    KP(CAR_INFO_EXT, "SFXHONK", sfxHonk),
};

// These fields also belong to CAR_INFO_EXT, but their keywords are recognised only inside a
// CAMATTACHED block.
static const PART_KEY kCameraKeys[] = {
    K(CAR_INFO_EXT, "HOODOFFSET", KEY_VECTOR, hoodOffset),
    K(CAR_INFO_EXT, "REAROFFSET", KEY_VECTOR, rearOffset),
    K(CAR_INFO_EXT, "HOODLOOK", KEY_FLOAT_STRICT, hoodLook),
    K(CAR_INFO_EXT, "REARLOOK", KEY_FLOAT_STRICT, rearLook),
    K(CAR_INFO_EXT, "FIXEDOFFSET", KEY_BOOL_STRICT, fixedOffset),
    K(CAR_INFO_EXT, "FIXEDLOOK", KEY_BOOL_STRICT, fixedLook),
    K(CAR_INFO_EXT, "USEDEFAULT", KEY_BOOL_STRICT, useDefault),
};

static const PART_KEY kBodyKeys[] = {
    K(CAR_BODY_INFO, "MODELNUM", KEY_INT, modelNum),
    K(CAR_BODY_INFO, "OFFSET", KEY_VECTOR, offset),
    K(CAR_BODY_INFO, "MASS", KEY_DIVISOR, mass),
    K(CAR_BODY_INFO, "INERTIA", KEY_MATRIX, inertia),
    K(CAR_BODY_INFO, "GRAVITY", KEY_FLOAT, gravity),
    K(CAR_BODY_INFO, "HARDNESS", KEY_FLOAT, hardness),
    K(CAR_BODY_INFO, "RESISTANCE", KEY_FLOAT, resistance),
    K(CAR_BODY_INFO, "ANGRES", KEY_FLOAT, angRes),
    K(CAR_BODY_INFO, "RESMOD", KEY_FLOAT, resMod),
    K(CAR_BODY_INFO, "STATICFRICTION", KEY_FLOAT, staticFriction),
    K(CAR_BODY_INFO, "KINETICFRICTION", KEY_FLOAT, kineticFriction),
    K(CAR_BODY_INFO, "GRIP", KEY_FLOAT, grip),
};

static const PART_KEY kWheelKeys[] = {
    K(CAR_WHEEL_INFO, "MODELNUM", KEY_INT, modelNum),
    K(CAR_WHEEL_INFO, "OFFSET1", KEY_VECTOR, offset1),
    K(CAR_WHEEL_INFO, "OFFSET2", KEY_VECTOR, offset2),
    K(CAR_WHEEL_INFO, "RADIUS", KEY_DIVISOR, radius),
    K(CAR_WHEEL_INFO, "MASS", KEY_DIVISOR, mass),
    K(CAR_WHEEL_INFO, "GRAVITY", KEY_FLOAT, gravity),
    K(CAR_WHEEL_INFO, "MAXPOS", KEY_FLOAT, maxPos),
    K(CAR_WHEEL_INFO, "GRIP", KEY_FLOAT, grip),
    K(CAR_WHEEL_INFO, "STATICFRICTION", KEY_FLOAT, staticFriction),
    K(CAR_WHEEL_INFO, "KINETICFRICTION", KEY_FLOAT, kineticFriction),
    K(CAR_WHEEL_INFO, "AXLEFRICTION", KEY_FLOAT, axleFriction),
    K(CAR_WHEEL_INFO, "STEERRATIO", KEY_FLOAT, steerRatio),
    K(CAR_WHEEL_INFO, "ENGINERATIO", KEY_FLOAT, engineRatio),
    K(CAR_WHEEL_INFO, "ISTURNABLE", KEY_BOOL, isTurnable),
    K(CAR_WHEEL_INFO, "ISPOWERED", KEY_BOOL, isPowered),
    K(CAR_WHEEL_INFO, "ISPRESENT", KEY_BOOL, isPresent),
    K(CAR_WHEEL_INFO, "SKIDWIDTH", KEY_FLOAT, skidWidth),
    K(CAR_WHEEL_INFO, "TOEIN", KEY_DROPPED, toeIn),
};

static const PART_KEY kSpringKeys[] = {
    K(CAR_SPRING_INFO, "MODELNUM", KEY_INT, modelNum),
    K(CAR_SPRING_INFO, "OFFSET", KEY_VECTOR, offset),
    K(CAR_SPRING_INFO, "LENGTH", KEY_FLOAT, length),
    K(CAR_SPRING_INFO, "STIFFNESS", KEY_FLOAT, stiffness),
    K(CAR_SPRING_INFO, "DAMPING", KEY_FLOAT, damping),
    K(CAR_SPRING_INFO, "RESTITUTION", KEY_FLOAT, restitution),
};

static const PART_KEY kAxleKeys[] = {  // axles and pins
    K(CAR_AXLE_INFO, "MODELNUM", KEY_INT, modelNum),
    K(CAR_AXLE_INFO, "OFFSET", KEY_VECTOR, offset),
    K(CAR_AXLE_INFO, "LENGTH", KEY_FLOAT, length),
};

static const PART_KEY kSpinnerKeys[] = {
    K(CAR_SPINNER_INFO, "MODELNUM", KEY_INT, modelNum),
    K(CAR_SPINNER_INFO, "OFFSET", KEY_VECTOR, offset),
    K(CAR_SPINNER_INFO, "AXIS", KEY_VECTOR, axis),
    K(CAR_SPINNER_INFO, "ANGVEL", KEY_FLOAT, angVel),
    K(CAR_SPINNER_INFO, "TYPE", KEY_INT, type),
    K(CAR_SPINNER_INFO, "TRANS", KEY_VECTOR, trans),
    K(CAR_SPINNER_INFO, "TRANSVEL", KEY_FLOAT, transVel),
};

static const PART_KEY kAerialKeys[] = {
    K(CAR_AERIAL_INFO, "SECMODELNUM", KEY_INT, secModelNum),
    K(CAR_AERIAL_INFO, "TOPMODELNUM", KEY_INT, topModelNum),
    K(CAR_AERIAL_INFO, "OFFSET", KEY_VECTOR, offset),
    K(CAR_AERIAL_INFO, "LENGTH", KEY_FLOAT, length),
    K(CAR_AERIAL_INFO, "DIRECTION", KEY_VECTOR, direction),
    K(CAR_AERIAL_INFO, "STIFFNESS", KEY_FLOAT, stiffness),
    K(CAR_AERIAL_INFO, "DAMPING", KEY_FLOAT, damping),
};

static const PART_KEY kAiKeys[] = {
    K(CAR_AI_INFO, "UNDERTHRESH", KEY_FLOAT, underThresh),
    K(CAR_AI_INFO, "UNDERRANGE", KEY_FLOAT, underRange),
    K(CAR_AI_INFO, "UNDERFRONT", KEY_FLOAT, underFront),
    K(CAR_AI_INFO, "UNDERREAR", KEY_FLOAT, underRear),
    K(CAR_AI_INFO, "UNDERMAX", KEY_FLOAT, underMax),
    K(CAR_AI_INFO, "OVERTHRESH", KEY_FLOAT, overThresh),
    K(CAR_AI_INFO, "OVERRANGE", KEY_FLOAT, overRange),
    K(CAR_AI_INFO, "OVERMAX", KEY_FLOAT, overMax),
    K(CAR_AI_INFO, "OVERACCTHRESH", KEY_FLOAT, overAccThresh),
    K(CAR_AI_INFO, "OVERACCRANGE", KEY_FLOAT, overAccRange),
    K(CAR_AI_INFO, "PICKUPBIAS", KEY_INT, pickupBias),
    K(CAR_AI_INFO, "BLOCKBIAS", KEY_INT, blockBias),
    K(CAR_AI_INFO, "OVERTAKEBIAS", KEY_INT, overtakeBias),
    K(CAR_AI_INFO, "SUSPENSION", KEY_INT, suspension),
    K(CAR_AI_INFO, "AGGRESSION", KEY_INT, aggression),
};

#undef K
#undef KP

// The table length is deduced from the array, so entries can be added without keeping a count. The
// first match wins, and null tells the caller to try elsewhere or skip the field.
template <size_t N>
static const PART_KEY* FindKey(const PART_KEY (&keys)[N], const char* token) {
    for (const PART_KEY& key : keys)
        if (CarTokenEquals(token, key.name)) return &key;
    return nullptr;
}

// --- storing ---------------------------------------------------------------

static bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

// Content names are relative to the data folder. A drive prefix ("D:\") names
// the data folder itself; anything that starts at a file-system root or climbs
// with ".." would reach outside it.
static bool StaysInsideDataFolder(std::string_view name) {
    unsigned char first = name.empty() ? 0 : (unsigned char)name[0];
    // Only a letter before the colon makes a drive prefix. It is removed first, so that the part
    // after it is tested like a relative name.
    bool drive = name.size() >= 2 && name[1] == ':' &&
                 ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'));
    if (drive) {
        name.remove_prefix(2);
        // Just one separator belongs to the prefix. "D:\cars" leaves "cars" and passes, while a
        // second backslash after the colon would remain and be refused by the next test.
        if (!name.empty() && IsPathSeparator(name[0])) name.remove_prefix(1);
    }
    if (!name.empty() && IsPathSeparator(name[0])) return false;
    while (!name.empty()) {
        size_t end = 0;
        while (end < name.size() && !IsPathSeparator(name[end])) end++;
        // Whole path components are compared, so "cars\..\x" is refused but a name that merely
        // contains two dots, such as "a..b", is accepted.
        if (name.substr(0, end) == "..") return false;
        name.remove_prefix(end < name.size() ? end + 1 : end);
    }
    return true;
}

// A file name as stored in the records: "D:\" + name unless it carries a drive
// letter or is empty; cut to the field.
static void StoreCarPath(char* field, size_t size, const char* name) {
    if (!StaysInsideDataFolder(name))
        ThrowCarParameterError("Car parameter filename leaves the data folder: %s", name);
    std::string stored = name;
    // An empty name stays empty, so that "no file" does not turn into a bare "D:\". As an example,
    // "cars\body.prm" is stored as "D:\cars\body.prm".
    if (!stored.empty() && !(stored.size() >= 2 && stored[1] == ':')) stored = "D:\\" + stored;
    // One byte is kept back for the terminator. The prefix counts towards the limit, so a field of
    // 64 bytes holds 60 characters of a plain name.
    size_t length = std::min(stored.size(), size - 1);
    std::memcpy(field, stored.data(), length);
    field[length] = '\0';
}

// The reciprocal is tested too, because a tiny value can be non-zero and still useless as a
// divisor: 1e-39 is a valid float, but 1 / 1e-39 exceeds the float range and becomes infinite.
bool IsUsableCarDivisor(float v) { return v != 0.0f && std::isfinite(v) && std::isfinite(1.0f / v); }

// One reader pass: the stream and the records every value goes to.
struct CAR_PARAM_READ {
    PARAM_STREAM* stream;
    // cars, exts and ids run in parallel, one entry per target in the same order. The pointers
    // lead to the shared records and are not owned.
    std::vector<CAR_INFO*> cars;
    std::vector<CAR_INFO_EXT*> exts;
    std::vector<int32_t> ids;
};

// Views the bytes at offset as a T. The caller answers for the match of T, offset and part type,
// which here comes from the PART_KEY entry.
template <class T>
static T& Field(char* part, size_t offset) {
    return *reinterpret_cast<T*>(part + offset);
}

// Reads the value of one keyword and writes it to every part. 0 when the file
// becomes invalid, else 1. `block` names the section for messages ("" at the top).
static int32_t ReadKeyValue(CAR_PARAM_READ& r, const PART_KEY& key, const std::vector<char*>& parts,
                            const char* block) {
    // Each case reads the value once and then copies it to every part, so the stream advances by
    // one value however many cars or wheels are addressed. Values are written as they come, and a
    // later failure does not undo them.
    PARAM_STREAM* s = r.stream;
    switch (key.kind) {
    case KEY_INT: {
        int32_t v;
        ReadCarInt(&v, s);
        for (char* p : parts) Field<int32_t>(p, key.offset) = v;
        return 1;
    }
    case KEY_FLOAT:
    case KEY_FLOAT_STRICT:
    case KEY_SCALED:
    case KEY_DIVISOR:
    case KEY_SCALED_DIVISOR:
    case KEY_DROPPED: {
        float v;
        int32_t ok = ReadCarFloat(&v, s);
        if (key.kind == KEY_SCALED || key.kind == KEY_SCALED_DIVISOR) {
            float fileValue = v;
            v *= kSpeedScale;
            // A value that is finite in the file can overflow when scaled: 1e37 times 89.445435 is
            // about 8.9e38, above the float maximum of about 3.4e38. Plain scaled fields get a
            // warning and 0. For a scaled divisor the warning is left out, because the 0 makes the
            // divisor test below throw.
            if (!std::isfinite(v)) {  // too large once scaled
                if (key.kind == KEY_SCALED)
                    std::fprintf(stderr, "%s: invalid numeric value %g\n", gCarParamFileLabel.c_str(), fileValue);
                v = 0.0f;
            }
        }
        if (key.kind == KEY_DROPPED) v = 0.0f;
        // This must follow the scaling, since it is the stored value that will be divided by. It
        // also turns a failed number, which reads as 0, into an error for the divisor kinds.
        if ((key.kind == KEY_DIVISOR || key.kind == KEY_SCALED_DIVISOR) && !IsUsableCarDivisor(v))
            ThrowCarParameterError("Car parameter %s%s%s must be a finite non-zero number", block,
                                   *block ? " " : "", key.name);
        // Even a strict field is stored before its failure is returned; the result only ends the
        // parse.
        for (char* p : parts) Field<float>(p, key.offset) = v;
        return key.kind == KEY_FLOAT_STRICT ? ok : 1;
    }
    case KEY_BOOL:
    case KEY_BOOL_STRICT: {
        int32_t v;
        int32_t ok = ReadCarBool(&v, s);
        for (char* p : parts) Field<int32_t>(p, key.offset) = v;
        return key.kind == KEY_BOOL_STRICT ? ok : 1;
    }
    case KEY_VECTOR: {
        VECTOR3 v;
        ReadCarVector(&v, s);
        for (char* p : parts) Field<VECTOR3>(p, key.offset) = v;
        return 1;
    }
    case KEY_MATRIX: {
        VECTOR3 rows[3];
        for (VECTOR3& row : rows) ReadCarVector(&row, s);
        // The field named in the table is the first of three vectors, and the copy deliberately
        // runs over all of them.
        for (char* p : parts) std::memcpy(&Field<VECTOR3>(p, key.offset), rows, sizeof rows);
        return 1;
    }
    case KEY_PATH: {
        char name[PARAM_TOKEN_SIZE];
        ReadCarFileName(name, s);
        for (char* p : parts) StoreCarPath(&Field<char>(p, key.offset), key.size, name);
        return 1;
    }
    }
    return 1;
}

// "{ KEY value ... }" for every part; 0 when the opening brace is missing.
// End of file inside the block is accepted.
template <size_t N>
static int32_t ReadPartBlock(CAR_PARAM_READ& r, const char* block, const PART_KEY (&keys)[N],
                             const std::vector<char*>& parts) {
    char token[PARAM_TOKEN_SIZE];
    if (!ReadCarToken(token, r.stream) || std::strcmp(token, "{") != 0) return 0;
    // The loop ends on a closing brace or when no token is left. A keyword without a usable value
    // leaves through the return inside instead.
    while (ReadCarToken(token, r.stream) && std::strcmp(token, "}") != 0) {
        if (const PART_KEY* key = FindKey(keys, token)) {
            if (!ReadKeyValue(r, *key, parts, block)) return 0;
        } else {
            SkipUnsupportedCarField(r.stream, token);
        }
    }
    return 1;
}

// Collects the address of one single member, such as the body, from every target car as an untyped
// part. The keyword table passed along with the result must describe the type of that member.
template <class T>
static std::vector<char*> PartsOf(CAR_PARAM_READ& r, T CAR_INFO::*member) {
    std::vector<char*> parts;
    for (CAR_INFO* car : r.cars) parts.push_back(reinterpret_cast<char*>(&(car->*member)));
    return parts;
}

// WHEEL, SPRING, AXLE, PIN: a list of part numbers 0..3, then the block.
template <class T, size_t N>
static int32_t ReadPartListBlock(CAR_PARAM_READ& r, const char* block, const char* listName,
                                 T (CAR_INFO::*member)[CAR_PART_COUNT], const PART_KEY (&keys)[N]) {
    int32_t list[CAR_PART_COUNT];
    int32_t count = ReadNumberList(list, CAR_PART_COUNT, r.stream);
    if (count < 0) ThrowNumberListError(listName);
    // ReadNumberList limits how many entries there are but not each value: "5" comes back as a
    // list of one. Without this test it would index past the part array.
    for (int32_t i = 0; i < count; i++)
        if (list[i] < 0 || list[i] >= CAR_PART_COUNT) ThrowNumberListError(listName);
    // Each listed part of each car becomes a target of its own, so "WHEEL 0-1 { ... }" with two
    // target cars writes every value to four wheels.
    std::vector<char*> parts;
    for (CAR_INFO* car : r.cars)
        for (int32_t i = 0; i < count; i++) parts.push_back(reinterpret_cast<char*>(&(car->*member)[list[i]]));
    return ReadPartBlock(r, block, keys, parts);
}

static int32_t ReadModelLine(CAR_PARAM_READ& r) {
    int32_t list[CAR_MODEL_SLOTS];
    int32_t count = ReadNumberList(list, CAR_MODEL_SLOTS, r.stream);
    if (count < 0) ThrowNumberListError("Model");
    // A slot outside the array makes the file invalid through the result, whereas a malformed list
    // throws above. The test comes before the name is read, so nothing has been stored yet.
    for (int32_t i = 0; i < count; i++)
        if (list[i] < 0 || list[i] >= CAR_MODEL_SLOTS) return 0;
    char name[PARAM_TOKEN_SIZE];
    ReadCarFileName(name, r.stream);
    for (CAR_INFO* car : r.cars)
        for (int32_t i = 0; i < count; i++) StoreCarPath(car->modelFile[list[i]], CAR_PATH_SIZE, name);
    return 1;
}

static int32_t ReadShadowTable(CAR_PARAM_READ& r) {
    // The fifth entry is optional and stays 0 when the line has only four numbers.
    float table[5] = {};
    for (int i = 0; i < 4; i++)
        if (!ReadCarFloat(&table[i], r.stream)) return 0;
    while (ParamPeek(r.stream) == ' ' || ParamPeek(r.stream) == '\t') r.stream->pos++;
    // Only blanks and tabs were skipped, so a line break here means that there is no fifth number.
    // The peek decides without consuming anything, which leaves the next line's keyword for the
    // main loop.
    int c = ParamPeek(r.stream);
    if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'))
        if (!ReadCarFloat(&table[4], r.stream)) return 0;
    // The shadow keywords share this call. Each one supplies a single argument and passes null, or
    // -2 for the index, in the other places.
    for (int32_t id : r.ids) SetCarShadowInfo(id, nullptr, table, -2);
    return 1;
}

static int32_t ReadCameraBlock(CAR_PARAM_READ& r) {
    char token[PARAM_TOKEN_SIZE];
    if (!ReadCarToken(token, r.stream) || std::strcmp(token, "{") != 0) return 0;
    std::vector<char*> parts;
    for (CAR_INFO_EXT* ext : r.exts) {
        // These are set before the keywords are read, so that merely having the block attaches the
        // camera and a USEDEFAULT inside it can still override the 0.
        ext->camAttached = 1;
        ext->useDefault = 0;
        parts.push_back(reinterpret_cast<char*>(ext));
    }
    for (;;) {
        // This differs from ReadPartBlock, where the end of the text closes the block as well.
        if (!ReadCarToken(token, r.stream)) return 0;  // the block must be closed
        if (std::strcmp(token, "}") == 0) return 1;
        if (const PART_KEY* key = FindKey(kCameraKeys, token)) {
            if (!ReadKeyValue(r, *key, parts, "CAMATTACHED")) return 0;
        } else {
            SkipUnsupportedCarField(r.stream, token);
        }
    }
}

// One top-level keyword and its value; 0 when the file becomes invalid.
static int32_t ReadTopLevelKey(CAR_PARAM_READ& r, const char* token) {
    PARAM_STREAM* s = r.stream;
    // The tables are tried first and the keywords with a special layout afterwards. Whatever
    // matches neither is skipped with a warning at the end and does not make the file invalid.
    if (const PART_KEY* key = FindKey(kCarKeys, token)) {
        std::vector<char*> parts;
        for (CAR_INFO* car : r.cars) parts.push_back(reinterpret_cast<char*>(car));
        return ReadKeyValue(r, *key, parts, "");
    }
    if (const PART_KEY* key = FindKey(kExtKeys, token)) {
        std::vector<char*> parts;
        for (CAR_INFO_EXT* ext : r.exts) parts.push_back(reinterpret_cast<char*>(ext));
        return ReadKeyValue(r, *key, parts, "");
    }
    if (CarTokenEquals(token, "MODEL")) return ReadModelLine(r);
    if (CarTokenEquals(token, "TSHADOW")) {
        char name[PARAM_TOKEN_SIZE], stored[CAR_PATH_SIZE];
        ReadCarFileName(name, s);
        // The name goes through a local buffer to get the same folder check and prefix as the
        // other paths before it is handed on.
        StoreCarPath(stored, sizeof stored, name);
        for (int32_t id : r.ids) SetCarShadowInfo(id, stored, nullptr, -2);
        return 1;
    }
    if (CarTokenEquals(token, "SHADOWTABLE")) return ReadShadowTable(r);
    if (CarTokenEquals(token, "SHADOWINDEX")) {
        int32_t index;
        ReadCarInt(&index, s);
        for (int32_t id : r.ids) SetCarShadowInfo(id, nullptr, nullptr, index);
        return 1;
    }
    if (CarTokenEquals(token, "CAMATTACHED")) return ReadCameraBlock(r);
    if (CarTokenEquals(token, "ENVRGB")) {
        int32_t red, green, blue;
        ReadCarInt(&red, s);
        ReadCarInt(&green, s);
        ReadCarInt(&blue, s);
        // Packs the three numbers with red highest: 255 128 0 becomes 0xFF8000. They are converted
        // to unsigned before shifting, and no range is enforced on them.
        uint32_t rgb = (uint32_t)red << 16 | (uint32_t)green << 8 | (uint32_t)blue;
        for (CAR_INFO* car : r.cars) car->envRgb = rgb;
        return 1;
    }
    if (CarTokenEquals(token, "NAME")) {
        char name[PARAM_TOKEN_SIZE];
        // The file name reader is used for its quoting, which lets a name contain blanks. Its
        // other rules apply as well: a car called NONE or 0 ends up with an empty name.
        ReadCarFileName(name, s);
        for (CAR_INFO* car : r.cars) {
            std::strncpy(car->name, name, CAR_NAME_SIZE - 1);
            // strncpy writes no terminator when the name fills the whole count, so the last byte
            // is set by hand.
            car->name[CAR_NAME_SIZE - 1] = '\0';
        }
        return 1;
    }
    if (CarTokenEquals(token, "BODY")) return ReadPartBlock(r, "BODY", kBodyKeys, PartsOf(r, &CAR_INFO::body));
    if (CarTokenEquals(token, "WHEEL")) return ReadPartListBlock(r, "WHEEL", "Wheel", &CAR_INFO::wheel, kWheelKeys);
    if (CarTokenEquals(token, "SPRING")) return ReadPartListBlock(r, "SPRING", "Spring", &CAR_INFO::spring, kSpringKeys);
    if (CarTokenEquals(token, "AXLE")) return ReadPartListBlock(r, "AXLE", "Axle", &CAR_INFO::axle, kAxleKeys);
    // Pins are read with the axle table, whose offsets are those of CAR_AXLE_INFO, so the pin
    // records must keep that layout.
    if (CarTokenEquals(token, "PIN")) return ReadPartListBlock(r, "PIN", "Pin", &CAR_INFO::pin, kAxleKeys);
    if (CarTokenEquals(token, "SPINNER")) return ReadPartBlock(r, "SPINNER", kSpinnerKeys, PartsOf(r, &CAR_INFO::spinner));
    if (CarTokenEquals(token, "AERIAL")) return ReadPartBlock(r, "AERIAL", kAerialKeys, PartsOf(r, &CAR_INFO::aerial));
    if (CarTokenEquals(token, "AI")) return ReadPartBlock(r, "AI", kAiKeys, PartsOf(r, &CAR_INFO::ai));
    SkipUnsupportedCarField(s, token);
    return 1;
}

static int32_t ReadCarParameterStream(PARAM_STREAM* stream) {
    // All targets are resolved before the first token is read. A bad id therefore throws while
    // every record is still unchanged.
    CAR_PARAM_READ r{stream, {}, {}, {}};
    for (int32_t i = 0; i < gCarParamTargetCount; i++) {
        int32_t id = gCarParamTargets[i];
        if (id < 0 || id >= gCarCount) throw std::runtime_error("Car parameter target outside the car table");
        r.ids.push_back(id);
        r.cars.push_back(&gCarInfo[id]);
        r.exts.push_back(GetCarInfoExt(id));
    }
    char token[PARAM_TOKEN_SIZE];
    if (!ReadCarToken(token, stream) || std::strcmp(token, "{") != 0) return 0;
    // A key given twice is simply stored twice, so the last one counts. Text after the closing
    // brace is never looked at.
    while (ReadCarToken(token, stream)) {
        if (std::strcmp(token, "}") == 0) break;
        if (!ReadTopLevelKey(r, token)) return 0;
    }
    return 1;  // an unterminated file is accepted
}

int32_t ReadCarParameters(FILE* file) {
    PARAM_STREAM stream;
    // Taken before loading, because the load moves the file position and stream.pos counts from
    // this point. It is negative when the position cannot be told, and then no seek is tried.
    const long start = std::ftell(file);
    if (!LoadParamStream(&stream, file)) return 0;
    // The whole file is read at once; leave it where parsing stopped, so that a
    // failure can be reported with its byte offset.
    auto reposition = [&] {
        if (start >= 0) std::fseek(file, start + static_cast<long>(stream.pos), SEEK_SET);
    };
    int32_t result = 0;
    try {
        // The position is restored on both ways out. An exception is passed on unchanged after the
        // seek, so the caller can still ask for the offset when handling it.
        result = ReadCarParameterStream(&stream);
    } catch (...) {
        reposition();
        throw;
    }
    reposition();
    return result;
}

// Runs the same parser on text in memory, with the same targets, results and exceptions; there is
// no file position to restore.
int32_t ReadCarParametersFromText(std::string_view text) {
    PARAM_STREAM stream;
    SetParamStreamText(&stream, text);
    return ReadCarParameterStream(&stream);
}

namespace {

[[noreturn]] void ThrowOutOfRange(const char* key, float v) {
    ThrowCarParameterError("Car parameter %s %.7g is beyond %g; no car has such a value", key, double(v),
                           double(CAR_VALUE_LIMIT));
}

void CheckMagnitude(float v, const char* key) {
    // The comparison is negated on purpose. Every comparison with NaN is false, so writing it as >
    // would let NaN through, whereas this form rejects NaN and both infinities.
    if (!(std::fabs(v) <= CAR_VALUE_LIMIT)) ThrowOutOfRange(key, v);
}

void CheckMagnitude(const VECTOR3& v, const char* key) {
    for (float c : {v.x, v.y, v.z}) CheckMagnitude(c, key);
}

void CheckPositive(float v, const char* key) {
    // Negated for the same reason: NaN is refused along with 0 and negative values. Positive
    // infinity passes this line and is caught by the magnitude check.
    if (!(v > 0.0f)) ThrowCarParameterError("Car parameter %s must be a positive number, not %.7g", key, double(v));
    CheckMagnitude(v, key);
}

} // namespace

// Checks a finished record and throws at the first value that fails. The readers do not call it.
// ReadKeyValue tests a divisor only when its keyword occurs, so a required key left out of the
// text can only be noticed here, in whatever value the record holds.
void CheckCarValues(const CAR_INFO& car) {
    auto divisor = [](float v, const char* key) {
        if (!IsUsableCarDivisor(v)) ThrowCarParameterError("Car parameter %s must be a finite non-zero number", key);
    };
    divisor(car.topSpeed, "TOPSPEED");
    divisor(car.body.mass, "BODY MASS");
    // The radius has to be non-zero but may be negative; of the wheel values, only the mass is
    // also required to be positive further down.
    for (const CAR_WHEEL_INFO& wheel : car.wheel) {
        divisor(wheel.radius, "WHEEL RADIUS");
        divisor(wheel.mass, "WHEEL MASS");
    }

    // What the car set-up and the physics take as they are: the body's and the
    // wheels' masses and the body's inertia must be positive, every value a
    // size no car can reach overflows the step.
    const std::pair<float, const char*> top[] = {
        {car.steerRate, "STEERRATE"}, {car.steerMod, "STEERMOD"}, {car.engineRate, "ENGINERATE"},
        {car.topSpeed, "TOPSPEED"},   {car.maxRevs, "MAXREVS"},   {car.downforceMod, "DOWNFORCEMOD"},
    };
    // TOPSPEED and MAXREVS are compared as stored, after scaling. A file value of 40 is tested,
    // and reported in the message, as about 3577.8.
    for (const auto& [v, key] : top) CheckMagnitude(v, key);
    CheckMagnitude(car.com, "COM");
    CheckMagnitude(car.weapon, "WEAPON");

    const CAR_BODY_INFO& b = car.body;
    CheckPositive(b.mass, "BODY MASS");
    for (int r = 0; r < 3; ++r) {
        CheckMagnitude(b.inertia[r], "BODY INERTIA");
        // Picks the diagonal: x of row 0, y of row 1 and z of row 2, which relies on the three
        // floats lying next to each other. The off-diagonal entries may be zero or negative and
        // are bound only by the magnitude.
        CheckPositive((&b.inertia[r].x)[r], "BODY INERTIA");
    }
    CheckMagnitude(b.offset, "BODY OFFSET");
    const std::pair<float, const char*> body[] = {
        {b.gravity, "BODY GRAVITY"},   {b.hardness, "BODY HARDNESS"},
        {b.resistance, "BODY RESISTANCE"}, {b.angRes, "BODY ANGRES"},
        {b.resMod, "BODY RESMOD"},     {b.grip, "BODY GRIP"},
        {b.staticFriction, "BODY STATICFRICTION"}, {b.kineticFriction, "BODY KINETICFRICTION"},
    };
    for (const auto& [v, key] : body) CheckMagnitude(v, key);

    for (const CAR_WHEEL_INFO& w : car.wheel) {
        CheckPositive(w.mass, "WHEEL MASS");
        CheckMagnitude(w.offset1, "WHEEL OFFSET1");
        CheckMagnitude(w.offset2, "WHEEL OFFSET2");
        // The message names the field but not which of the wheels holds it; springs, axles and
        // pins below are reported in the same way.
        const std::pair<float, const char*> wheel[] = {
            {w.radius, "WHEEL RADIUS"},         {w.gravity, "WHEEL GRAVITY"},
            {w.grip, "WHEEL GRIP"},             {w.staticFriction, "WHEEL STATICFRICTION"},
            {w.kineticFriction, "WHEEL KINETICFRICTION"}, {w.axleFriction, "WHEEL AXLEFRICTION"},
            {w.steerRatio, "WHEEL STEERRATIO"}, {w.engineRatio, "WHEEL ENGINERATIO"},
            {w.maxPos, "WHEEL MAXPOS"},         {w.skidWidth, "WHEEL SKIDWIDTH"},
        };
        for (const auto& [v, key] : wheel) CheckMagnitude(v, key);
    }
    for (const CAR_SPRING_INFO& s : car.spring) {
        CheckMagnitude(s.offset, "SPRING OFFSET");
        const std::pair<float, const char*> spring[] = {
            {s.length, "SPRING LENGTH"}, {s.stiffness, "SPRING STIFFNESS"},
            {s.damping, "SPRING DAMPING"}, {s.restitution, "SPRING RESTITUTION"},
        };
        for (const auto& [v, key] : spring) CheckMagnitude(v, key);
    }
    // Axles and pins have the same fields and the same count, so one index serves both.
    for (int i = 0; i < CAR_PART_COUNT; ++i) {
        CheckMagnitude(car.axle[i].offset, "AXLE OFFSET");
        CheckMagnitude(car.axle[i].length, "AXLE LENGTH");
        CheckMagnitude(car.pin[i].offset, "PIN OFFSET");
        CheckMagnitude(car.pin[i].length, "PIN LENGTH");
    }
    const CAR_SPINNER_INFO& sp = car.spinner;
    CheckMagnitude(sp.offset, "SPINNER OFFSET");
    CheckMagnitude(sp.axis, "SPINNER AXIS");
    CheckMagnitude(sp.angVel, "SPINNER ANGVEL");
    CheckMagnitude(sp.trans, "SPINNER TRANS");
    CheckMagnitude(sp.transVel, "SPINNER TRANSVEL");
    const CAR_AERIAL_INFO& a = car.aerial;
    CheckMagnitude(a.offset, "AERIAL OFFSET");
    CheckMagnitude(a.direction, "AERIAL DIRECTION");
    CheckMagnitude(a.length, "AERIAL LENGTH");
    CheckMagnitude(a.stiffness, "AERIAL STIFFNESS");
    CheckMagnitude(a.damping, "AERIAL DAMPING");
}
