/*
 * Fills gLevelInfo from a text file of keys followed by their values. ReadLevelInfo first sets the
 * defaults, then chooses the ordinary or the reversed file and loads it whole into a parameter
 * stream. Its loop takes one token as a key and lets the matching reader consume the values from
 * the same stream, so each reader must stop where the next key can be found. Keys that do not
 * appear keep their defaults.
 */
#include "level/level_info.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/data_paths.h"
#include "platform/file_access.h"
#include "vehicle/parameter_tokenizer.h"

LEVEL_INFO gLevelInfo{};
int32_t gLevelShadowBox = -96;

// The arguments must not point into gLevelInfo, which is cleared before they are copied. Clearing
// also supplies the terminators, as each copy stops one byte short of its array.
void ResetLevelInfo(const char* folder, const char* levelPath)
{
    LEVEL_INFO& li = gLevelInfo;
    li = LEVEL_INFO{};
    std::strncpy(li.folder, folder ? folder : "", sizeof li.folder - 1);
    std::strncpy(li.path, levelPath ? levelPath : "", sizeof li.path - 1);
    std::strcpy(li.ENVSTILL, "D:\\gfx\\envstill.bmp");
    std::strcpy(li.ENVROLL, "D:\\gfx\\envroll.bmp");
    li.FARCLIP = 6144.0f;
    li.FOGSTART = 5120.0f;
    li.WORLDRGBPER = 100;
    li.MODELRGBPER = 100;
    li.INSTANCERGBPER = 100;
    li.mirrorOpacity = 0.75f;
    li.mirrorFadeStart = 1.0f;
    li.mirrorFadeLength = 256.0f;
    li.REDBOOK[0] = li.REDBOOK[1] = -1;
    gLevelShadowBox = -96;
}

// --- Reading the file --------------------------------------------------------------

namespace {

// The text and name readers: blanks (not line feeds) are skipped, then a
// quoted value up to its closing quote, a line feed or the end, or a bare
// value up to a blank or line end. At most 63 characters are kept.
template <typename Char>
void ReadLevelInfoText(PARAM_STREAM* s, Char* out)
{
    int c;
    while ((c = ParamPeek(s)) == ' ' || c == '\t' || c == '\r') s->pos++;
    int length = 0;
    auto keep = [&](int ch) {
        // Characters beyond the limit are still consumed, so the tail of a long value is not taken
        // for the next key.
        if (length < LEVEL_INFO_TEXT_SIZE - 1) out[length++] = Char(ch);
    };
    // Only the same quote character closes the value, so 'a "b" c' keeps its inner double quotes.
    // Without a closing quote the line feed ends the value and stays in the stream.
    if (c == '\'' || c == '"') {
        const int quote = c;
        s->pos++;
        while ((c = ParamPeek(s)) != PARAM_END && c != '\n') {
            s->pos++;
            if (c == quote) break;
            keep(c);
        }
    } else {
        while ((c = ParamGet(s)) != PARAM_END && c != ' ' && c != '\t' && c != '\r' && c != '\n') keep(c);
    }
    // Reached for an empty value too: a text key with nothing after it on its line replaces the
    // default with an empty string.
    out[length] = 0;
}

// Wraps the one stream that the key loop also reads from; the label names the file in warnings.
struct InfoReader {
    PARAM_STREAM stream;
    std::string label;

    // A single number; at the end of the text the field keeps its value, a
    // value that is not finite becomes 0 with the shared warning.
    void Number(float* field) {
        char token[PARAM_TOKEN_SIZE];
        if (!ReadCarToken(token, &stream)) return;
        double value = ParseParamNumber(token);
        // Halfway between the largest float and 2^128. From here on, narrowing would round to
        // infinity, while a value just below still becomes the largest float.
        constexpr double kFloatOverflow = 0x1.ffffffp127;
        if (!std::isfinite(value) || std::fabs(value) >= kFloatOverflow) {
            std::fprintf(stderr, "%s: invalid numeric value %s\n", label.c_str(), token);
            *field = 0.0f;
            return;
        }
        *field = float(value);
    }
    void Vector(VECTOR3* v) {
        // Gathered locally, so the target stays unchanged if a component is missing and the error
        // is thrown.
        float xyz[3];
        for (float& f : xyz)
            if (!ReadParamNumber(&stream, &f, label.c_str()))
                ThrowAssetError("Initialisation Error", "Could not read vector");
        *v = VECTOR3{xyz[0], xyz[1], xyz[2]};
    }
    // "%d" / "%ld": 32-bit; a value that cannot be read leaves the field.
    bool Int(int32_t* field) {
        int32_t v;
        if (!ScanParamInt(&stream, &v)) return false;
        *field = v;
        return true;
    }
};

} // namespace

