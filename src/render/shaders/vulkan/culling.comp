#version 450
// The cull pass: expands draw packets into their members, writes every draw
// slot's Draw record and, for retained draws, its indexed indirect command;
// draws whose box lies outside the camera's view get no instances.
#extension GL_GOOGLE_include_directive : require
#include "interface.glsl"

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

struct Record {
    uvec4 range;   // index count, first index, vertex offset, first index inside the geometry
    vec4 centre;   // w non-zero: world-space geometry that may be culled
    vec4 extent;
};
struct Command {
    uint count;
    uint instances;
    uint first;
    int vertex;
    uint instance;
};

layout(set = 0, binding = 0, std430) readonly buffer Records { Record records[]; };
layout(set = 0, binding = 1, std430) writeonly buffer Draws { Draw draws[]; };
layout(set = 0, binding = 2, std430) writeonly buffer Commands { Command commands[]; };
layout(set = 0, binding = 3, std430) readonly buffer Cameras { Camera cameras[]; };
layout(set = 0, binding = 4, std430) readonly buffer Packets { uvec2 packets[]; };
layout(set = 0, binding = 5, std430) readonly buffer Inputs { Draw inputs[]; };

layout(push_constant) uniform Parameters {
    vec2 size;
    uint count;
};

bool Outside(vec4 plane, Record r) {
    return dot(plane, vec4(r.centre.xyz, 1.0)) + dot(abs(plane.xyz), r.extent.xyz) < 0.0;
}

void Emit(uint slot, Draw draw) {
    draws[slot] = draw;
    uint index = draw.indices.w;
    if (index == 0u) return;
    Record r = records[index];
    uint instances = 1u;
    if (r.centre.w != 0.0 && draw.indices.y == 0u) {
        Camera c = cameras[draw.indices.x];
        vec4 left = c.rowX + c.rowZ * c.projection.x;
        vec4 top = c.rowY + c.rowZ * c.projection.y;
        vec4 right = c.rowZ * size.x - left;
        vec4 bottom = c.rowZ * size.y - top;
        vec4 near = c.rowZ * c.projection.z;
        near.w -= c.projection.w;
        if (Outside(left, r) || Outside(top, r) || Outside(right, r) || Outside(bottom, r) || Outside(near, r))
            instances = 0u;
    }
    commands[slot] = Command(r.range.x, instances, r.range.y, int(r.range.z), slot);
}

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= count) return;
    Draw input_ = inputs[i];
    uint first = floatBitsToUint(input_.alpha.z);
    uint packet = floatBitsToUint(input_.alpha.w);
    if (packet == 0u) {
        Emit(first, input_);
        return;
    }
    uint members = packets[packet].x;
    for (uint n = 0u; n < members; n++) {
        uvec2 member = packets[packet + 1u + n];
        Draw draw = input_;
        draw.indices.w = member.x;
        draw.indices.z = member.y | (input_.indices.z & kCanvasFlag);
        Emit(first + n, draw);
    }
}
