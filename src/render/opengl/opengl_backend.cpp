/*
 * Starts and stops the OpenGL renderer: it takes or makes a window, creates a context on it,
 * checks the driver, builds the programs and sets the fixed state that draws rely on. Init has to
 * succeed before a frame is drawn, since it fills the function table, the limits and the stream
 * buffers. Present, read-back and vsync make the context current through ActivateContext first.
 * Destroy releases things in order of dependency (GL objects, context, window, SDL video) and
 * resets the handles, so a second call finds nothing to release.
 */
#include "render/opengl/opengl_backend.h"

#include "platform/gl_pixel_format.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

OpenGlBackend::OpenGlBackend() {
    exactStreamSizes = std::getenv("KESTRUNE_GL_EXACT_STREAM_SIZES") != nullptr;
    geometry.resize(1);
}

OpenGlBackend::~OpenGlBackend() { Destroy(); }

void OpenGlBackend::ActivateContext() {
    if (!glContext) throw std::runtime_error("OpenGL context activation failed");
    if (SDL_GL_GetCurrentContext() == glContext && SDL_GL_GetCurrentWindow() == window) return;
    if (SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(glContext)) != 0)
        throw std::runtime_error("OpenGL context activation failed");
}

void OpenGlBackend::Init(void* windowHandle) {
    drawableWidth = 640;
    drawableHeight = 480;
    canvasWidth = 640.0f;
    canvasHeight = 480.0f;

    // Window and pixel format: a double-buffered RGBA format with 8 alpha, 24
    // depth and 8 stencil bits. A window given to us keeps the format it was
    // created with.
    if (!windowHandle) {
        // SDL video is started only if it is not running yet, and the flag is set at once, so that
        // Destroy after a later throw quits exactly what was started here.
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw std::runtime_error("OpenGL window creation failed");
            ownsVideoSubsystem = true;
        }
        SetGlPixelFormatAttributes();
        window = SDL_CreateWindow("", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
        if (!window) throw std::runtime_error("OpenGL window creation failed");
        ownsWindow = true;
    } else {
        window = static_cast<SDL_Window*>(windowHandle);
        if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0)
            throw std::runtime_error("OpenGL pixel format unavailable");
    }

    glContext = SDL_GL_CreateContext(window);
    if (!glContext) throw std::runtime_error("OpenGL context creation failed");
    if (SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(glContext)) != 0)
        throw std::runtime_error("OpenGL context creation failed");

    // Version.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    // The text starts with the version, so "3.1 Mesa" gives 3 and 1. A null text, one that starts
    // with a word, or a major version below 2 is refused; a missing minor number stays 0.
    if (!version || std::sscanf(version, "%d.%d", &major, &minor) < 1 || major < 2)
        throw std::runtime_error(std::string("OpenGL 2.0 required; driver provides ") +
                                 (version ? version : "no OpenGL"));
    versionText = version;

    if (const char* missing = LoadRequiredGlFunctions(gl))
        throw std::runtime_error(std::string("Missing OpenGL 2.0 function ") + missing);

    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    maxTextureSize = maxSize;
    if (const char* limit = std::getenv("KESTRUNE_TEST_GL_MAX_TEXTURE_SIZE")) {
        const long value = std::strtol(limit, nullptr, 10);
        // The switch can only lower the limit: with a driver maximum of 8192, 2048 gives 2048 and
        // 16384 changes nothing. Text without a number reads as 0, which the clamp below raises to
        // 1.
        if (value < maxTextureSize) maxTextureSize = int32_t(std::max<long>(value, 0));
    }
    maxTextureSize = std::max(maxTextureSize, 1);

    // Optional features.
    const char* extensionText = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const std::string extensions = extensionText ? extensionText : "";
    const char* rendererText = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const bool software = rendererText && std::strstr(rendererText, "llvmpipe");
    // Without the extension, or on llvmpipe unless allowed, maxAnisotropy stays at its initial 1,
    // and SetTextureFiltering then clamps every request to 1.
    if (extensions.find("GL_EXT_texture_filter_anisotropic") != std::string::npos &&
        (!software || IsSoftwareAnisotropyAllowed())) {
        GLfloat value = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &value);
        maxAnisotropy = value;
    }
    if (extensions.find("GL_ARB_vertex_array_object") != std::string::npos &&
        !std::getenv("KESTRUNE_TEST_GL_NO_VAO"))
        useVertexArrays = LoadVertexArrayFunctions(gl);
    if (!std::getenv("KESTRUNE_TEST_GL_NO_SAMPLERS") &&
        (major > 3 || (major == 3 && minor > 2) || extensions.find("GL_ARB_sampler_objects") != std::string::npos))
        useSamplers = LoadSamplerFunctions(gl);

    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    deviceName = std::string("OpenGL 2.0: ") + (renderer ? renderer : "");

    BuildProgram();

    // Uniform locations differ between programs, so each path keeps its own set. A uniform the
    // program lacks gives -1, which OpenGL ignores when a value is set.
    for (GL_PATH_PROGRAM& p : pathPrograms) {
        const GLuint name = p.program;
        gl.UseProgram(name);
        gl.Uniform1i(gl.GetUniformLocation(name, "image"), 0);
        p.projectionMode = gl.GetUniformLocation(name, "projectionMode");
        p.camera = gl.GetUniformLocation(name, "camera[0]");
        p.model = gl.GetUniformLocation(name, "model[0]");
        p.canvas = gl.GetUniformLocation(name, "canvas[0]");
        p.lights = gl.GetUniformLocation(name, "lights[0]");
        p.alpha = gl.GetUniformLocation(name, "alpha");
        p.texelSize = gl.GetUniformLocation(name, "texelSize");
        p.clipRect = gl.GetUniformLocation(name, "clipRect");
        p.clipCorner = gl.GetUniformLocation(name, "clipCorner");
    }
    // The loop bound programs without UseVertexPath, so the cached path is cleared to force a real
    // bind.
    currentPath = -1;
    UseVertexPath(GL_VERTEX_PATH_ALL);

    gl.GenBuffers(12, &streamBuffers[0][0]);
    for (GLuint a = 0; a < 5; a++) gl.EnableVertexAttribArray(a);

    const uint8_t white[4] = {255, 255, 255, 255};
    // The texture table is empty at first start, so this white pixel takes id 0, the id
    // DrawPrimitives gives a batch without a texture.
    CreateOpenGlTexture(1, 1, white, false, false);

    // Depth runs in reverse: the buffer is cleared to 0 and larger values win. A fragment at 0.7
    // replaces one at 0.3, and equal depth passes. Clearing to 1 with this comparison would reject
    // nearly everything.
    glClearDepth(0.0);
    glDepthFunc(GL_GEQUAL);
    glFrontFace(GL_CW);
    glDisable(GL_DITHER);

    std::printf("Renderer: %s (driver %s; GLSL 1.10)\n", deviceName.c_str(), versionText.c_str());
    std::fflush(stdout);
}

