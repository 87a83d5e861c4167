// The OpenGL frame: one upload per stream, batches prepared (frame vertices,
// retained ranges, model streams, baked or cached copies, or CPU-transformed),
// runs of compatible batches merged into single draws, and GL state changed
// only where the next draw needs something else.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

#include "devtools/section_profiler.h"
#include "render/opengl/gl_geometry.h"
#include "render/opengl/opengl_backend.h"

namespace {

// Written as !(a == b) so that a NaN differs from everything, itself included: such a value is
// sent again and never lets two batches merge.
bool FloatsEqual(const float* a, const float* b, int n) {
    for (int i = 0; i < n; i++)
        if (!(a[i] == b[i])) return false;
    return true;
}

const void* Offset(size_t bytes) { return reinterpret_cast<const void*>(bytes); }

// The offsets refer to the buffer bound to GL_ARRAY_BUFFER at the time of the call, so bind the
// vertex buffer first. Attributes 1 and 3 are floats in the transformed layout but bytes scaled to
// 0..1 in the other two. A model vertex begins like a DrawVertex, which is why both share the
// first five pointers and differ only in stride.
void SetLayoutPointers(const GL_FUNCTIONS& gl, int32_t layout) {
    if (layout == GL_LAYOUT_TRANSFORMED) {
        const GLsizei stride = sizeof(GL_TRANSFORMED_VERTEX);
        gl.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, Offset(0));
        gl.VertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, Offset(16));
        gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, Offset(32));
        gl.VertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, Offset(40));
        gl.VertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, Offset(56));
        return;
    }
    const GLsizei stride = layout == GL_LAYOUT_MODEL ? sizeof(GL_MODEL_VERTEX) : sizeof(DrawVertex);
    gl.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, Offset(0));
    gl.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, Offset(16));
    gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, Offset(20));
    gl.VertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, Offset(28));
    gl.VertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, Offset(32));
    if (layout == GL_LAYOUT_MODEL) {
        gl.VertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, stride, Offset(48));
        gl.VertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, stride, Offset(64));
    }
}

struct PIXEL_RECT {
    int32_t x0, y0, x1, y1;  // from the top-left, exclusive right and bottom
};

bool operator==(const PIXEL_RECT& a, const PIXEL_RECT& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

}  // namespace

// Fills one stream buffer of the current set and leaves it bound to GL_ARRAY_BUFFER. With
// exactStreamSizes the storage matches the data, even when that is 0 bytes; otherwise an empty
// upload is skipped and the capacity only ever grows.
void OpenGlBackend::UploadStream(size_t bytes, const void* data, GlStream stream) {
    if (bytes == 0 && !exactStreamSizes) return;
    const GLuint buffer = streamBuffers[currentSet][stream];
    uint32_t& capacity = streamCapacities[currentSet][stream];
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    size_t size = bytes;
    if (!exactStreamSizes) {
        if (capacity < bytes) {
            // Doubling from at least 64 KiB: an empty buffer asked for 100,000 bytes goes 65,536,
            // then 131,072.
            size_t grown = std::max<size_t>(capacity, 65536);
            while (grown < bytes) grown *= 2;
            capacity = uint32_t(grown);
        }
        size = capacity;
    } else {
        capacity = uint32_t(bytes);
    }
    // Fresh storage is requested before the copy, so the driver need not wait for earlier draws
    // that still read the old contents.
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(size), nullptr, GL_STREAM_DRAW);
    if (bytes) gl.BufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), data);
}

