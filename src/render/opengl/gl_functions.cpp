/*
 * Looks up OpenGL entry points through SDL at run time and stores them in a GL_FUNCTIONS table.
 * Each loader pairs a name with the address of its table member, and LookupGlFunction turns
 * unusable results into null. The required set stops at the first miss and reports its name, while
 * the vertex array and sampler groups load completely or not at all. On Windows addresses can
 * depend on the context, so one should be current before loading.
 */
#include "render/opengl/gl_functions.h"

#include <SDL.h>

#include <cstdint>

namespace {

struct FUNCTION_SLOT {
    const char* name;
    void** slot;
};

// Lets one loop fill members of different function pointer types; it relies on those pointers
// being the size of a void*.
template <typename T>
void** Slot(T& member) {
    return reinterpret_cast<void**>(&member);
}

bool LoadAll(const FUNCTION_SLOT* slots, int count) {
    for (int i = 0; i < count; i++) {
        *slots[i].slot = LookupGlFunction(slots[i].name);
        if (!*slots[i].slot) {
            // Clears the slots already filled as well, so testing any one pointer tells whether
            // the whole group is there.
            for (int k = 0; k < count; k++) *slots[k].slot = nullptr;
            return false;
        }
    }
    return true;
}

}  // namespace

void* LookupGlFunction(const char* name) {
    void* p = SDL_GL_GetProcAddress(name);
    const intptr_t v = reinterpret_cast<intptr_t>(p);
    // Some Windows drivers signal failure with 1, 2, 3 or -1 instead of null, and calling such an
    // address would crash.
    if (v == 0 || v == 1 || v == 2 || v == 3 || v == -1) return nullptr;
    return p;
}

const char* LoadRequiredGlFunctions(GL_FUNCTIONS& gl) {
    const FUNCTION_SLOT slots[kRequiredGlFunctionCount] = {
        {"glCreateShader", Slot(gl.CreateShader)},
        {"glShaderSource", Slot(gl.ShaderSource)},
        {"glCompileShader", Slot(gl.CompileShader)},
        {"glGetShaderiv", Slot(gl.GetShaderiv)},
        {"glGetShaderInfoLog", Slot(gl.GetShaderInfoLog)},
        {"glDeleteShader", Slot(gl.DeleteShader)},
        {"glCreateProgram", Slot(gl.CreateProgram)},
        {"glAttachShader", Slot(gl.AttachShader)},
        {"glBindAttribLocation", Slot(gl.BindAttribLocation)},
        {"glLinkProgram", Slot(gl.LinkProgram)},
        {"glGetProgramiv", Slot(gl.GetProgramiv)},
        {"glGetProgramInfoLog", Slot(gl.GetProgramInfoLog)},
        {"glDeleteProgram", Slot(gl.DeleteProgram)},
        {"glUseProgram", Slot(gl.UseProgram)},
        {"glGetUniformLocation", Slot(gl.GetUniformLocation)},
        {"glUniform1i", Slot(gl.Uniform1i)},
        {"glUniform2f", Slot(gl.Uniform2f)},
        {"glUniform4f", Slot(gl.Uniform4f)},
        {"glEnableVertexAttribArray", Slot(gl.EnableVertexAttribArray)},
        {"glVertexAttribPointer", Slot(gl.VertexAttribPointer)},
        {"glGenBuffers", Slot(gl.GenBuffers)},
        {"glDeleteBuffers", Slot(gl.DeleteBuffers)},
        {"glBindBuffer", Slot(gl.BindBuffer)},
        {"glBufferData", Slot(gl.BufferData)},
        {"glBufferSubData", Slot(gl.BufferSubData)},
        {"glUniform4fv", Slot(gl.Uniform4fv)},
        {"glDisableVertexAttribArray", Slot(gl.DisableVertexAttribArray)},
    };
    for (const FUNCTION_SLOT& s : slots) {
        *s.slot = LookupGlFunction(s.name);
        // Returns null on success. After a miss the earlier slots stay filled and the later ones
        // are untouched, so the table is incomplete.
        if (!*s.slot) return s.name;
    }
    return nullptr;
}

bool LoadVertexArrayFunctions(GL_FUNCTIONS& gl) {
    const FUNCTION_SLOT slots[] = {
        {"glGenVertexArrays", Slot(gl.GenVertexArrays)},
        {"glBindVertexArray", Slot(gl.BindVertexArray)},
        {"glDeleteVertexArrays", Slot(gl.DeleteVertexArrays)},
    };
    return LoadAll(slots, 3);
}

bool LoadSamplerFunctions(GL_FUNCTIONS& gl) {
    const FUNCTION_SLOT slots[] = {
        {"glGenSamplers", Slot(gl.GenSamplers)},
        {"glDeleteSamplers", Slot(gl.DeleteSamplers)},
        {"glBindSampler", Slot(gl.BindSampler)},
        {"glSamplerParameteri", Slot(gl.SamplerParameteri)},
        {"glSamplerParameterf", Slot(gl.SamplerParameterf)},
    };
    return LoadAll(slots, 5);
}
