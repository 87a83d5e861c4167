// The OpenGL 2.0 back-end: the fallback renderer, drawn through an SDL2 GL
// context on the game window (or on a hidden 640 x 480 window of its own when it
// is given none). One GLSL 1.10 program text draws everything (built whole,
// and as two narrow programs for the batches that need only part of it);
// textures live in one table whose index is the texture id; static geometry
// lives in large shared buffers carved into ranges.
//
// Source files: opengl_backend.cpp (start-up, shutdown, settings, present and
// read-back), gl_program.cpp (the shader program), gl_textures.cpp (textures
// and sampling), gl_geometry.cpp (retained geometry and model copies),
// gl_frame.cpp (the frame), gl_vertex_cpu.cpp (vertex work on the CPU).
//
// Environment switches:
//   KESTRUNE_GL_EXACT_STREAM_SIZES      stream buffers allocated at exactly the frame's bytes (read at construction)
//   KESTRUNE_TEST_GL_CPU_MODELS         forces the compatibility model path; "link" simulates a program limit
//   KESTRUNE_TEST_GL_MAX_TEXTURE_SIZE   lowers the maximum texture size (decimal; at least 1)
//   KESTRUNE_TEST_GL_NO_VAO             no vertex array objects
//   KESTRUNE_TEST_GL_NO_SAMPLERS        no sampler objects
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "render/opengl/gl_functions.h"
#include "render/opengl/gl_vertex_cpu.h"
#include "render/renderer.h"

struct SDL_Window;

// The window is minimised (iconic): nothing is presented.
bool IsSdlWindowMinimised(SDL_Window* window);

struct GL_TEXTURE_RECORD {
    GLuint name;
    int32_t width, height;                  // the pixels given
    int32_t uploadedWidth, uploadedHeight;  // the first level actually uploaded
    int32_t levels;                         // mip levels uploaded
    bool dynamic;
    bool alphaMipmaps;                      // alpha-weighted chain of at most four levels
    int32_t minFilter;                      // cached GL state
    int32_t wrap;
    float anisotropy;
    std::vector<uint8_t> pixels;            // RGBA as given, top row first
};

// A range of vertices in a shared static buffer.
struct GL_RANGE {
    GLuint buffer = 0;
    uint32_t first = 0;
    uint32_t capacity = 0;
};

struct GL_GEOMETRY_RECORD {
    std::vector<DrawVertex> vertices;
    std::vector<uint32_t> litPrefix;    // [i] = vertices before i with position.w < 0
    std::vector<uint32_t> atlasPrefix;  // [i] = vertices before i with a valid atlas rectangle
    GL_RANGE range;
    uint32_t version = 0;
};

struct GL_RETAINED_BLOCK {
    GLuint buffer;
    uint32_t used, capacity;  // vertices
};

struct GL_FREE_RANGE {
    GLuint buffer;
    uint32_t first, count;
};

using VertexLightTable = std::shared_ptr<std::vector<float>>;

// Model vertices whose colours already hold the model's lighting.
struct GL_BAKED_COPY {
    std::vector<DrawVertex> vertices;
    GL_RANGE range;
    uint32_t version = 0;
    float brightness = 0.0f;
    VertexLightTable table;
    std::shared_ptr<std::vector<float>> lights;
};

// Model vertices in the 80-byte layout in a buffer of their own.
struct GL_CACHED_COPY {
    GLuint buffer = 0;
    uint32_t version = 0;
    uint64_t lastUse = 0;
    VertexLightTable table;
};

using CopyKey = std::pair<uint32_t, const void*>;  // geometry id, vertex-light table

enum GlLayout : int32_t {
    GL_LAYOUT_FRAME = 0,        // 48-byte DrawVertex
    GL_LAYOUT_MODEL = 1,        // 80-byte GL_MODEL_VERTEX
    GL_LAYOUT_TRANSFORMED = 2,  // 72-byte GL_TRANSFORMED_VERTEX
};

enum GlStream : int32_t {
    GL_STREAM_FRAME = 0,
    GL_STREAM_TRANSFORMED = 1,
    GL_STREAM_MODEL = 2,
    GL_STREAM_INDEX = 3,
};

