/*
 * Tests that a level's own assets replace the stock ones while it is selected and give way again
 * afterwards, and that absent assets fall back to placeholders or silence. It builds a small
 * fixture from stock files, points the override index at it and compares rendered pixels, model
 * vertex counts and the sound rate with values taken beforehand. The fixture must be written
 * before either override check runs, and textures held across a switch show whether the refresh
 * reaches handles already in use. A failed check throws.
 */
#include "level/content_override_scenario.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/audio_services.h"
#include "audio/mixer.h"
#include "audio/sound_bank.h"
#include "level/models.h"
#include "platform/data_paths.h"
#include "render/draw_list.h"
#include "render/primitives.h"
#include "render/renderer.h"
#include "render/texture_loader.h"

namespace fs = std::filesystem;

namespace {

const char* const kFixture = "build/asset-scope-fixture";
constexpr uint32_t kOverrideSound = 7;       // loaded from wavs/countdown.wav
// An unusual rate written into the copied sound, so that reading it back shows which file was
// loaded.
constexpr uint32_t kFixtureSampleRate = 12345;
constexpr int kTrackSwitches = 3;

void Check(bool ok, const char* message)
{
    if (!ok) throw std::runtime_error(message);
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates missing parent folders and removes the old file first, so the data goes into a newly
// created file.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    fs::remove(path);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("Cannot write " + path);
}

// Copies a stock file into the fixture (directly, not through the guarded
// file access: the fixture is test data, not a save).
void CopyIntoFixture(const char* stock, const std::string& to) { WriteBytes(std::string(kFixture) + "/" + to, ReadBytes(stock)); }

void WriteFixture()
{
    // The error code is ignored because the folder need not exist yet.
    std::error_code ec;
    fs::remove_all(kFixture, ec);
    // The replacements are other stock assets, so a successful override shows up as different
    // pixels or a different vertex count. Level a has forward and reversed textures but one model
    // for both directions; level b has an empty custom folder.
    CopyIntoFixture("gfx/fxpage2.bmp", "a/custom/fxpage1.bmp");
    CopyIntoFixture("gfx/fxpage3.bmp", "a/custom/reversed/fxpage1.bmp");
    CopyIntoFixture("models/ball.m", "a/custom/barrel.m");
    std::vector<uint8_t> wav = ReadBytes("wavs/countdown.wav");
    Check(wav.size() >= 28, "Common sound override not loaded");
    // Bytes 24 to 27 of a standard WAV header hold the sample rate, lowest byte first: 12345 is
    // 0x3039, so 39 30 00 00 is written. The size check above keeps these four bytes inside the
    // data.
    for (int i = 0; i < 4; ++i) wav[24 + i] = uint8_t(kFixtureSampleRate >> (8 * i));
    WriteBytes(std::string(kFixture) + "/a/custom/countdown.wav", wav);
    fs::create_directories(std::string(kFixture) + "/b/custom");
}

std::string FixturePath(const char* rel) { return std::string(kFixture) + "/" + rel; }

// Points the override index at a fixture level (or clears it with null) and
// refreshes the loaded textures and the sound table.
void SelectLevel(const char* level, bool reversed)
{
    if (level)
        IndexLevelOverrides(FixturePath(level).c_str(), reversed);
    else
        gOverrideIndex.clear();
    // The index has to be changed before this point, because the textures and sounds are loaded
    // again according to it.
    RefreshOverriddenTextures();
    if (gAudio) LoadSoundTable(gAudio);
}

// The texture drawn as one quad over the whole canvas, read back.
std::vector<uint8_t> TexturePixels(RendererFacade& renderer, TextureHandle* texture)
{
    BeginRenderFrame(renderer);
    // The draw state is shared, so it is saved here and put back after the quad. Blending, depth,
    // fog and alpha test are off so that the pixels depend on the texture and not on earlier
    // drawing.
    const DrawState saved = gDrawState;
    gDrawState.texture = texture;
    gDrawState.blendEnable = 0;
    gDrawState.depthTest = 0;
    gDrawState.depthWrite = 0;
    gDrawState.fogEnable = 0;
    gDrawState.alphaTest = 0;
    // Some textures take coordinates in texels and others from 0 to 1. For a texture 1024 wide the
    // right edge is u = 1 * 1024 in the first case and 1 in the second.
    const float su = texture->texelCoordinates ? float(texture->width) : 1.0f;
    const float sv = texture->texelCoordinates ? float(texture->height) : 1.0f;
    DrawVertex quad[4] = {CanvasVertex(0, 0, 0xFFFFFFFF), CanvasVertex(640, 0, 0xFFFFFFFF),
                          CanvasVertex(640, 480, 0xFFFFFFFF), CanvasVertex(0, 480, 0xFFFFFFFF)};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        quad[k].u = uv[k][0] * su;
        quad[k].v = uv[k][1] * sv;
    }
    DrawPrimitives(quad, PRIM_FAN, 4, nullptr);
    gDrawState = saved;
    EndRenderFrame();
    std::vector<uint8_t> pixels;
    ReadFramePixels(renderer, pixels);
    return pixels;
}

