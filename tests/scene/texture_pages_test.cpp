// Texture pages: reloads release the old texture, names are kept as given and
// cut to 127 characters, and picture names that leave the data folder load as
// missing pictures.
#include "scene/texture_pages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/data_paths.h"
#include "render/image_fixtures.h"
#include "render/recording_backend.h"
#include "render/texture_loader.h"
#include "test_support.h"

namespace {

// A 3 x 2 picture with one black texel (top left).
const kstest::Pixels kPicture = {0, 0, 0, 255, 10, 20, 30, 255, 40, 50, 60, 255,
                                 70, 80, 90, 255, 1, 2, 3, 255, 4, 5, 6, 255};

int gReleaseCalls = 0;
void (*gSavedRelease)(TextureHandle*) = nullptr;
// Takes the place of a handle's own release function, counts the call and passes it on, so that
// the texture is really freed and leaves the registry. The original pointer must be stored in
// gSavedRelease before the swap.
void CountingRelease(TextureHandle* handle)
{
    ++gReleaseCalls;
    if (gSavedRelease) gSavedRelease(handle);
}

// Gives each test blank page slots, a scratch data folder holding one 3 x 2 picture, and a
// recording back-end in which the uploaded texels can be inspected.
class SceneTexturePages : public ::testing::Test {
protected:
    void SetUp() override
    {
        gOverrideIndex.clear();
        // This overwrites the slots without releasing anything, so it relies on the teardown of
        // the test before having emptied them.
        for (TEXTURE_PAGE& p : gTexturePages) p = TEXTURE_PAGE{};
        BeginRenderFrame(facade_);
        recorder_ = GetRecordingBackend(facade_);
        dir_.write("gfx/page.bmp", kstest::Bmp24(40, 3, 2, kPicture));
        gReleaseCalls = 0;
    }
    void TearDown() override
    {
        // Covers all slots, as releasing an empty one is harmless. It must come before the
        // registry check and while the renderer still exists.
        for (int i = 0; i < TEXTURE_PAGE_COUNT; ++i) ReleaseTexturePage(i);
        EXPECT_TRUE(gTextureRegistry.empty()) << "a page kept its texture";
        DestroyRenderer(facade_);
        gCurrentTexturePage = -2;
    }
    // The slot must hold a texture, since its handle is dereferenced; an id the back-end has not
    // recorded makes at() throw.
    const RECORDED_TEXTURE& Recorded(int slot) { return recorder_->textures.at(gTexturePages[slot].texture->id); }

