// The back-end's shader program: GPU model processing when the driver takes
// it, else the compatibility text (model work on the CPU); and the narrow
// programs of the same text by vertex path.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "render/opengl/opengl_backend.h"
#include "render/shaders/gl_shaders.h"

namespace {

constexpr GLsizei kLogLimit = 2048;

// A type of its own lets BuildProgram fall back on compile failures alone; other exceptions pass
// through.
struct SHADER_ERROR : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Returns a compiled shader the caller must delete, or throws with the driver's log. The failed
// object is deleted after its log is read and before the throw.
GLuint CompileShader(const GL_FUNCTIONS& gl, GLenum kind, const std::string& text) {
    const GLuint shader = gl.CreateShader(kind);
    const char* source = text.c_str();
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint ok = GL_FALSE;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[kLogLimit] = {};
        GLsizei length = 0;
        gl.GetShaderInfoLog(shader, kLogLimit, &length, log);
        gl.DeleteShader(shader);
        throw SHADER_ERROR(std::string("OpenGL 2.0 shader: ") + std::string(log, size_t(length)));
    }
    return shader;
}

// Compiles the fragment text, links it with the vertex shader and deletes both
// shader objects; returns the program whatever the link status.
GLuint LinkProgram(const GL_FUNCTIONS& gl, GLuint vertexShader, bool* linked) {
    // The vertex shader is consumed on every path, even when the fragment text fails to compile,
    // so a caller that wants to link again must compile it again.
    GLuint fragmentShader = 0;
    try {
        fragmentShader = CompileShader(gl, GL_FRAGMENT_SHADER, kGlFragmentShaderText);
    } catch (...) {
        gl.DeleteShader(vertexShader);
        throw;
    }
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vertexShader);
    gl.AttachShader(program, fragmentShader);
    static const char* const kAttributes[] = {"position", "color", "uv", "fog", "atlas", "normal", "light"};
    // Attribute locations take effect at link time, so they must be bound first. Every program
    // gets the same numbers, position 0 to light 6, which lets one vertex layout serve them all.
    for (GLuint i = 0; i < 7; i++) gl.BindAttribLocation(program, i, kAttributes[i]);
    gl.LinkProgram(program);
    // A shader still attached to a program is only marked for deletion and lives until the program
    // goes.
    gl.DeleteShader(vertexShader);
    gl.DeleteShader(fragmentShader);
    GLint ok = GL_FALSE;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    *linked = ok == GL_TRUE;
    return program;
}

}  // namespace

// Tries the GPU model text first and falls back to the compatibility text if compiling or linking
// fails. The environment variable forces a fallback: "link" takes the one after linking, any other
// value, even an empty one, the one after compiling.
void OpenGlBackend::BuildProgram() {
    const char* forced = std::getenv("KESTRUNE_TEST_GL_CPU_MODELS");
    const bool forceCompile = forced && std::strcmp(forced, "link") != 0;
    const bool forceLink = forced && std::strcmp(forced, "link") == 0;

    // The compatibility text is the same source with one switch line exchanged, so both variants
    // share the rest of the shader.
    std::string compatibilityText = kGlVertexShaderText;
    const size_t at = compatibilityText.find(kGpuModelsSwitchLine);
    if (at != std::string::npos)
        compatibilityText.replace(at, std::strlen(kGpuModelsSwitchLine), kGpuModelsOffLine);

    gpuModels = true;
    GLuint vertexShader = 0;
    try {
        if (forceCompile) throw SHADER_ERROR("forced compatibility path");
        vertexShader = CompileShader(gl, GL_VERTEX_SHADER, kGlVertexShaderText);
    } catch (const SHADER_ERROR& failure) {
        gpuModels = false;
        // A failure of the compatibility text itself is not caught here and ends start-up of the
        // program.
        vertexShader = CompileShader(gl, GL_VERTEX_SHADER, compatibilityText);
        std::printf("OpenGL compatibility model path: %s\n", failure.what());
    }

    bool linked = false;
    program = LinkProgram(gl, vertexShader, &linked);
    // Some limits only show when the driver links, so a program that compiled can still be
    // refused. The vertex shader was deleted by LinkProgram, hence the fresh compile. If the
    // compatibility text was already in use there is nothing left to try.
    if (gpuModels && (!linked || forceLink)) {
        gl.DeleteProgram(program);
        program = 0;
        gpuModels = false;
        vertexShader = CompileShader(gl, GL_VERTEX_SHADER, compatibilityText);
        program = LinkProgram(gl, vertexShader, &linked);
        std::printf("OpenGL compatibility model path: driver program limit\n");
    }
    std::fflush(stdout);
    if (!linked) {
        char log[kLogLimit] = {};
        GLsizei length = 0;
        gl.GetProgramInfoLog(program, kLogLimit, &length, log);
        throw std::runtime_error(std::string("OpenGL program: ") + std::string(log, size_t(length)));
    }

    // The narrow programs, from the text the whole program was built from.
    const std::string& wholeText = gpuModels ? std::string(kGlVertexShaderText) : compatibilityText;
    pathPrograms[GL_VERTEX_PATH_ALL].program = program;
    // Narrow programs are optional: a missing path line, a compile error or a failed link leaves
    // narrow at 0 and is not reported as an error.
    for (int32_t path = 1; path < GL_VERTEX_PATH_COUNT; path++) {
        std::string text = wholeText;
        const size_t line = text.find(kVertexPathLine);
        GLuint narrow = 0;
        if (line != std::string::npos) {
            text.replace(line, std::strlen(kVertexPathLine), kVertexPathLines[path]);
            try {
                bool narrowLinked = false;
                narrow = LinkProgram(gl, CompileShader(gl, GL_VERTEX_SHADER, text), &narrowLinked);
                if (!narrowLinked) {
                    gl.DeleteProgram(narrow);
                    narrow = 0;
                }
            } catch (const SHADER_ERROR&) {
                narrow = 0;
            }
        }
        // A path without its own program uses the whole one, so several entries may hold the same
        // program name, and code that deletes them must allow for that.
        pathPrograms[path].program = narrow ? narrow : program;
    }
}