// Drops the vertex array objects made for the buffer as well. OpenGL can hand a deleted name out
// again, and a leftover entry under that name would then be found for the new buffer. Name 0 is
// ignored.
void OpenGlBackend::DeleteBufferWithVertexArrays(GLuint buffer) {
    if (!buffer) return;
    for (auto it = vertexArrays.begin(); it != vertexArrays.end();) {
        if (it->first.first == buffer) {
            if (gl.DeleteVertexArrays) gl.DeleteVertexArrays(1, &it->second);
            it = vertexArrays.erase(it);
        } else {
            ++it;
        }
    }
    if (gl.DeleteBuffers) gl.DeleteBuffers(1, &buffer);
}

void OpenGlBackend::Destroy() {
    if (glContext) {
        // Object names mean something only in their own context, so they are deleted only if it
        // can be made current. If not, deleting the context below releases them.
        if (SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(glContext)) == 0) {
            if (useVertexArrays && gl.BindVertexArray) gl.BindVertexArray(0);
            for (auto& [key, copy] : cachedCopies) DeleteBufferWithVertexArrays(copy.buffer);
            for (const GL_RETAINED_BLOCK& block : retainedBlocks) DeleteBufferWithVertexArrays(block.buffer);
            for (auto& set : streamBuffers)
                for (GLuint buffer : set) DeleteBufferWithVertexArrays(buffer);
            for (auto& [key, vao] : vertexArrays)
                if (gl.DeleteVertexArrays) gl.DeleteVertexArrays(1, &vao);
            for (const GL_TEXTURE_RECORD& t : textures) glDeleteTextures(1, &t.name);
            for (auto& [key, sampler] : samplers)
                if (gl.DeleteSamplers) gl.DeleteSamplers(1, &sampler);
            // A path that fell back to the whole program holds the same name as `program`; it is
            // skipped here so that the name is deleted once, below.
            for (const GL_PATH_PROGRAM& p : pathPrograms)
                if (p.program && p.program != program && gl.DeleteProgram) gl.DeleteProgram(p.program);
            if (program && gl.DeleteProgram) gl.DeleteProgram(program);
            SDL_GL_MakeCurrent(window, nullptr);
        }
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(glContext));
        glContext = nullptr;
    }
    // Only a window made by Init is destroyed, and only after its context; a window passed in
    // stays with its owner.
    if (ownsWindow && window) SDL_DestroyWindow(window);
    window = nullptr;
    ownsWindow = false;
    if (ownsVideoSubsystem) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ownsVideoSubsystem = false;
    program = 0;
    for (GL_PATH_PROGRAM& p : pathPrograms) p = GL_PATH_PROGRAM{};
    currentPath = -1;
    vertexArrays.clear();
    samplers.clear();
    textures.clear();
    geometry.clear();
    geometry.resize(1);
    bakedCopies.clear();
    cachedCopies.clear();
    modelStream.clear();
    retainedBlocks.clear();
    freeRanges.clear();
    std::memset(streamBuffers, 0, sizeof streamBuffers);
    std::memset(streamCapacities, 0, sizeof streamCapacities);
    indexList.clear();
    frameGeometry = GL_GEOMETRY_RECORD{};
    freeGeometryIds.clear();
    releaseQueue.clear();
    transformedStream.clear();
    prepared.clear();
    gl = GL_FUNCTIONS{};
}

