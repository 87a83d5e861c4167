// Textures and sampling state of the OpenGL back-end.
#include "render/opengl/gl_textures.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "render/opengl/opengl_backend.h"

// Returns an index into textures. A static texture with the same size, mip mode and pixels as an
// existing static one gets that one's index, so two callers may share it. Dynamic textures are
// never shared, since an update would change the other user's image.
uint32_t OpenGlBackend::CreateOpenGlTexture(uint32_t width, uint32_t height, const uint8_t* pixels, bool dynamic,
                                            bool alphaMipmaps) {
    if (width == 0 || height == 0 || !pixels) throw std::runtime_error("Invalid OpenGL texture");
    ActivateContext();
    const size_t bytes = size_t(width) * size_t(height) * 4;
    if (!dynamic) {
        for (size_t i = 0; i < textures.size(); i++) {
            const GL_TEXTURE_RECORD& t = textures[i];
            // The sizes are compared before the pixels, which also guarantees that memcmp reads
            // equally long blocks.
            if (!t.dynamic && uint32_t(t.width) == width && uint32_t(t.height) == height &&
                t.alphaMipmaps == alphaMipmaps && std::memcmp(t.pixels.data(), pixels, bytes) == 0)
                return uint32_t(i);
        }
    }
    GL_TEXTURE_RECORD record{};
    record.width = int32_t(width);
    record.height = int32_t(height);
    record.dynamic = dynamic;
    record.alphaMipmaps = alphaMipmaps;
    record.minFilter = GL_LINEAR;
    record.wrap = GL_CLAMP_TO_EDGE;
    record.anisotropy = 1.0f;
    record.pixels.assign(pixels, pixels + bytes);
    glGenTextures(1, &record.name);
    // The list insertion is inside the try as well, so the GL name is deleted whether the upload
    // or the growth of the list fails.
    try {
        UploadOpenGlTexture(record);
        textures.push_back(std::move(record));
    } catch (...) {
        glDeleteTextures(1, &record.name);
        throw;
    }
    return uint32_t(textures.size() - 1);
}

// Uploads the pixels and as many mip levels as the texture kind calls for, then sets the sampling
// state to linear and clamped. The kept pixels are not changed; shrinking works on a copy.
void OpenGlBackend::UploadOpenGlTexture(GL_TEXTURE_RECORD& t) {
    // Errors left by earlier calls are drained first, so that the check at the end reports only
    // this upload.
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindTexture(GL_TEXTURE_2D, t.name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<uint8_t> level = t.pixels;
    int32_t w = t.width, h = t.height;
    int32_t levelNumber = 0;
    const bool opaque = IsOpaqueRgba(level.data(), level.size());
    for (;;) {
        // An image above the size limit is shrunk until it fits, and the first size that fits
        // becomes level 0. With a limit of 2048, a 4096x1024 image is uploaded as 2048x512, and
        // the uploaded size records that.
        if (w <= maxTextureSize && h <= maxTextureSize) {
            glTexImage2D(GL_TEXTURE_2D, levelNumber, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
            if (levelNumber == 0) {
                t.uploadedWidth = w;
                t.uploadedHeight = h;
            }
            // Dynamic textures, and those with transparency but no alpha mipmaps, get one level.
            // Alpha mipmaps end at level 3, four levels in all; opaque images go down to 1x1.
            const bool stop = t.dynamic || (!opaque && !t.alphaMipmaps) || (w == 1 && h == 1) ||
                              (t.alphaMipmaps && levelNumber == 3);
            levelNumber++;
            if (stop) break;
        } else if (w == 1 && h == 1) {
            break;  // a maximum below 1 cannot happen; guard the loop anyway
        }
        // The shrink step needs the old size, so w and h are halved after it. A 5x3 image becomes
        // 2x1 and then 1x1.
        level = ShrinkMipLevel(level, w, h, t.alphaMipmaps);
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    t.levels = levelNumber;
    // A chain that ends early is only complete for mipmap filters when the maximum level names its
    // last uploaded level.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, std::max(0, levelNumber - 1));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // These fields mirror the state just set on the texture; ApplySampling compares against them
    // to skip calls, so they must change together.
    t.minFilter = GL_LINEAR;
    t.wrap = GL_CLAMP_TO_EDGE;
    if (glGetError() != GL_NO_ERROR) throw std::runtime_error("OpenGL texture upload failed (size or memory limit)");
}

void OpenGlBackend::UpdateDynamicTexture(uint32_t id, uint32_t, uint32_t, const uint8_t* rgba) {
    ActivateContext();
    GL_TEXTURE_RECORD& t = textures.at(id);
    // Only dynamic textures are replaced; a missing pixel pointer or a static
    // texture would otherwise read past the caller's memory or break sharing.
    if (!rgba || !t.dynamic) throw std::runtime_error("Invalid dynamic texture");
    // The size arguments are ignored: the caller must supply as many bytes as the texture had at
    // creation.
    std::memcpy(t.pixels.data(), rgba, t.pixels.size());
    UploadOpenGlTexture(t);
}

uint32_t OpenGlBackend::CreateTexture(uint32_t width, uint32_t height, const uint8_t* rgba, bool dynamic,
                                      bool alphaMipmaps) {
    return CreateOpenGlTexture(width, height, rgba, dynamic, alphaMipmaps);
}

// Sets filter, wrap and anisotropy for the next draw. Without sampler objects the calls change
// whichever texture is bound, so t must be bound beforehand.
void OpenGlBackend::ApplySampling(GL_TEXTURE_RECORD& t, bool repeat, bool atlas) {
    const int32_t wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    int32_t minFilter;
    float level;
    // Dynamic textures have a single level and atlas draws stay on level 0, so neither uses a
    // mipmap filter. Atlas draws also get anisotropy 1.
    if (t.dynamic || atlas) {
        minFilter = GL_LINEAR;
        level = atlas ? 1.0f : anisotropy;
    } else {
        minFilter = trilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
        level = anisotropy;
    }
    if (useSamplers) {
        // One sampler serves every texture with the same three settings, so it is created on first
        // use and then found again by this key.
        const auto key = std::make_tuple(level, wrap, minFilter);
        auto it = samplers.find(key);
        if (it == samplers.end()) {
            GLuint sampler = 0;
            gl.GenSamplers(1, &sampler);
            gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
            gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap);
            gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap);
            // The anisotropy parameter is an extension, so it is sent only when the driver's
            // maximum is above 1.
            if (maxAnisotropy > 1.0f) gl.SamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, level);
            it = samplers.emplace(key, sampler).first;
        }
        if (it->second != boundSampler) {
            gl.BindSampler(0, it->second);
            boundSampler = it->second;
        }
        return;
    }
    // Without samplers the state belongs to the texture, and one drawn in turn with different
    // settings is switched each time; equal settings cost no call.
    if (t.minFilter != minFilter) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
        t.minFilter = minFilter;
    }
    if (t.wrap != wrap) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        t.wrap = wrap;
    }
    if (maxAnisotropy > 1.0f && t.anisotropy != level) {
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, level);
        t.anisotropy = level;
    }
}
