// Draw recording: a range of batches into a command buffer inside the frame's
// render pass: viewport, scissor and clip constants from the batch rectangles,
// clears (bevelled ones row by row), pipeline, texture and geometry bindings,
// and direct, instanced or indirect draws.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/vulkan/vulkan_backend.h"

namespace {

// Uses == on each pair, so a NaN never equals itself: a rectangle holding one counts as changed
// and its state is worked out again.
bool SameFloats(const float* a, const float* b, int n) {
    for (int i = 0; i < n; i++)
        if (!(a[i] == b[i])) return false;
    return true;
}

// The order is left, top, right, bottom. The negated comparisons also make a rectangle with a NaN
// edge empty.
bool EmptyRect(const float* r) { return !(r[0] < r[2]) || !(r[1] < r[3]); }

}  // namespace

// Maps the batch rectangle from canvas units to target pixels. An empty rectangle means the whole
// target, not nothing. Each edge is rounded by itself, so rectangles that share an edge also share
// the pixel boundary. With a 1280 canvas on a 1920 target the scale is 1.5, and edges 101 and 201
// become 152 and 302, a width of 150.
VK_REGION ComputeDrawRegion(const VulkanBackend& b, const DrawBatch& batch) {
    const int32_t W = int32_t(b.renderWidth), H = int32_t(b.renderHeight);
    if (EmptyRect(batch.viewport)) return {0, 0, W, H};
    const float sx = b.canvasWidth != 0.0f ? float(W) / b.canvasWidth : 1.0f;
    const float sy = b.canvasHeight != 0.0f ? float(H) / b.canvasHeight : 1.0f;
    const int32_t left = std::clamp(int32_t(lroundf(sx * batch.viewport[0])), 0, W);
    const int32_t top = std::clamp(int32_t(lroundf(sy * batch.viewport[1])), 0, H);
    const int32_t right = std::clamp(int32_t(lroundf(sx * batch.viewport[2])), 0, W);
    const int32_t bottom = std::clamp(int32_t(lroundf(sy * batch.viewport[3])), 0, H);
    // A rectangle wholly outside the target has both edges clamped to the same value and ends with
    // size zero, which RecordDrawRange uses to skip the clear.
    return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

// Walks the range in order and sends state only when it differs from what this call last sent.
// That memory starts fresh on each call, so a range sets up all it needs and relies on nothing
// left in the command buffer by an earlier range.
VK_DRAW_STATS VulkanBackend::RecordDrawRange(const VK_RECORDING& ctx, VkCommandBuffer cb, size_t first, size_t end) {
    VK_DRAW_STATS stats{};
    // Read once, on the first call; any value turns it on, even 0. It forces the viewport and
    // region to be worked out for each batch visited, but the comparisons with the last sent
    // values still hold back repeated commands.
    static const bool recalculate = std::getenv("KESTRUNE_RECALCULATE_DRAW_REGIONS") != nullptr;
    const std::vector<DrawBatch>& batches = *ctx.batches;
    const float W = float(renderWidth), H = float(renderHeight);
    const float canvasW = ctx.canvasWidth != 0.0f ? ctx.canvasWidth : W;
    const float canvasH = ctx.canvasHeight != 0.0f ? ctx.canvasHeight : H;
    const float sx = W / canvasW, sy = H / canvasH;

    // 1. Whole-target state.
    VkViewport viewport{0.0f, 0.0f, W, H, 0.0f, 1.0f};
    VkRect2D scissor{{0, 0}, {renderWidth, renderHeight}};
    vk.CmdSetViewport(cb, 0, 1, &viewport);
    vk.CmdSetScissor(cb, 0, 1, &scissor);
    const VkBuffer stream = slots[0].streams[VK_STREAM_VERTICES].buffer;
    const VkDeviceSize zero = 0;
    if (ctx.hasVertices) vk.CmdBindVertexBuffers(cb, 0, 1, &stream, &zero);
    const float screen[2] = {canvasW, canvasH};
    // The vertex stage gets the first 8 bytes of push constants; the fragment constants start at
    // byte 32, so neither push overwrites the other.
    vk.CmdPushConstants(cb, pipelineLayout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof screen, screen);
    vk.CmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout, 1, 1, &slots[0].frameSet, 0, nullptr);
    if (bindlessTextures)
        vk.CmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout, 0, 1, &slots[0].bindlessSet, 0,
                                 nullptr);

    float lastConstants[6] = {};
    bool pushed = false;
    // -1 stands for nothing bound yet. Stream geometry uses key -2, so the first stream batch
    // still differs and binds its buffers, including the index buffer that was not bound above.
    int64_t lastPipeline = -1, lastTexture = -1, lastGeometryKey = -1;
    VK_REGION region{0, 0, int32_t(renderWidth), int32_t(renderHeight)};
    float clip[6] = {};
    const DrawBatch* previous = nullptr;
    std::vector<VkClearRect> rows;

    for (size_t i = first; i < end;) {
        const DrawBatch& b = batches[i];
        // 1. Viewport from the canvas transform.
        if (recalculate || !previous || !SameFloats(previous->canvas, b.canvas, 4)) {
            VkViewport v{0.0f, 0.0f, W, H, 0.0f, 1.0f};
            // The canvas holds x, y, width and height as fractions of the target; without a
            // positive width the full target is used. On 1920 by 1080, {0.5, 0, 0.5, 1} gives a
            // viewport at 960, 0 of size 960 by 1080.
            if (b.canvas[2] > 0.0f) v = {W * b.canvas[0], H * b.canvas[1], W * b.canvas[2], H * b.canvas[3], 0.0f, 1.0f};
            if (std::memcmp(&v, &viewport, sizeof v) != 0) {
                viewport = v;
                vk.CmdSetViewport(cb, 0, 1, &viewport);
            }
        }
        // 2-4. Region, clip constants and scissor.
        if (recalculate || !previous || !SameFloats(previous->viewport, b.viewport, 4) ||
            !SameFloats(previous->viewportBevel, b.viewportBevel, 2)) {
            region = ComputeDrawRegion(*this, b);
            // These stay unrounded and unclamped, unlike the scissor, so the fragment stage gets
            // the exact edges and bevel sizes.
            const float constants[6] = {sx * b.viewport[0], sy * b.viewport[1], sx * b.viewport[2],
                                        sy * b.viewport[3], sx * b.viewportBevel[0], sy * b.viewportBevel[1]};
            std::memcpy(clip, constants, sizeof clip);
            // The pushed flag matters when the first constants are all zero: they would equal the
            // initial lastConstants and never be sent.
            if (!pushed || std::memcmp(constants, lastConstants, sizeof constants) != 0) {
                vk.CmdPushConstants(cb, pipelineLayout, VK_SHADER_STAGE_FRAGMENT_BIT, 32, sizeof constants, constants);
                std::memcpy(lastConstants, constants, sizeof constants);
                pushed = true;
            }
            const VkRect2D s{{region.x, region.y}, {uint32_t(region.width), uint32_t(region.height)}};
            if (std::memcmp(&s, &scissor, sizeof s) != 0) {
                scissor = s;
                vk.CmdSetScissor(cb, 0, 1, &scissor);
            }
        }
        // Set before the indirect path can leave the loop body early. After a run it still points
        // to the run's first batch, which is enough because joined batches share its canvas,
        // viewport and bevel.
        previous = &b;

        // 5. Clear inside the region, bevelled corners row by row.
        if ((b.clear & BATCH_CLEAR) && region.width > 0 && region.height > 0) {
            VkClearAttachment attachments[2]{};
            uint32_t count = 0;
            // A depth-only clear leaves colour out, so depth then takes entry 0 of the array;
            // count tracks how many entries are in use.
            if (!(b.clear & BATCH_CLEAR_DEPTH_ONLY)) {
                attachments[count].aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
                attachments[count].colorAttachment = 0;
                // The low 24 bits hold red, green and blue, with blue lowest: 0x336699 gives 0.2,
                // 0.4 and 0.6.
                attachments[count].clearValue.color.float32[0] = float((b.clear >> 16) & 0xFF) / 255.0f;
                attachments[count].clearValue.color.float32[1] = float((b.clear >> 8) & 0xFF) / 255.0f;
                attachments[count].clearValue.color.float32[2] = float(b.clear & 0xFF) / 255.0f;
                attachments[count].clearValue.color.float32[3] = 1.0f;
                count++;
            }
            attachments[count].aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
            attachments[count].clearValue.depthStencil = {0.0f, 0};
            count++;
            const float rx = clip[4], ry = clip[5];
            rows.clear();
            if (rx > 0.0f && ry > 0.0f) {
                for (int32_t y = region.y; y < region.y + region.height; y++) {
                    // d is the distance from the row's pixel centre to the nearer horizontal edge.
                    // The inset falls in a straight line from rx at the edge to 0 at distance ry.
                    // For clip 0, 0, 100, 50 with rx 8 and ry 4, row 0 has d 0.5 and inset 7, so
                    // pixels 7 to 92 are cleared.
                    const float d = std::min(clip[3] - float(y) - 0.5f, float(y) + 0.5f - clip[1]);
                    const float inset = rx * std::max(0.0f, 1.0f - d / ry);
                    // A pixel belongs to the row when its centre, x + 0.5, lies within the inset
                    // edges; x1 is one past the last such pixel. Both are then held inside the
                    // region.
                    const int32_t x0 = std::max(region.x, int32_t(std::ceil(clip[0] + inset - 0.5f)));
                    const int32_t x1 = std::min(region.x + region.width, int32_t(std::floor(clip[2] - inset - 0.5f)) + 1);
                    // Rows where the two insets meet are dropped, because Vulkan does not accept
                    // clear rectangles of zero width.
                    if (x0 < x1) rows.push_back({{{x0, y}, {uint32_t(x1 - x0), 1}}, 0, 1});
                }
            } else {
                rows.push_back({{{region.x, region.y}, {uint32_t(region.width), uint32_t(region.height)}}, 0, 1});
            }
            if (!rows.empty()) {
                vk.CmdClearAttachments(cb, count, attachments, uint32_t(rows.size()), rows.data());
                stats.clears++;
            }
        }

        // 6. Geometry: a retained geometry's pool, or the frame's stream.
        const int64_t geometryKey = b.geometry ? int64_t(geometry[b.geometry].slot.pool) : -2;
        // A geometry without a pool has a negative key and binds nothing. lastGeometryKey then
        // stays as it was, so it keeps describing the buffers that are really bound.
        if (geometryKey != lastGeometryKey && (b.geometry == 0 ? ctx.hasVertices : geometryKey >= 0)) {
            lastGeometryKey = geometryKey;
            const VkBuffer buffer = b.geometry ? storagePools[size_t(geometryKey)].buffer.buffer : stream;
            vk.CmdBindVertexBuffers(cb, 0, 1, &buffer, &zero);
            // A pool keeps vertices and indices in one buffer, so the same handle is bound for
            // both.
            if (b.geometry) vk.CmdBindIndexBuffer(cb, buffer, 0, VK_INDEX_TYPE_UINT32);
            else if (ctx.packed)
                vk.CmdBindIndexBuffer(cb, slots[0].streams[VK_STREAM_INDICES].buffer, 0, VK_INDEX_TYPE_UINT32);
        }

        // 7. A run of retained batches for one indirect draw.
        size_t last = i;
        int32_t cull = b.cullMode;
        const VkVertexPath path = BatchVertexPath(b);
        if (b.geometry && indirectDraws) {
            const uint32_t maxCount = properties.limits.maxDrawIndirectCount;
            for (size_t n = i + 1; n < end; n++) {
                const DrawBatch& c = batches[n];
                const bool joins =
                    (!ctx.gpu || (*ctx.chunkOf)[n] == (*ctx.chunkOf)[i]) && c.geometry != 0 && geometry[c.geometry].slot.pool == geometry[b.geometry].slot.pool &&
                    (*ctx.firstSlot)[n] + (*ctx.slotCount)[n] - (*ctx.firstSlot)[i] <= maxCount &&
                    BatchVertexPath(c) == path &&
                    (bindlessTextures || c.texture == b.texture) && c.blendMode == b.blendMode &&
                    c.depthTest == b.depthTest && c.depthWrite == b.depthWrite &&
                    (shaderCulling || c.cullMode == b.cullMode) && (bindlessTextures || c.repeatUv == b.repeatUv) &&
                    c.clear == 0 && SameFloats(c.canvas, b.canvas, 4) && SameFloats(c.viewport, b.viewport, 4) &&
                    SameFloats(c.viewportBevel, b.viewportBevel, 2);
                // The first batch that does not fit ends the run; looking past it would change the
                // draw order.
                if (!joins) break;
                // One pipeline has one cull mode, so a run with mixed modes falls back to 0.
                if (c.cullMode != cull) cull = 0;
                last = n;
            }
        }
        // With GPU-built draws every retained run is one indirect draw; else a run
        // of more than three batches is, and shorter runs draw batch by batch with
        // the batch's own cull mode.
        const bool run = b.geometry && indirectDraws && (ctx.gpu || last - i + 1 > 3);
        if (!run || !packetCullMode) cull = b.cullMode;
        // Must follow the line above, since it replaces the batch's own mode. The merged mode
        // survives only for a run with packetCullMode set.
        if (shaderCulling && !packetCullMode) cull = 0;

        // 8. Pipeline.
        const int64_t pipeline = GraphicsPipelineIndex(b.blendMode & 3, b.depthTest, b.depthWrite, cull & 3, path);
        if (pipeline != lastPipeline) {
            vk.CmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines[pipeline]);
            lastPipeline = pipeline;
        }
        // 9. Texture set.
        if (!bindlessTextures) {
            // Folds texture and repeat flag into one number: texture 5 gives 10 when clamped and
            // 11 when repeated.
            const int64_t key = int64_t(b.texture) * 2 + (b.repeatUv ? 1 : 0);
            if (key != lastTexture) {
                vk.CmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout, 0, 1,
                                         &textures[b.texture].sets[b.repeatUv ? 1 : 0], 0, nullptr);
                lastTexture = key;
            }
        }
        // 10. Draw.
        const uint32_t slot = (*ctx.firstSlot)[i];
        if (b.geometry) {
            // Only this batch is skipped, even if others had joined it; the next one starts a run
            // of its own.
            if (geometry[b.geometry].slot.pool < 0 || b.vertexCount == 0) {
                // Not uploaded: nothing to draw.
            } else if (run) {
                // Takes in the slots from this batch through the last joined one. Each indexed
                // indirect command is five 32-bit values, 20 bytes, so slot 6 starts at byte 120.
                const uint32_t count = (*ctx.firstSlot)[last] + (*ctx.slotCount)[last] - slot;
                vk.CmdDrawIndexedIndirect(cb, slots[0].streams[VK_STREAM_INDIRECT].buffer, VkDeviceSize(slot) * 20,
                                          count, 20);
                stats.indirectDraws++;
                i = last + 1;
                continue;
            } else {
                const VK_COMMAND& c = cpuCommands[i];
                if (c.instances) {
                    vk.CmdDrawIndexed(cb, c.count, c.instances, c.first, c.vertex, c.instance);
                    stats.indexedDraws++;
                }
            }
        } else if (b.vertexCount) {
            if (ctx.packed) {
                // Here firstVertex is a position in the index stream, the form
                // BuildTransientDrawStream gives it. The slot goes in as first instance, so the
                // vertex stage can read it from the instance index.
                vk.CmdDrawIndexed(cb, b.vertexCount, 1, b.firstVertex, 0, slot);
                stats.indexedDraws++;
            } else {
                vk.CmdDraw(cb, b.vertexCount, 1, b.firstVertex, slot);
                stats.draws++;
            }
        }
        i++;
    }
    return stats;
}