void OpenGlBackend::SetVsync(bool on) {
    ActivateContext();
    const int32_t interval = on ? 1 : 0;
    if (interval == swapInterval) return;
    SDL_GL_SetSwapInterval(interval);
    swapInterval = interval;
}

void OpenGlBackend::SetVirtualCanvasSize(float width, float height) {
    canvasWidth = width;
    canvasHeight = height;
}

void OpenGlBackend::Resize(int32_t width, int32_t height) {
    if (width == 0 || height == 0) return;
    drawableWidth = width;
    drawableHeight = height;
    if (ownsWindow && window) SDL_SetWindowSize(window, width, height);
}

void OpenGlBackend::SetTextureFiltering(bool trilinearOn, float requested) {
    trilinear = trilinearOn;
    // Requests are held between 1 and the driver's maximum: with a maximum of 8, 16 gives 8 and 0
    // gives 1.
    anisotropy = std::max(1.0f, std::min(requested, maxAnisotropy));
}

bool OpenGlBackend::PresentFrame() {
    ActivateContext();
    if (windowMinimised(window)) return false;
    SDL_GL_SwapWindow(window);
    framePresented = true;
    return true;
}

void OpenGlBackend::ReadFramePixels(std::vector<uint8_t>& out) {
    ActivateContext();
    const int32_t w = std::max(drawableWidth, 0), h = std::max(drawableHeight, 0);
    const size_t row = size_t(w) * 4;
    out.resize(row * size_t(h));
    if (out.empty()) return;
    // The swap keeps the back buffer on Mesa, while the front buffer of a hidden
    // or covered window holds nothing; the frame is read from the back buffer
    // before and after presentation alike.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    std::vector<uint8_t> swap(row);
    // OpenGL returns the bottom row first; exchanging rows end for end puts the top row first.
    // With five rows, 0 and 4, then 1 and 3 change places and row 2 stays.
    for (int32_t i = 0; i < h / 2; i++) {
        uint8_t* a = out.data() + row * size_t(i);
        uint8_t* b = out.data() + row * size_t(h - 1 - i);
        std::memcpy(swap.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, swap.data(), row);
    }
}

bool IsSdlWindowMinimised(SDL_Window* window) {
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0;
}

OpenGlBackend* GetOpenGlBackend(RendererFacade& facade) {
    return facade.gl ? dynamic_cast<OpenGlBackend*>(facade.gl.get()) : nullptr;
}

// Copies the path's uniform locations into the u members, so that they match the program in use.
// Uniform values belong to each program, so values set for one path do not carry over to a path
// with a different program. `path` must be a valid index of pathPrograms, not the -1 that marks no
// path.
void OpenGlBackend::UseVertexPath(int32_t path) {
    const GL_PATH_PROGRAM& p = pathPrograms[path];
    if (path != currentPath) gl.UseProgram(p.program);
    currentPath = path;
    uProjectionMode = p.projectionMode;
    uCamera = p.camera;
    uModel = p.model;
    uCanvas = p.canvas;
    uLights = p.lights;
    uAlpha = p.alpha;
    uTexelSize = p.texelSize;
    uClipRect = p.clipRect;
    uClipCorner = p.clipCorner;
}