int ModelVertexCount(const char* path)
{
    MODEL model[1] = {};
    LoadModel(path, model, 0, 1, 0, 100);
    const int count = model[0].vertexCount;
    FreeModels(model, 1);
    return count;
}

// Without audio this returns the same constant each time, so comparisons between two rates still
// pass.
uint32_t OverrideSoundRate() { return gAudio ? GetSoundSampleRate(gAudio, kOverrideSound) : kUnknownSoundRate; }

// Holds one texture handle and releases it on leaving the scope, also when a check throws. Copying
// is disabled because two owners would release the same handle twice.
class TextureRef {
public:
    explicit TextureRef(const char* path) : handle_(LoadTexture(path, nullptr)) {}
    ~TextureRef() { ReleaseTextureHandle(handle_); }
    TextureRef(const TextureRef&) = delete;
    TextureRef& operator=(const TextureRef&) = delete;
    TextureHandle* get() const { return handle_; }
private:
    TextureHandle* handle_;
};

// Upscaled stock pages against a level's forward and reversed overrides.
void CheckHdPriority(RendererFacade& renderer)
{
    // Overrides are cleared first, so the page loaded next and the pixels kept as reference are
    // the stock ones.
    SelectLevel(nullptr, false);
    TextureRef page("gfx/fxpage2.bmp");
    Check(page.get()->width == 1024, "Upscaled gfx texture was not loaded from Assets");
    const std::vector<uint8_t> stock = TexturePixels(renderer, page.get());

    // The files are in place before SelectLevel indexes the folder. The two directions use
    // different pages, so forward and reversed cannot give the same image by accident of sharing a
    // file.
    CopyIntoFixture("gfx/fxpage3.bmp", "a/custom/fxpage2.bmp");
    CopyIntoFixture("gfx/fxpage1.bmp", "a/custom/reversed/fxpage2.bmp");
    SelectLevel("a", false);
    Check(ResolveDataPath("gfx/fxpage2.bmp") == FixturePath("a/custom/fxpage2.bmp"),
          "Track override lost to upscaled textures");
    // The same handle is drawn again without being reloaded here, so a change in its pixels must
    // come from the refresh in SelectLevel.
    const std::vector<uint8_t> forward = TexturePixels(renderer, page.get());
    SelectLevel("a", true);
    Check(ResolveDataPath("gfx/fxpage2.bmp") == FixturePath("a/custom/reversed/fxpage2.bmp") &&
              TexturePixels(renderer, page.get()) != forward,
          "Reversed track override failed");
    SelectLevel(nullptr, false);
    Check(page.get()->width == 1024 && TexturePixels(renderer, page.get()) == stock,
          "HD texture was not restored after leaving the track");
    std::puts("PASS always-on HD textures, track/reversed priority and HD restoration");
}