// Works in passes: upload the frame's vertices, prepare each batch (which buffer, which layout),
// merge neighbours into runs, then draw the runs in order. Later passes rely on `prepared` having
// one entry per batch at the same index. Throws when a batch reaches outside its geometry, a
// streamed attribute is missing, or GL reports an error at the end.
void OpenGlBackend::RenderFrame(const std::vector<DrawVertex>& vertices, const std::vector<DrawBatch>& batches) {
    static SectionProfiler3 profiler("opengl", "upload", "prepare", "draw");
    ActivateContext();
    framePresented = false;
    profiler.BeginFrame();
    // Drops errors left from earlier calls, so the check at the end of the frame reports only what
    // this frame raised.
    while (glGetError() != GL_NO_ERROR) {
    }
    currentPath = -1;   // the frame binds its first program itself
    UseVertexPath(GL_VERTEX_PATH_ALL);
    stats = GL_FRAME_STATS{};
    boundSampler = 0;

    // Whole-drawable clear.
    glDisable(GL_SCISSOR_TEST);
    // glClear obeys both the scissor test and the depth mask, and the last frame may have left
    // either in a state that would limit this clear.
    glDepthMask(GL_TRUE);
    glClearColor(float((clearColour >> 16) & 0xFF) / 255.0f, float((clearColour >> 8) & 0xFF) / 255.0f,
                 float(clearColour & 0xFF) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);

    const float sx = float(drawableWidth) / canvasWidth;
    const float sy = float(drawableHeight) / canvasHeight;
    // Three buffer sets take turns, so a frame refills buffers last written three frames ago
    // rather than those the GPU may still be reading.
    currentSet = setCounter % 3;
    setCounter++;

    // frameGeometry gets the same prefix tables as a retained geometry, so the prepare loop can
    // treat geometry 0 like any other.
    ComputeVertexPrefixCounts(vertices, frameGeometry.litPrefix, frameGeometry.atlasPrefix);
    UploadStream(vertices.size() * sizeof(DrawVertex), vertices.data(), GL_STREAM_FRAME);
    profiler.EndSection(0);

    frameNumber++;
    // Eviction comes before the prepare loop stores buffer names of copies in the batches; done
    // later, it could pull a buffer from under a prepared draw.
    EvictCachedCopies();

    modelStream.clear();
    transformedStream.clear();
    indexList.clear();
    prepared.assign(batches.size(), GL_PREPARED_BATCH{});

    // Prepare.
    for (size_t i = 0; i < batches.size(); i++) {
        const DrawBatch& b = batches[i];
        if (b.vertexCount == 0) continue;
        GL_PREPARED_BATCH& p = prepared[i];
        const bool retained = b.geometry != 0;
        const GL_GEOMETRY_RECORD& g = retained ? geometry.at(b.geometry) : frameGeometry;
        const std::vector<DrawVertex>& source = retained ? g.vertices : vertices;
        // The sum is widened to 64 bits because in 32 bits a first vertex of 0xFFFFFFFF plus 2
        // would wrap to 1 and pass. After this check `end` cannot wrap.
        if (uint64_t(b.firstVertex) + b.vertexCount > source.size())
            throw std::runtime_error("OpenGL draw outside geometry");
        const uint32_t f = b.firstVertex, end = b.firstVertex + b.vertexCount;
        // Batches count from the start of their geometry, while draws count from the start of the
        // buffer: a range beginning at 1000 and a first vertex of 6 give 1006.
        p.first = (retained ? g.range.first : 0) + f;
        const ks::VulkanModelParams* params = b.parameters;
        if (IsCanvasParameters(params)) {
            p.canvas = true;
            p.frameLayout = true;
            continue;
        }
        // Differences of running counts answer "does this range hold such a vertex" without a
        // scan. For lit flags 0,1,0 the table is 0,0,1,1: vertices 1..2 compare 1 with 0 and are
        // lit, vertex 2 alone compares 1 with 1 and is not. The tables therefore need one entry
        // more than there are vertices.
        const bool lit = g.litPrefix[end] != g.litPrefix[f];
        p.atlas = g.atlasPrefix[end] != g.atlasPrefix[f];
        if (!lit) {
            p.frameLayout = true;
            continue;
        }
        const bool bakeable = retained && params && ParametersBakeable(*params);
        // Lit batches take the first path that fits: baked copy, cached attribute copy, streamed
        // model vertices, and last the CPU transform. Missing parameters or more lights than
        // kMaxGpuLights lead straight to the CPU. A bakeable batch may use its copy even when
        // gpuModels is off.
        if (params && LightCount(params) <= uint32_t(glparams::kMaxGpuLights) && (gpuModels || bakeable)) {
            if (bakeable) {
                const GL_BAKED_COPY& copy = GetBakedCopy(b.geometry, *params);
                p.buffer = copy.range.buffer;
                p.first = copy.range.first + f;
                p.frameLayout = true;
                stats.bakedDraws++;
            } else if (retained && (params->staticLighting || IsNormalInUvParameters(params))) {
                p.buffer = GetCachedAttributeCopy(b.geometry, *params);
                // The attribute copy is addressed from vertex 0 of the geometry, so the range's
                // own start must not be added here.
                p.first = f;
                p.model = true;
                p.frameLayout = true;
                stats.cachedDraws++;
            } else {
                p.first = uint32_t(modelStream.size());
                p.buffer = streamBuffers[currentSet][GL_STREAM_MODEL];
                p.model = true;
                p.frameLayout = true;
                for (uint32_t k = f; k < end; k++) {
                    GL_MODEL_VERTEX m{};
                    m.vertex = source[k];
                    // Only vertices with a negative w need a normal and light; the rest keep the
                    // zeros from the initialiser. A failed fetch ends the frame, as the vertex
                    // would otherwise be drawn with made-up lighting.
                    if (m.vertex.w < 0.0f) {
                        int64_t index = 0;
                        uint64_t size = 0;
                        if (!FetchVertexLight(*params, m.vertex, m.normal, m.light, &index, &size))
                            throw std::runtime_error("OpenGL streamed attribute " + std::to_string(index) + "/" +
                                                     std::to_string(size) + " geometry " + std::to_string(b.geometry));
                    }
                    modelStream.push_back(m);
                }
                stats.modelStreamed += b.vertexCount;
            }
            continue;
        }
        // Each vertex is finished here on the CPU, so the batch no longer uses the camera uniform.
        // The atlas flag is worked out again from the transformed vertices instead of the prefix
        // table.
        p.first = uint32_t(transformedStream.size());
        p.frameLayout = false;
        p.atlas = false;
        for (uint32_t k = f; k < end; k++) {
            transformedStream.push_back(TransformVertexOnCpu(source[k], b, canvasWidth, canvasHeight));
            if (HasAtlasRectangle(transformedStream.back().atlas)) p.atlas = true;
        }
        stats.cpuTransformed += b.vertexCount;
    }
    // Both streams go up once, after the loop has settled every offset. Batches may already hold
    // the model buffer's name, since an upload replaces the storage and keeps the name.
    UploadStream(modelStream.size() * sizeof(GL_MODEL_VERTEX), modelStream.data(), GL_STREAM_MODEL);
    UploadStream(transformedStream.size() * sizeof(GL_TRANSFORMED_VERTEX), transformedStream.data(),
                 GL_STREAM_TRANSFORMED);

    // A buffer chosen during prepare wins, with 0 meaning none was set. The remaining cases are
    // the transformed stream, the frame stream for geometry 0, and the retained range's own
    // buffer.
    auto drawBuffer = [&](size_t i) -> GLuint {
        const GL_PREPARED_BATCH& p = prepared[i];
        if (p.buffer) return p.buffer;
        if (!p.frameLayout) return streamBuffers[currentSet][GL_STREAM_TRANSFORMED];
        if (batches[i].geometry == 0) return streamBuffers[currentSet][GL_STREAM_FRAME];
        return geometry.at(batches[i].geometry).range.buffer;
    };

    // Merge runs.
    for (size_t i = 0; i < batches.size();) {
        const DrawBatch& a = batches[i];
        GL_PREPARED_BATCH& pa = prepared[i];
        // Only the first batch of a run carries the total, the index range and `next`. The draw
        // loop jumps by `next`, so the swallowed batches are not visited.
        pa.total = a.vertexCount;
        pa.next = uint32_t(i + 1);
        if (a.vertexCount == 0) {
            i++;
            continue;
        }
        const GLuint buffer = drawBuffer(i);
        bool contiguous = true;
        uint32_t expected = pa.first + a.vertexCount;
        size_t j = i + 1;
        for (; j < batches.size(); j++) {
            const DrawBatch& b = batches[j];
            const GL_PREPARED_BATCH& pb = prepared[j];
            // A clear has to happen between the draws around it, so it may begin a run but not sit
            // inside one.
            if (b.vertexCount == 0 || b.clear != 0) break;
            if (pb.model != pa.model || pb.canvas != pa.canvas) break;
            // Parameters are compared by address. Equal contents at two addresses merely split the
            // run, which costs a draw but changes nothing on screen.
            if ((pa.model || pa.canvas) && b.parameters != a.parameters) break;
            if (pb.frameLayout != pa.frameLayout || pb.atlas != pa.atlas) break;
            if (b.texture != a.texture || b.repeatUv != a.repeatUv || b.blendMode != a.blendMode ||
                b.cullMode != a.cullMode || b.depthTest != a.depthTest || b.depthWrite != a.depthWrite ||
                !(b.alphaReference == a.alphaReference) || b.useVertexAlpha != a.useVertexAlpha)
                break;
            // Transformed vertices already include their camera, so only the frame layout has to
            // agree on it.
            if (pa.frameLayout && b.camera != a.camera) break;
            if (!FloatsEqual(b.canvas, a.canvas, 4) || !FloatsEqual(b.viewport, a.viewport, 4) ||
                !FloatsEqual(b.viewportBevel, a.viewportBevel, 2))
                break;
            if (drawBuffer(j) != buffer) break;
            // Batches at 0 and 6 with 6 vertices each form one plain draw of 12. If the second
            // starts at 12 instead, the run needs an index list: 0..5, 12..17.
            if (pb.first != expected) contiguous = false;
            expected = pb.first + b.vertexCount;
            pa.total += b.vertexCount;
        }
        pa.next = uint32_t(j);
        if (!contiguous) {
            // Counted in indices, not bytes. The indices themselves are positions in the whole
            // vertex buffer, so the draw needs no base vertex.
            pa.indexStart = uint32_t(indexList.size());
            for (size_t k = i; k < j; k++)
                for (uint32_t v = 0; v < batches[k].vertexCount; v++) indexList.push_back(prepared[k].first + v);
            pa.indexCount = uint32_t(indexList.size()) - pa.indexStart;
        }
        i = j;
    }
    if (!indexList.empty()) {
        // Uploaded through GL_ARRAY_BUFFER because the element array binding belongs to the bound
        // vertex array, which this upload should leave alone.
        gl.BindBuffer(GL_ARRAY_BUFFER, streamBuffers[currentSet][GL_STREAM_INDEX]);
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(indexList.size() * 4), indexList.data(), GL_STREAM_DRAW);
    }
    profiler.EndSection(1);

    // Draw.
    const int32_t W = drawableWidth, H = drawableHeight;
    // While `force` is set, the cached values below are ignored and state is sent regardless. It
    // stays set until a draw has been issued, so skipped batches do not use it up.
    bool force = true;
    PIXEL_RECT lastScissor{-1, -1, -1, -1};
    float lastCanvas[4] = {};
    int lastDepthTest = -1, lastDepthWrite = -1, lastOffset = -1, lastBlend = -1, lastCull = -1;
    const CameraUniforms* lastCamera = nullptr;
    GLuint lastTextureName = 0;
    bool textureBound = false;
    float lastAlpha[2] = {}, lastTexel[2] = {}, lastClipRect[4] = {}, lastClipCorner[2] = {};
    const ks::VulkanModelParams* lastCanvasParams = nullptr;
    bool lastCanvasTextured = false;
    const ks::VulkanModelParams* lastModelParams = nullptr;
    const std::vector<float>* lastLights = nullptr;
    float lastMode = -1.0f, lastLightCount = -1.0f;
    GLuint lastBuffer = 0;
    int32_t lastLayout = -1;

    for (size_t i = 0; i < batches.size();) {
        const DrawBatch& b = batches[i];
        const GL_PREPARED_BATCH& p = prepared[i];
        const size_t next = std::max<size_t>(p.next, i + 1);
        // An empty batch still matters when it carries a clear; otherwise there is nothing to do.
        if (b.vertexCount == 0 && (b.clear & BATCH_CLEAR) == 0) {
            i = next;
            continue;
        }

        // Scissor.
        PIXEL_RECT rect{0, 0, W, H};
        const float* vp = b.viewport;
        // Edges are rounded outwards so that partly covered pixels stay in: at a scale of 1.5,
        // 11..21 becomes 16.5..31.5 and then 16..32. An empty or inverted viewport means the whole
        // drawable.
        if (vp[0] < vp[2] && vp[1] < vp[3]) {
            rect.x0 = std::max<int32_t>(0, int32_t(std::floor(vp[0] * sx)));
            rect.y0 = std::max<int32_t>(0, int32_t(std::floor(vp[1] * sy)));
            rect.x1 = std::min<int32_t>(W, int32_t(std::ceil(vp[2] * sx)));
            rect.y1 = std::min<int32_t>(H, int32_t(std::ceil(vp[3] * sy)));
        }
        // Every batch of a run has the same viewport, so the run can be skipped as a whole, along
        // with any clear it starts with.
        if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1) {
            i = next;
            continue;
        }
        if (force || !(rect == lastScissor)) {
            // GL counts rows from the bottom: with H = 720, rows 100..200 from the top start at
            // 520 and are 100 high.
            glScissor(rect.x0, H - rect.y1, rect.x1 - rect.x0, rect.y1 - rect.y0);
            lastScissor = rect;
        }

        // Clear.
        if (b.clear & BATCH_CLEAR) {
            // A depth clear has no effect while depth writes are masked. Recording the change lets
            // the depth state below switch writes off again for a batch that wants them off.
            glDepthMask(GL_TRUE);
            lastDepthWrite = 1;
            glClearColor(float((b.clear >> 16) & 0xFF) / 255.0f, float((b.clear >> 8) & 0xFF) / 255.0f,
                         float(b.clear & 0xFF) / 255.0f, 1.0f);
            const GLbitfield mask = GL_DEPTH_BUFFER_BIT | ((b.clear & BATCH_CLEAR_DEPTH_ONLY) ? 0 : GL_COLOR_BUFFER_BIT);
            const float ex = b.viewportBevel[0], ey = b.viewportBevel[1];
            // With cut corners the clear goes row by row, each row narrowed by how close its
            // centre is to the top or bottom edge. For a 100 wide viewport at the origin, scale 1
            // and a bevel of 10 by 10, row 0 has c = 9.5 and clears columns 9..90; from row 10 on,
            // until the lower corners begin, the full width is cleared.
            if (ex > 0.0f && ey > 0.0f) {
                for (int32_t y = rect.y0; y < rect.y1; y++) {
                    const float fy = float(y);
                    const float nearest = std::min(sy * vp[3] - fy - 0.5f, fy + 0.5f - sy * vp[1]);
                    const float c = std::max(0.0f, 1.0f - nearest / (sy * ey)) * ex * sx;
                    const int32_t left = std::max(rect.x0, int32_t(std::ceil(sx * vp[0] + c - 0.5f)));
                    const int32_t right = std::min(rect.x1, int32_t(std::floor(sx * vp[2] - c - 0.5f)) + 1);
                    if (right <= left) continue;
                    glScissor(left, H - 1 - y, right - left, 1);
                    glClear(mask);
                }
                // Puts back the rectangle that lastScissor still claims is set; without this the
                // draw would be cut to the last cleared row.
                glScissor(rect.x0, H - rect.y1, rect.x1 - rect.x0, rect.y1 - rect.y0);
            } else {
                glClear(mask);
            }
            if (b.vertexCount == 0) {
                force = true;
                i = next;
                continue;
            }
        }

        // Program: a new one takes every uniform again.
        const int32_t path = p.canvas ? GL_VERTEX_PATH_CANVAS : p.model ? GL_VERTEX_PATH_ALL : GL_VERTEX_PATH_PLAIN;
        if (path != currentPath) {
            UseVertexPath(path);
            force = true;
            // The camera test further down does not look at `force`, so clearing this pointer is
            // what gets the camera sent to the new program.
            lastCamera = nullptr;
            lastCanvasParams = nullptr;
            lastModelParams = nullptr;
            lastLights = nullptr;
        }

        // Viewport.
        if (force || !FloatsEqual(b.canvas, lastCanvas, 4)) {
            // The canvas holds left, top, width and height as fractions, measured from the top. At
            // 1280x720, {0.5, 0, 0.5, 0.5} becomes x 640, y 360, size 640x360: the upper right
            // quarter. A width of 0 or less selects the whole drawable.
            if (b.canvas[2] > 0.0f) {
                glViewport(int32_t(float(W) * b.canvas[0]), int32_t((1.0f - b.canvas[1] - b.canvas[3]) * float(H)),
                           int32_t(b.canvas[2] * float(W)), int32_t(float(H) * b.canvas[3]));
            } else {
                glViewport(0, 0, W, H);
            }
            std::memcpy(lastCanvas, b.canvas, sizeof lastCanvas);
        }

        // Depth, blend, cull.
        if (force || int(b.depthTest != 0) != lastDepthTest) {
            if (b.depthTest) glEnable(GL_DEPTH_TEST); else glDisable(GL_DEPTH_TEST);
            lastDepthTest = b.depthTest != 0;
        }
        if (force || int(b.depthWrite != 0) != lastDepthWrite) {
            glDepthMask(b.depthWrite ? GL_TRUE : GL_FALSE);
            lastDepthWrite = b.depthWrite != 0;
        }
        // Surfaces that test depth without writing it get a constant depth offset of two units;
        // the factor of 0 leaves slope out of it.
        const int offset = b.depthTest && !b.depthWrite;
        if (force || offset != lastOffset) {
            if (offset) {
                glEnable(GL_POLYGON_OFFSET_FILL);
                glPolygonOffset(0.0f, 2.0f);
            } else {
                glDisable(GL_POLYGON_OFFSET_FILL);
            }
            lastOffset = offset;
        }
        if (force || b.blendMode != lastBlend) {
            const BLEND_FACTORS f = GetBlendFactors(b.blendMode);
            if (!f.enabled) {
                glDisable(GL_BLEND);
            } else {
                // GetBlendFactors returns positions in this table, so its order must stay in step
                // with that function.
                static const GLenum kFactor[] = {GL_ZERO, GL_ONE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                                 GL_ONE_MINUS_SRC_COLOR};
                glEnable(GL_BLEND);
                glBlendFunc(kFactor[f.source], kFactor[f.destination]);
            }
            lastBlend = b.blendMode;
        }
        if (force || b.cullMode != lastCull) {
            if (b.cullMode == 0) {
                glDisable(GL_CULL_FACE);
            } else {
                glEnable(GL_CULL_FACE);
                glCullFace(b.cullMode == 1 ? GL_BACK : GL_FRONT);
            }
            lastCull = b.cullMode;
        }

        // Camera.
        if (p.frameLayout && b.camera && b.camera != lastCamera) {
            gl.Uniform4fv(uCamera, 5, b.camera->rowX);
            lastCamera = b.camera;
        }

        // Texture and sampling.
        GL_TEXTURE_RECORD& texture = textures.at(b.texture);
        // A separate flag is needed because lastTextureName starts at 0, which could also be a
        // real value to bind.
        if (!textureBound || texture.name != lastTextureName) {
            glBindTexture(GL_TEXTURE_2D, texture.name);
            lastTextureName = texture.name;
            textureBound = true;
        }
        // Runs for each draw, not just after a bind, because repeat and atlas use come from the
        // batch and may differ for the same texture.
        ApplySampling(texture, b.repeatUv != 0, p.atlas);

        // Uniforms.
        const float alpha[2] = {b.alphaReference, b.useVertexAlpha ? 1.0f : 0.0f};
        if (force || !FloatsEqual(alpha, lastAlpha, 2)) {
            gl.Uniform2f(uAlpha, alpha[0], alpha[1]);
            std::memcpy(lastAlpha, alpha, sizeof alpha);
        }
        const float texel[2] = {1.0f / float(texture.uploadedWidth), 1.0f / float(texture.uploadedHeight)};
        if (force || !FloatsEqual(texel, lastTexel, 2)) {
            gl.Uniform2f(uTexelSize, texel[0], texel[1]);
            std::memcpy(lastTexel, texel, sizeof texel);
        }
        // The unrounded viewport in drawable pixels, counted from the bottom as GL does, hence the
        // swapped top and bottom. With H = 720 and a scale of 1.5, rows 100..200 become 420..570.
        const float clipRect[4] = {sx * vp[0], float(H) - sy * vp[3], sx * vp[2], float(H) - sy * vp[1]};
        if (force || !FloatsEqual(clipRect, lastClipRect, 4)) {
            gl.Uniform4f(uClipRect, clipRect[0], clipRect[1], clipRect[2], clipRect[3]);
            std::memcpy(lastClipRect, clipRect, sizeof clipRect);
        }
        const float clipCorner[2] = {sx * b.viewportBevel[0], sy * b.viewportBevel[1]};
        if (force || !FloatsEqual(clipCorner, lastClipCorner, 2)) {
            gl.Uniform2f(uClipCorner, clipCorner[0], clipCorner[1]);
            std::memcpy(lastClipCorner, clipCorner, sizeof clipCorner);
        }

        // Mode.
        float mode = 0.0f, lightCount = 0.0f;
        if (p.canvas) {
            mode = 3.0f;
            const bool textured = b.texture != 0;
            // The same parameters give different words with and without a texture, so both are
            // part of the test. The zeros go into a local copy and leave the shared parameters
            // untouched.
            if (force || b.parameters != lastCanvasParams || textured != lastCanvasTextured) {
                float canvasWords[8];
                std::memcpy(canvasWords, b.parameters->data, sizeof canvasWords);
                if (!textured) canvasWords[0] = canvasWords[1] = 0.0f;
                gl.Uniform4fv(uCanvas, 2, canvasWords);
                lastCanvasParams = b.parameters;
                lastCanvasTextured = textured;
            }
        } else if (p.model) {
            mode = 2.0f;
            const ks::VulkanModelParams* params = b.parameters;
            if (force || params != lastModelParams) {
                gl.Uniform4fv(uModel, 12, params->data);
                lastModelParams = params;
            }
            const uint32_t count = LightCount(params);
            lightCount = float(count);
            // Each light takes six vec4, or 24 floats. The prepare pass has already held the count
            // to kMaxGpuLights, and the list is only dereferenced when the count is above 0.
            if (count > 0 && (force || params->lights.get() != lastLights)) {
                gl.Uniform4fv(uLights, GLsizei(count * 6), params->lights->data());
                lastLights = params->lights.get();
            }
        } else {
            mode = p.frameLayout ? 1.0f : 0.0f;
        }
        if (force || mode != lastMode || lightCount != lastLightCount) {
            gl.Uniform4f(uProjectionMode, canvasWidth, canvasHeight, mode, lightCount);
            lastMode = mode;
            lastLightCount = lightCount;
        }

        // Vertex buffer and layout.
        const GLuint buffer = drawBuffer(i);
        const int32_t layout = p.model ? GL_LAYOUT_MODEL : p.frameLayout ? GL_LAYOUT_FRAME : GL_LAYOUT_TRANSFORMED;
        if (force || buffer != lastBuffer || layout != lastLayout) {
            if (useVertexArrays) {
                // A vertex array remembers the buffer name, pointers and enabled attributes, so
                // one per buffer and layout is enough, and it outlives new storage under the same
                // name. If a buffer is deleted its entries must go too, since GL may hand out the
                // name again.
                auto it = vertexArrays.find({buffer, layout});
                if (it == vertexArrays.end()) {
                    GLuint vao = 0;
                    gl.GenVertexArrays(1, &vao);
                    gl.BindVertexArray(vao);
                    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
                    for (GLuint a = 0; a < 5; a++) gl.EnableVertexAttribArray(a);
                    if (layout == GL_LAYOUT_MODEL) {
                        gl.EnableVertexAttribArray(5);
                        gl.EnableVertexAttribArray(6);
                    }
                    SetLayoutPointers(gl, layout);
                    vertexArrays.emplace(std::make_pair(buffer, layout), vao);
                } else {
                    gl.BindVertexArray(it->second);
                }
            } else {
                gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
                SetLayoutPointers(gl, layout);
                if (layout == GL_LAYOUT_MODEL) {
                    gl.EnableVertexAttribArray(5);
                    gl.EnableVertexAttribArray(6);
                } else {
                    // Without vertex arrays the enabled flags are global. Leaving 5 and 6 on would
                    // make GL fetch them through the pointers of an earlier model draw.
                    gl.DisableVertexAttribArray(5);
                    gl.DisableVertexAttribArray(6);
                }
            }
            lastBuffer = buffer;
            lastLayout = layout;
        }

        // Draw.
        if (p.indexCount) {
            // Bound for each indexed draw because switching vertex arrays also switches the
            // element array binding.
            gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamBuffers[currentSet][GL_STREAM_INDEX]);
            // The last argument is a byte offset into the index buffer: index 12 starts at byte
            // 48.
            glDrawElements(GL_TRIANGLES, GLsizei(p.indexCount), GL_UNSIGNED_INT, Offset(size_t(p.indexStart) * 4));
            stats.indexedDraws++;
        } else {
            glDrawArrays(GL_TRIANGLES, GLint(p.first), GLsizei(p.total));
        }
        stats.draws++;
        force = false;
        i = next;
    }

    // Errors are collected once per frame, so the code thrown tells that some call failed but not
    // which one.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) throw std::runtime_error("OpenGL rendering error " + std::to_string(error));
    profiler.EndSection(2);
    profiler.EndFrame();
}