void ReadLevelInfo(const char* folder, const char* levelPath, bool reversed)
{
    ResetLevelInfo(folder, levelPath);
    LEVEL_INFO& li = gLevelInfo;
    // Taken from the stored copies, so a folder name over 15 characters is looked up by its first
    // 15.
    const std::string folderName = li.folder;
    const std::string path = li.path;

    std::string chosen = path + "\\" + folderName + ".inf";
    bool useReversed = false;
    if (reversed) {
        std::string candidate = NormalizeDataPath(path.c_str()) + "/reversed/" + folderName + ".inf";
        std::string resolved = ResolveDataPath(candidate.c_str());
        std::error_code ec;
        // The exact name is tried first, then a search that ignores case. The error code overload
        // reports a failed check as false instead of throwing.
        if (std::filesystem::is_regular_file(resolved, ec) || !FindFileIgnoringCase(resolved).empty()) {
            chosen = resolved;
            // Set only when the reversed file exists. A reversed race that falls back to the
            // ordinary file therefore keeps that file's own STARTPOSREV, STARTROTREV and
            // STARTGRIDREV.
            useReversed = true;
        }
    }

    FILE* file = OpenGameFile(chosen.c_str(), "r");
    if (!file) ThrowAssetError(nullptr, "Could not find level information file");
    InfoReader in;
    in.label = NormalizeDataPath(chosen.c_str());
    bool ok = LoadParamStream(&in.stream, file);
    // Closed before the result is tested, because the throw below would otherwise leave it open.
    std::fclose(file);
    if (!ok) ThrowAssetError(nullptr, "Could not find level information file");

    char token[PARAM_TOKEN_SIZE];
    // A token that matches no key is passed over alone, so the values behind an unknown key are
    // each tried as keys.
    while (ReadCarToken(token, &in.stream)) {
        auto is = [&](const char* key) { return CarTokenEquals(token, key) != 0; };
        if (is("NAME")) ReadLevelInfoText(&in.stream, li.NAME);
        else if (is("ENVSTILL")) ReadLevelInfoText(&in.stream, li.ENVSTILL);
        else if (is("ENVROLL")) ReadLevelInfoText(&in.stream, li.ENVROLL);
        else if (is("MP3") || is("MUSIC")) ReadLevelInfoText(&in.stream, li.MUSIC);
        else if (is("STARTPOS")) in.Vector(&li.STARTPOS);
        else if (is("STARTPOSREV")) in.Vector(&li.STARTPOSREV);
        else if (is("STARTROT")) in.Number(&li.STARTROT);
        else if (is("STARTROTREV")) in.Number(&li.STARTROTREV);
        else if (is("STARTGRID")) in.Int(&li.STARTGRID);
        else if (is("STARTGRIDREV")) in.Int(&li.STARTGRIDREV);
        else if (is("FARCLIP")) in.Number(&li.FARCLIP);
        else if (is("FOGSTART")) in.Number(&li.FOGSTART);
        else if (is("FOGCOLOR")) {
            // Only a complete r g b triple changes the colour.
            int32_t r, g, b;
            // 255 128 0 packs to 0xFF8000.
            if (in.Int(&r) && in.Int(&g) && in.Int(&b))
                li.FOGCOLOR = (((uint32_t(r) << 8) | uint32_t(g)) << 8) | uint32_t(b);
        }
        else if (is("VERTFOGSTART")) in.Number(&li.VERTFOGSTART);
        else if (is("VERTFOGEND")) in.Number(&li.VERTFOGEND);
        else if (is("WORLDRGBPER")) in.Int(&li.WORLDRGBPER);
        else if (is("MODELRGBPER")) in.Int(&li.MODELRGBPER);
        else if (is("INSTANCERGBPER")) in.Int(&li.INSTANCERGBPER);
        else if (is("MIRRORS")) {
            // The four values have no names of their own and are told apart by order alone.
            in.Int(&li.mirrorEnable);
            in.Number(&li.mirrorOpacity);
            in.Number(&li.mirrorFadeStart);
            in.Number(&li.mirrorFadeLength);
        }
        else if (is("REDBOOK")) {
            // The second track is tried only once the first has been read; if it is missing, it
            // keeps its -1.
            if (in.Int(&li.REDBOOK[0])) in.Int(&li.REDBOOK[1]);
        }
        else if (is("ROCK")) for (float& f : li.ROCK) in.Number(&f);
        else if (is("SHADOWBOX")) in.Int(&gLevelShadowBox);
    }

    // Done after the loop because keys may come in any order. It also overrides reverse values
    // given in the reversed file itself.
    if (useReversed) {
        li.STARTPOSREV = li.STARTPOS;
        li.STARTROTREV = li.STARTROT;
        li.STARTGRIDREV = li.STARTGRID;
    }
}