struct GL_PREPARED_BATCH {
    uint32_t first;
    uint32_t next;         // first batch after the run merged into this one
    uint32_t indexStart;
    uint32_t indexCount;   // 0: a plain ranged draw
    uint32_t total;        // vertices of the merged run
    bool frameLayout;      // drawn with the camera (modes 1 to 3); clear: CPU-transformed (mode 0)
    bool atlas;
    bool model;            // mode 2 with the model layout
    bool canvas;           // mode 3
    GLuint buffer;         // 0: the default buffer
};

// What the last frame did (for tests and the profile).
// The vertex paths of the back-end's programs (gl_shaders.h).
enum : int32_t {
    GL_VERTEX_PATH_ALL = 0,      // model batches, and any other
    GL_VERTEX_PATH_PLAIN = 1,    // clip-space, world and projected vertices
    GL_VERTEX_PATH_CANVAS = 2,   // canvas primitives
    GL_VERTEX_PATH_COUNT = 3,
};

struct GL_FRAME_STATS {
    uint32_t draws;
    uint32_t indexedDraws;
    uint32_t cpuTransformed;   // vertices
    uint32_t modelStreamed;    // vertices
    uint32_t bakedDraws;
    uint32_t cachedDraws;
};

class OpenGlBackend : public RenderBackend {
public:
    OpenGlBackend();   // no GL call; reads KESTRUNE_GL_EXACT_STREAM_SIZES
    ~OpenGlBackend() override;

    // Start-up on an SDL window (SDL_Window*, created with SDL_WINDOW_OPENGL), or
    // on a hidden window of its own when null. Throws the start-up messages.
    void Init(void* window);
    // Releases everything; works from any partial state; never throws.
    void Destroy();
    // Makes the context current unless it is; "OpenGL context activation failed".
    void ActivateContext();

    // RenderBackend
    void Shutdown() override { Destroy(); }
    const char* DeviceName() override { return deviceName.c_str(); }
    int32_t MaxMsaaSamples() override { return 1; }
    float MaxAnisotropy() override { return maxAnisotropy; }
    bool FxaaSupported() override { return false; }
    void SetVsync(bool on) override;
    void SetVirtualCanvasSize(float width, float height) override;
    void Resize(int32_t width, int32_t height) override;
    void SetAntiAliasing(uint32_t, bool) override {}
    void SetTextureFiltering(bool trilinear, float anisotropy) override;
    void SetFrameClearColour(uint32_t rgb) override { clearColour = rgb; }
    uint32_t CreateTexture(uint32_t width, uint32_t height, const uint8_t* rgba, bool dynamic,
                           bool alphaMipmaps) override;
    void UpdateDynamicTexture(uint32_t id, uint32_t width, uint32_t height, const uint8_t* rgba) override;
    uint32_t CreateRetainedGeometry(const std::vector<DrawVertex>& vertices) override;
    void UpdateRetainedGeometry(uint32_t id, const std::vector<DrawVertex>& vertices) override;
    void ReleaseRetainedGeometry(uint32_t id) override;
    void ResolveRetainedBatch(DrawBatch& batch) override;
    void BuildRetainedDrawPackets(std::vector<DrawBatch>&) override {}
    void ApplyQueuedGeometryUpdates() override;
    void RenderFrame(const std::vector<DrawVertex>& vertices, const std::vector<DrawBatch>& batches) override;
    bool PresentFrame() override;
    void ReadFramePixels(std::vector<uint8_t>& out) override;
    void GetFrameSize(int32_t& width, int32_t& height) override {
        width = drawableWidth > 0 ? drawableWidth : 0;
        height = drawableHeight > 0 ? drawableHeight : 0;
    }

    // Textures (gl_textures.cpp).
    uint32_t CreateOpenGlTexture(uint32_t width, uint32_t height, const uint8_t* pixels, bool dynamic,
                                 bool alphaMipmaps);
    void UploadOpenGlTexture(GL_TEXTURE_RECORD& record);
    // Sampling state of a draw with texture record `t`.
    void ApplySampling(GL_TEXTURE_RECORD& t, bool repeat, bool atlas);