    kstest::ScratchDir dir_;
    kstest::ScopedCurrentDir cwd_{dir_.path()};
    RendererFacade facade_ = CreateRendererFacade(CreateRecordingBackend());
    RecordingBackend* recorder_ = nullptr;
};

TEST_F(SceneTexturePages, LoadFillsTheSlotWithBlackKeyingAndTheFontSampler)
{
    // Any value other than -2 would do: the load has to forget which page is current, because the
    // texture behind it may have changed.
    gCurrentTexturePage = 81;
    EXPECT_EQ(LoadTexturePage("D:\\gfx\\page.bmp", 90), 1);
    const TEXTURE_PAGE& page = gTexturePages[90];
    ASSERT_NE(page.texture, nullptr);
    EXPECT_EQ(page.used, 1);
    EXPECT_EQ(page.width, 3);
    EXPECT_EQ(page.height, 2);
    EXPECT_STREQ(page.fileName, "D:\\gfx\\page.bmp");   // as given, not normalised
    EXPECT_EQ(gCurrentTexturePage, -2);
    EXPECT_EQ(page.texture->texelCoordinates, 0);
    const RECORDED_TEXTURE& t = Recorded(90);
    // Four bytes per texel: index 3 is the alpha of the black top-left texel, index 7 that of its
    // neighbour (10, 20, 30).
    EXPECT_EQ(t.pixels[3], 0) << "black texel keyed";
    EXPECT_EQ(t.pixels[7], 255);
    EXPECT_FALSE(t.alphaMipmaps);

    LoadTexturePage("gfx/page.bmp", 80);
    EXPECT_TRUE(Recorded(80).alphaMipmaps) << "page 80 alone gets the sampler flag";
}

TEST_F(SceneTexturePages, ReloadReleasesTheOldTextureFirst)
{
    LoadTexturePage("gfx/page.bmp", 82);
    TextureHandle* first = gTexturePages[82].texture;
    gSavedRelease = first->release;
    first->release = CountingRelease;
    LoadTexturePage("gfx/page.bmp", 82);
    EXPECT_EQ(gReleaseCalls, 1) << "the only reference went, so the texture was freed";
    EXPECT_EQ(gTextureRegistry.size(), 1u);

    // A texture somebody else still holds survives the reload with one reference less.
    TextureHandle* held = gTexturePages[82].texture;
    // The page and this extra holder make two references. The reload gives up only the page's,
    // leaving 1, and must put a new handle in the slot.
    held->references++;
    LoadTexturePage("gfx/page.bmp", 82);
    EXPECT_NE(gTexturePages[82].texture, held);
    EXPECT_EQ(held->references, 1);
    // Gives back the reference taken above; without this the teardown would find the texture still
    // registered.
    ReleaseTextureHandle(held);
}

TEST_F(SceneTexturePages, ReleaseEmptiesTheSlotButKeepsItsRecord)
{
    ReleaseTexturePage(85);   // an empty slot: nothing happens
    EXPECT_EQ(gTexturePages[85].texture, nullptr);
    EXPECT_EQ(gTexturePages[85].used, 0);

    LoadTexturePage("gfx/page.bmp", 85);
    ReleaseTexturePage(85);
    const TEXTURE_PAGE& page = gTexturePages[85];
    EXPECT_EQ(page.texture, nullptr);
    // Only the texture pointer is cleared. The used mark, size and name stay, so code must test
    // the pointer, not the mark, before drawing with a page.
    EXPECT_EQ(page.used, 1);
    EXPECT_EQ(page.width, 3);
    EXPECT_STREQ(page.fileName, "gfx/page.bmp");
    EXPECT_TRUE(gTextureRegistry.empty());

    LoadTexturePage("gfx/page.bmp", 300);   // outside the table: nothing
    LoadTexturePage("gfx/page.bmp", -1);
    EXPECT_TRUE(gTextureRegistry.empty());
}

TEST_F(SceneTexturePages, LongNamesKeepTheirFirst127Characters)
{
    // 4 + 196 = 200 characters, well past the 127 that are kept; the terminator then sits at index
    // 127.
    const std::string name = "gfx/" + std::string(196, 'x');
    ASSERT_EQ(name.size(), 200u);
    LoadTexturePage(name.c_str(), 89);
    const TEXTURE_PAGE& page = gTexturePages[89];
    EXPECT_EQ(std::string(page.fileName), name.substr(0, 127));
    EXPECT_EQ(page.fileName[127], '\0');
    ASSERT_NE(page.texture, nullptr) << "a missing picture still fills the slot";
    EXPECT_EQ(page.width, 2);   // the built-in placeholder
}

TEST_F(SceneTexturePages, NamesOutsideTheDataFolderLoadAsMissingPictures)
{
    // A real picture outside the data folder, named absolutely and by climbing out.
    kstest::ScratchDir outside;
    const std::string absolute = outside.write("secret.bmp", kstest::Bmp24(40, 3, 2, kPicture)).string();
    // Two folders down and three up ends one level above the data folder, from where the name goes
    // into the other scratch folder.
    const std::string climbing = "levels/custom/../../../" + outside.path().filename().string() + "/secret.bmp";
    std::string backslashed = absolute;
    for (char& c : backslashed)
        if (c == '/') c = '\\';
    const std::string names[] = {absolute, backslashed, "gfx/../../secret.bmp", climbing};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        LoadTexturePage(name.c_str(), 90);
        ASSERT_NE(gTexturePages[90].texture, nullptr);
        // The width tells the two apart: the placeholder is 2 wide, the real picture 3.
        EXPECT_EQ(gTexturePages[90].width, 2) << "placeholder, not the 3 x 2 picture";
        EXPECT_EQ(std::string(gTexturePages[90].fileName), name.substr(0, 127));
    }
    // A climb that stays inside the data folder is an ordinary name.
    dir_.write("levels/x/x.inf", "");
    // The empty file written above makes levels/x exist; POSIX systems cannot resolve a path
    // through a folder that is absent, even if .. leaves it again.
    LoadTexturePage("levels/x/../../gfx/page.bmp", 90);
    EXPECT_EQ(gTexturePages[90].width, 3);
}

TEST_F(SceneTexturePages, AFifoNamedAsAPictureDoesNotBlockTheLoad)
{
    // Opening a FIFO for reading normally waits until somebody opens it for writing. Nobody does
    // here, so a loader that simply opened the name would hang; it must end up with the
    // placeholder instead.
    ASSERT_EQ(::mkfifo((dir_.path() / "gfx/pipe.bmp").c_str(), 0600), 0);
    LoadTexturePage("gfx/pipe.bmp", 83);
    EXPECT_EQ(gTexturePages[83].width, 2);
}

TEST(SceneDataFolderPath, ClimbingAndAbsoluteNames)
{
    // What counts is the depth after each part, which may not fall below zero. In a/./../.. it
    // goes 1, 1, 0, -1, so the path is outside; a/b/../../c.bmp touches 0 and stays inside. Empty
    // parts and single dots add nothing, and ..a is an ordinary name.
    const struct {
        const char* path;
        bool inside;
    } cases[] = {
        {"gfx/a.bmp", true},          {"levels/x/../y/a.bmp", true}, {"./gfx/../gfx/a.bmp", true},
        {"a/b/../../c.bmp", true},    {"", true},                    {"/etc/passwd", false},
        {"../a.bmp", false},          {"gfx/../../a.bmp", false},    {"a/./../..", false},
        {"gfx//../../a.bmp", false},  {"..", false},                 {"gfx/..a/b.bmp", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsDataFolderPath(c.path), c.inside) << c.path;
}

} // namespace
