// libFuzzer target: the game's model reader (.m files: objects, cars, the
// editor's exported models) on arbitrary bytes, up to four levels of detail,
// plain and mirrored, with the texture pages added as objects add them. A
// refused file leaves every level empty; a read one has every polygon on its
// own vertices (a triangle's fourth null), its page in range, its counts
// adding up and every vertex within the radius.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "level/models.h"
#include "level/world_file_format.h"
#include "race/session_state.h"

static void Check(bool ok)
{
    if (!ok) __builtin_trap();
}

static void CheckModel(const MODEL& m)
{
    Check(m.polyCount >= 0 && m.vertexCount >= 0);
    Check(m.texturedQuads + m.texturedTris + m.plainQuads + m.plainTris == m.polyCount);
    const MODEL_VERTEX* first = m.vertices;
    const MODEL_VERTEX* end = m.vertices + m.vertexCount;
    for (int i = 0; i < m.polyCount; ++i) {
        const MODEL_POLY& p = m.polys[i];
        Check(p.texture >= -1 && p.texture <= MODEL_MAX_PAGE);
        const int n = (p.flags & WORLD_POLY_QUAD) ? 4 : 3;
        for (int k = 0; k < n; ++k) Check(p.v[k] >= first && p.v[k] < end);
        if (n == 3) Check(p.v[3] == nullptr);
    }
    if (!std::isfinite(m.radius)) return;
    for (int i = 0; i < m.vertexCount; ++i) {
        const float* q = m.vertices[i].pos;
        const double d = std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2]);
        Check(!std::isfinite(d) || d <= double(m.radius) * 1.0001 + 1e-3);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr int kLods = 4;
    for (const int mirror : {0, 1}) {
        gSession.mirror = mirror;
        MODEL models[kLods];
        int read = 0;
        try {
            read = LoadModelFromBytes(data, size, "models/fuzz.m", models, 40, kLods, MODEL_ADD_PAGE, 70);
        } catch (const std::exception&) {
            for (const MODEL& m : models) Check(m.block == nullptr && m.polyCount == 0 && m.vertexCount == 0);
            continue;
        }
        Check(read >= 0 && read <= kLods);
        for (int i = 0; i < read; ++i) CheckModel(models[i]);
        for (int i = read; i < kLods; ++i) Check(models[i].block == nullptr && models[i].polyCount == 0);
        FreeModels(models, kLods);
    }
    gSession.mirror = 0;
    return 0;
}
