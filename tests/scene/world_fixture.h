// Worlds for the world-pass tests: world files made in memory and loaded with
// the game's own reader, and a camera set up the way the view transform does.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "level/level_info.h"
#include "level/world_file.h"
#include "level/world_file_format.h"
#include "platform/maths.h"
#include "platform/binary_io.h"
#include "scene/view_state.h"

namespace kstest {

// A square facing the eye at the origin (which looks along +z) in the plane
// z = depth, corners x0..x0 + size and y0..y0 + size.
inline void AddFacingSquare(WORLD_MESH_DATA& mesh, float x0, float y0, float depth, float size, uint32_t colour,
                            uint16_t flags = 0, int16_t texture = -1)
{
    WORLD_POLY_RECORD p{};
    p.flags = uint16_t(flags | WORLD_POLY_QUAD);
    p.texture = texture;
    const float xy[4][2] = {{0, 0}, {size, 0}, {size, size}, {0, size}};
    for (int k = 0; k < 4; ++k) {
        p.vertex[k] = uint16_t(mesh.vertices.size());
        mesh.vertices.push_back({{x0 + xy[k][0], y0 + xy[k][1], depth}, {0.0f, 0.0f, -1.0f}});
        p.colour[k] = colour;
        p.uv[k][0] = xy[k][0] / size;
        p.uv[k][1] = xy[k][1] / size;
    }
    mesh.polys.push_back(p);
}

// `meshes` meshes of `squares` squares each, side by side in front of the eye.
inline WORLD_FILE_DATA MakeSquaresWorld(int meshes, int squares, float depth = 400.0f)
{
    WORLD_FILE_DATA world;
    for (int m = 0; m < meshes; ++m) {
        WORLD_MESH_DATA mesh;
        for (int s = 0; s < squares; ++s)
            AddFacingSquare(mesh, -200.0f + 10.0f * float(m % 40), -100.0f + 10.0f * float(s) + 5.0f * float(m / 40),
                            depth, 8.0f, 0xFF406080u);
        ComputeWorldMeshHeader(mesh);
        world.meshes.push_back(std::move(mesh));
    }
    return world;
}

// Loads at 100 % colour (the loader scales each byte c to c + 1).
inline void LoadWorldData(const WORLD_FILE_DATA& data)
{
    gLevelInfo.WORLDRGBPER = 100;
    ks::ByteWriter w;
    WriteWorldFile(w, data);
    LoadWorldFromBytes(w.bytes.data(), w.bytes.size(), "test.w");
}

// The view of a camera at `eye` looking at `target` on the whole canvas with
// focal length 512, as the view transform sets it (no shake).
inline void SetTestView(VECTOR3 eye, VECTOR3 target, float farPlane)
{
    MATRIX3 m;
    BuildLookMatrix(&eye, &target, &m);
    for (int i = 0; i < 3; ++i) {
        gViewMatrix.m[i][0] = 512.0f * m.m[0][i];
        gViewMatrix.m[i][1] = 512.0f * m.m[1][i];
        gViewMatrix.m[i][2] = m.m[2][i];
    }
    const VECTOR3 t = MatrixRow(gViewMatrix, 0) * -eye.x + MatrixRow(gViewMatrix, 1) * -eye.y +
                      MatrixRow(gViewMatrix, 2) * -eye.z;
    gViewTranslation = t;
    gViewEye = eye;
    gViewCameraMatrix = m;
    gScreenCentre = {320.0f, 240.0f};
    gNearPlane = 4.0f;
    gFarPlane = farPlane;
    gDepthRange = MakeDepthRange(4.0f, farPlane);
    SetViewSidePlanes(eye, m, 320.0f, 240.0f, 512.0f);
}

// The default view of the scene tests: eye at the origin looking along +z.
inline void SetDefaultView()
{
    gViewEye = {0.0f, 0.0f, 0.0f};
    gViewCameraMatrix = gIdentityMatrix;
    gViewMatrix = {{{512.0f, 0.0f, 0.0f}, {0.0f, 512.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    gViewTranslation = {0.0f, 0.0f, 0.0f};
    gNearPlane = 4.0f;
    gFarPlane = 10000.0f;
    gDepthRange = MakeDepthRange(4.0f, 10000.0f);
    SetViewSidePlanes(gViewEye, gIdentityMatrix, 320.0f, 240.0f, 512.0f);
}

} // namespace kstest