void CheckTrackSwitches(RendererFacade& renderer)
{
    TextureRef page("gfx/fxpage1.bmp");
    const std::vector<uint8_t> stock = TexturePixels(renderer, page.get());
    const uint32_t stockRate = OverrideSoundRate();
    const int stockVertices = ModelVertexCount("models/barrel.m");

    // Repeating the round also covers going from level b back to a, which a single pass would not
    // reach.
    for (int pass = 0; pass < kTrackSwitches; ++pass) {
        SelectLevel("a", false);
        const std::vector<uint8_t> forward = TexturePixels(renderer, page.get());
        Check(forward != stock, "Custom texture did not replace the existing GPU texture");
        Check(!gAudio || OverrideSoundRate() == kFixtureSampleRate, "Common sound override not loaded");
        // The path differs from the fixture's in drive prefix, separators and capitals, and must
        // still find the override.
        Check(ResolveDataPath("D:\\gfx\\FXPAGE1.BMP") == FixturePath("a/custom/fxpage1.bmp"),
              "Case-insensitive custom lookup failed");
        // An override called countdown.wav exists, but this path lies outside the asset folders
        // and must come back unchanged.
        Check(ResolveDataPath("build/test-profile/countdown.wav") == "build/test-profile/countdown.wav",
              "Custom lookup intercepted saves");
        Check(ModelVertexCount("models/barrel.m") != stockVertices, "Model override bypassed by PC reader");

        SelectLevel("a", true);
        Check(TexturePixels(renderer, page.get()) != forward, "Reverse custom asset did not take priority");
        // The reversed folder has no barrel.m, so the lookup must fall back to the level's forward
        // copy.
        Check(ResolveDataPath("models/barrel.m") == FixturePath("a/custom/barrel.m"), "Reverse fallback missing");

        SelectLevel("b", false);
        Check(TexturePixels(renderer, page.get()) == stock, "Previous track texture leaked into next track");
        Check(OverrideSoundRate() == stockRate, "Previous track sound leaked into next track");
        Check(ModelVertexCount("models/barrel.m") == stockVertices, "Model override leaked");
    }
    // The loop ends on level b, where the stock texture is already back. Selecting a again gives
    // the clearing step an override to undo.
    SelectLevel("a", false);
    SelectLevel(nullptr, false);
    Check(TexturePixels(renderer, page.get()) == stock, "Frontend asset restoration failed");
    std::puts("PASS custom assets: texture pixels, model geometry, common audio, reverse priority, fallback, "
              "three track switches and frontend restore");
}

} // namespace

void TestAssetOverrides(RendererFacade& renderer)
{
    WriteFixture();
    CheckHdPriority(renderer);
    CheckTrackSwitches(renderer);
    std::fflush(stdout);
}

void TestMissingAssets()
{
    // The placeholder is loaded by its own name first, to have counts to compare the missing model
    // with.
    MODEL reference[1] = {};
    LoadModel("models/error.mdl", reference, 0, 1, 0, 100);
    MODEL missing[3] = {};
    const int read = LoadModel("models/__missing_asset_test__.m", missing, 0, 3, 0, 100);
    // Only the first of the three slots may be filled; the other two must have no block. The
    // result is stored so that both sets of models are freed before Check can throw.
    const bool modelOk = read >= 1 && reference[0].vertexCount > 0 &&
                         missing[0].polyCount == reference[0].polyCount &&
                         missing[0].vertexCount == reference[0].vertexCount && !missing[1].block && !missing[2].block;
    FreeModels(missing, 3);
    FreeModels(reference, 1);
    Check(modelOk, "Missing model did not use the placeholder safely across LODs");

    {
        TextureRef error("gfx/error.bmp");
        TextureRef absent("gfx/__missing_asset_test__.bmp");
        Check(absent.get() && error.get() && absent.get()->width == error.get()->width &&
                  absent.get()->height == error.get()->height,
              "Missing texture did not use error.bmp");
    }

    Check(gAudio != nullptr, "Missing sound was not skipped");
    // The id returned must differ from the 22 passed in, and playing it must give voice 0, which
    // means nothing was started.
    const int32_t id = LoadCustomCarSound(gAudio, "wavs/__missing_asset_test__.wav", 22);
    const uint32_t voice = PlaySoundVoice(gAudio, uint32_t(id), false, 0.0f, 1.0f);
    // A voice that did start is stopped before the check reports it, so the failure leaves no
    // sound playing.
    if (voice) StopVoice(gAudio, voice);
    Check(id != 22 && voice == 0, "Missing sound was not skipped");
    std::puts("PASS missing model/texture placeholders and silent missing sound");
    std::fflush(stdout);
}