    // Retained geometry (gl_geometry.cpp).
    void UploadOpenGlGeometry(uint32_t id, const std::vector<DrawVertex>& vertices);
    void ReleaseOpenGlGeometry(uint32_t id);
    void AllocateRetainedRange(GL_RANGE& range, uint32_t count);
    const GL_BAKED_COPY& GetBakedCopy(uint32_t id, const ks::VulkanModelParams& parameters);
    GLuint GetCachedAttributeCopy(uint32_t id, const ks::VulkanModelParams& parameters);
    void EvictCachedCopies();
    void DeleteBufferWithVertexArrays(GLuint buffer);

    // Frame (gl_frame.cpp).
    void UploadStream(size_t bytes, const void* data, GlStream stream);

    // State -------------------------------------------------------------------
    SDL_Window* window = nullptr;
    void* glContext = nullptr;              // SDL_GLContext
    bool ownsWindow = false;
    bool ownsVideoSubsystem = false;        // SDL video was started for the own window
    bool framePresented = false;            // set by a successful present, cleared by the next frame
    bool (*windowMinimised)(SDL_Window*) = IsSdlWindowMinimised;
    bool gpuModels = true;
    int32_t drawableWidth = 640, drawableHeight = 480;
    uint32_t clearColour = 0;
    float canvasWidth = 640.0f, canvasHeight = 480.0f;
    float anisotropy = 1.0f;
    float maxAnisotropy = 1.0f;
    bool trilinear = false;
    int32_t swapInterval = -1;
    std::string deviceName;
    std::string versionText;
    GLuint program = 0;   // every vertex path (GL_VERTEX_PATH_ALL)
    // The uniforms of the program in use.
    GLint uProjectionMode = -1, uCamera = -1, uModel = -1, uLights = -1, uCanvas = -1, uAlpha = -1,
          uTexelSize = -1, uClipRect = -1, uClipCorner = -1;
    // The programs by vertex path and their uniforms; a narrow program that
    // the driver refused is the whole program again.
    struct GL_PATH_PROGRAM {
        GLuint program = 0;
        GLint projectionMode = -1, camera = -1, model = -1, lights = -1, canvas = -1, alpha = -1, texelSize = -1,
              clipRect = -1, clipCorner = -1;
    };
    GL_PATH_PROGRAM pathPrograms[GL_VERTEX_PATH_COUNT];
    int32_t currentPath = -1;
    // Binds the path's program and takes its uniforms as the ones in use.
    void UseVertexPath(int32_t path);
    int32_t maxTextureSize = 1024;
    GL_FUNCTIONS gl{};
    bool useVertexArrays = false;
    bool useSamplers = false;
    std::map<std::pair<GLuint, int32_t>, GLuint> vertexArrays;              // (buffer, layout) -> VAO
    std::map<std::tuple<float, int32_t, int32_t>, GLuint> samplers;         // (anisotropy, wrap, min filter)
    std::vector<GL_TEXTURE_RECORD> textures;
    std::vector<GL_GEOMETRY_RECORD> geometry;   // [0] never used
    std::map<CopyKey, GL_BAKED_COPY> bakedCopies;
    std::map<CopyKey, GL_CACHED_COPY> cachedCopies;
    std::vector<GL_MODEL_VERTEX> modelStream;
    uint64_t frameNumber = 0;
    std::vector<GL_RETAINED_BLOCK> retainedBlocks;
    std::vector<GL_FREE_RANGE> freeRanges;
    GLuint streamBuffers[3][4] = {};
    uint32_t streamCapacities[3][4] = {};
    bool exactStreamSizes = false;
    std::vector<uint32_t> indexList;
    uint32_t setCounter = 0;
    uint32_t currentSet = 0;
    GL_GEOMETRY_RECORD frameGeometry;
    std::vector<uint32_t> freeGeometryIds;
    std::vector<uint32_t> releaseQueue;
    std::vector<GL_TRANSFORMED_VERTEX> transformedStream;
    std::vector<GL_PREPARED_BATCH> prepared;
    GL_FRAME_STATS stats{};
    GLuint boundSampler = 0;   // sampler bound last in this frame

private:
    void BuildProgram();
};

// The back-end behind a facade's OpenGL slot, or null.
OpenGlBackend* GetOpenGlBackend(RendererFacade& facade);
