// The OpenGL entry points the back-end calls beyond OpenGL 1.1, looked up at
// start-up through the context's procedure lookup (SDL_GL_GetProcAddress) into
// one table per back-end. OpenGL 1.1 functions (glClear, glTexImage2D ...) come
// straight from libGL.
#pragma once
#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>

#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#endif
#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif

struct GL_FUNCTIONS {
    // The 27 required OpenGL 2.0 functions, in lookup order.
    PFNGLCREATESHADERPROC CreateShader;
    PFNGLSHADERSOURCEPROC ShaderSource;
    PFNGLCOMPILESHADERPROC CompileShader;
    PFNGLGETSHADERIVPROC GetShaderiv;
    PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog;
    PFNGLDELETESHADERPROC DeleteShader;
    PFNGLCREATEPROGRAMPROC CreateProgram;
    PFNGLATTACHSHADERPROC AttachShader;
    PFNGLBINDATTRIBLOCATIONPROC BindAttribLocation;
    PFNGLLINKPROGRAMPROC LinkProgram;
    PFNGLGETPROGRAMIVPROC GetProgramiv;
    PFNGLGETPROGRAMINFOLOGPROC GetProgramInfoLog;
    PFNGLDELETEPROGRAMPROC DeleteProgram;
    PFNGLUSEPROGRAMPROC UseProgram;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
    PFNGLUNIFORM1IPROC Uniform1i;
    PFNGLUNIFORM2FPROC Uniform2f;
    PFNGLUNIFORM4FPROC Uniform4f;
    PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray;
    PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer;
    PFNGLGENBUFFERSPROC GenBuffers;
    PFNGLDELETEBUFFERSPROC DeleteBuffers;
    PFNGLBINDBUFFERPROC BindBuffer;
    PFNGLBUFFERDATAPROC BufferData;
    PFNGLBUFFERSUBDATAPROC BufferSubData;
    PFNGLUNIFORM4FVPROC Uniform4fv;
    PFNGLDISABLEVERTEXATTRIBARRAYPROC DisableVertexAttribArray;

    // Vertex array objects (null when not used).
    PFNGLGENVERTEXARRAYSPROC GenVertexArrays;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray;
    PFNGLDELETEVERTEXARRAYSPROC DeleteVertexArrays;

    // Sampler objects (null when not used).
    PFNGLGENSAMPLERSPROC GenSamplers;
    PFNGLDELETESAMPLERSPROC DeleteSamplers;
    PFNGLBINDSAMPLERPROC BindSampler;
    PFNGLSAMPLERPARAMETERIPROC SamplerParameteri;
    PFNGLSAMPLERPARAMETERFPROC SamplerParameterf;
};

constexpr int kRequiredGlFunctionCount = 27;

// Looks a function up; the values 0, 1, 2, 3 and -1 count as missing (some
// drivers hand those back for unknown names).
void* LookupGlFunction(const char* name);

// Fills the 27 required entries in order; returns the name of the first one
// missing, or null when all were found.
const char* LoadRequiredGlFunctions(GL_FUNCTIONS& gl);
// Fills all three vertex-array entries, or none (returns false).
bool LoadVertexArrayFunctions(GL_FUNCTIONS& gl);
// Fills all five sampler entries, or none (returns false).
bool LoadSamplerFunctions(GL_FUNCTIONS& gl);
