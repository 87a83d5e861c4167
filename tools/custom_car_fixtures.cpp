// The custom cars the car checks name beside plovast: drennic and wombrack,
// each with a shadow picture and bounds of its own, and sprungless, whose four
// spring models are empty files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "content_generator.h"
#include "level/world_file_format.h"

namespace content {
namespace {

// Replaces the first line that begins with `key` (through its newline).
void ReplaceLine(std::string& text, const char* key, const std::string& lines)
{
    const size_t at = text.find(key);
    if (at == std::string::npos) throw std::runtime_error(std::string("car parameters without ") + key);
    const size_t end = text.find('\n', at);
    text.replace(at, end - at + 1, lines);
}

void ReplaceText(std::string& text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("car parameters without " + from);
    text.replace(at, from.size(), to);
}

// A custom car no computer driver takes: the opponents of every race stay
// the stock choice however many custom cars are installed.
void KeepFromComputerDrivers(std::string& parameters)
{
    ReplaceLine(parameters, "CPUSELECTABLE", "CPUSELECTABLE FALSE\n");
}

// The shadow picture: black is no shadow, white the darkest. A soft-edged
// footprint the length of the picture (u across the car, v from its front to
// its back); style 1 notches the four wheel arches out of it, style 2 adds a
// pale stripe down the middle, so each car's own shadow is told from the
// stock shadows and from the others'.
Image ShadowPicture(int style)
{
    constexpr int kWidth = 64, kHeight = 128;
    Image img(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const float u = (float(x) + 0.5f) / kWidth * 2.0f - 1.0f;    // -1..1 across
            const float v = (float(y) + 0.5f) / kHeight * 2.0f - 1.0f;   // -1..1 along
            // A rounded rectangle with an 0.18 wide soft rim.
            const float du = std::max(std::fabs(u) - 0.55f, 0.0f), dv = std::max(std::fabs(v) - 0.7f, 0.0f);
            const float edge = std::sqrt(du * du + dv * dv);
            float k = std::clamp(1.0f - (edge - 0.12f) / 0.18f, 0.0f, 1.0f);
            if (style == 1 && std::fabs(u) > 0.62f && std::fabs(std::fabs(v) - 0.55f) < 0.16f) k *= 0.25f;
            if (style == 2 && std::fabs(u) < 0.12f) k *= 0.55f;
            const int g = int(std::lround(210.0f * k));
            img.Set(x, y, Argb(g, g, g));
        }
    return img;
}

// An empty model: one level of detail with no polygons and no vertices.
void WriteEmptyModel(Output& out, const std::string& path)
{
    ks::ByteWriter w;
    WriteModelFile(w, {MODEL_LOD_DATA{}});
    out.Bytes(path, w);
}

} // namespace

void GiveCarOwnShadow(Output& out, const std::string& dir, int design, int style, std::string& parameters)
{
    out.Bmp24(dir + "shadow.bmp", ShadowPicture(style));
    float halfWidth = 0, halfLength = 0;
    CarDesignFootprint(design, halfWidth, halfLength);
    char lines[256];
    std::snprintf(lines, sizeof lines, "TSHADOW \"%sshadow.bmp\"\nSHADOWTABLE %.1f %.1f %.1f %.1f -6.0\n", dir.c_str(),
                  double(-halfWidth - 6), double(halfWidth + 6), double(halfLength + 8), double(-halfLength - 8));
    ReplaceLine(parameters, "SHADOWINDEX", lines);
}

void WriteCustomCarFixtures(Output& out)
{
    {
        const std::string dir = "cars/drennic/";
        const int design = 2;
        std::string text = WriteCustomCarFolder(out, dir, design, "Drennic");
        GiveCarOwnShadow(out, dir, design, 1, text);
        KeepFromComputerDrivers(text);
        out.Text(dir + "parameters.txt", text);
    }
    // Wombrack sorts last of the custom cars: its second skin is the one the
    // 2-D car dialog's check takes after gliding back from the first car, and
    // its roof fin is the spinner the preview's steering check turns.
    {
        const std::string dir = "cars/wombrack/";
        const int design = 6;
        std::string text = WriteCustomCarFolder(out, dir, design, "Wombrack");
        out.Bmp24(dir + "car_amber.bmp", MakeCarSkinPage(4));
        GiveCarOwnShadow(out, dir, design, 2, text);
        GiveCarSteeredFin(out, dir, design, text);
        KeepFromComputerDrivers(text);
        out.Text(dir + "parameters.txt", text);
    }
    // Every wheel's spring names a model of its own (slots 3..6), each an
    // empty file: the car loads, drives and draws with nothing on its springs.
    {
        const std::string dir = "cars/sprungless/";
        const int design = 3;
        std::string text = WriteCustomCarFolder(out, dir, design, "Sprungless");
        static const char* const kSprings[4] = {"spring_fl.m", "spring_fr.m", "spring_rl.m", "spring_rr.m"};
        std::string models;
        for (int w = 0; w < 4; ++w) {
            WriteEmptyModel(out, dir + kSprings[w]);
            models += "MODEL " + std::to_string(3 + w) + " \"" + dir + kSprings[w] + "\"\n";
        }
        ReplaceLine(text, "MODEL 3-16 NONE", models + "MODEL 7-16 NONE\n");
        for (int w = 0; w < 4; ++w)
            ReplaceText(text, "SPRING " + std::to_string(w) + " {\n  MODELNUM -1\n",
                       "SPRING " + std::to_string(w) + " {\n  MODELNUM " + std::to_string(3 + w) + "\n");
        KeepFromComputerDrivers(text);
        out.Text(dir + "parameters.txt", text);
    }
}

} // namespace content
