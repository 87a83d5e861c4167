// The car preview's mesh: one car's definition turned into a flat list of
// triangles in the car's own coordinates (body, wheels, springs, pins, axles,
// spinner and aerial placed as the car parameters place them), which the
// preview dialog projects and shades itself.
//
// BuildPreviewMesh runs on a worker task: it reads nothing shared. It gets a
// copy of the car's CAR_INFO and the 19 model paths already resolved to files
// (an empty path is no model) and reads the files with its own reader, with
// no model cache and no texture pages. Whatever it throws reaches the caller
// through the task's future.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "level/models.h"
#include "platform/maths.h"
#include "vehicle/car_info.h"

constexpr int32_t PREVIEW_EFFECT_SLOT_FIRST = 17;   // model slots 17 and 18 (the aerial's)
constexpr int32_t PREVIEW_EFFECT_SLOT_LAST = 18;    // draw with the shared effect page
constexpr const char* PREVIEW_ERROR_MODEL = "models/error.mdl";

struct PreviewVertex {
    float position[3];     // car space
    float normal[3];       // car space, as turned (not renormalised)
    uint8_t colour[4];     // the polygon corner's 32-bit colour, little-endian bytes
    float u, v;
};

struct PreviewFace {
    PreviewVertex vertices[3];
    uint8_t textured;      // the source polygon has a texture (index >= 0)
    uint8_t effectPage;    // from model slot 17 or 18: the shared effect texture instead of the skin
    uint8_t translucent;   // source polygon flag 0x4
    uint8_t additive;      // translucent and source flag 0x100
    uint8_t environment;   // source flag 0x800: drawn again in the environment-map pass
};

struct PreviewMesh {
    std::vector<PreviewFace> faces;   // opaque faces first, then translucent ones, each in assembly order
    VECTOR3 centre{0.0f, 0.0f, 0.0f}; // centre of the bounds of every face vertex
    float radius = 1.0f;              // largest distance of a face vertex from the centre, at least 1
};

// The storage of one model slot while a mesh is built; the slot's MODEL record
// points into it.
struct PreviewModelData {
    std::vector<MODEL_VERTEX> vertices;          // position and normal filled
    std::vector<MODEL_POLY> polys;               // flags, texture, uv, vertex references
    std::vector<std::array<uint32_t, 4>> colours; // corner colours, one entry per polygon
};

constexpr size_t PREVIEW_POLY_BYTES = 60;
constexpr size_t PREVIEW_VERTEX_BYTES = 24;

// One model file's first level of detail into `data`, with the MODEL record
// given its polygon count, polygons and colours (and its vertices). Nothing
// for an empty path. A file that does not open is replaced by
// "models/error.mdl". A failed or negative header, a vertex count of 0, short
// data, a vertex value that is not finite or a vertex reference outside the
// vertices leaves the model empty.
void ReadPreviewModel(PreviewModelData& data, const std::string& path, MODEL& model);
// The same for the file's bytes; false when the model was left empty.
bool ReadPreviewModelBytes(PreviewModelData& data, const uint8_t* bytes, size_t size, MODEL& model);

// The triangles of model slot `slot` (nothing outside 0..18) placed at
// `position` with the rows of `matrix` as its axes: (0, 1, 2) per polygon,
// and (0, 2, 3) as well for a quadrilateral.
void AppendPreviewModelFaces(std::vector<PreviewFace>& faces, const MODEL* models, int32_t slot,
                             const VECTOR3& position, const MATRIX3& matrix);

// A spring or pin of one wheel.
struct PREVIEW_PART {
    int32_t slot;          // model slot, < 0 none
    VECTOR3 mount;         // where it is fixed on the body
    bool spring;           // spring (its up axis runs to the wheel), else pin (its look axis does)
};
struct PREVIEW_PART_CONTEXT {
    const CAR_INFO& info;
    int32_t wheel;
    std::vector<PreviewFace>& faces;
    const MODEL* models;
};
// The part stretched from its mount to the wheel's mount: the part's model,
// `length` units long along its axis, reaches the wheel. Nothing for a
// negative slot or a length of 0, nor when mount and wheel coincide.
void AppendStretchedPart(const PREVIEW_PART& part, const PREVIEW_PART_CONTEXT& context, float length);

PreviewMesh BuildPreviewMesh(CAR_INFO info, std::array<std::string, CAR_MODEL_SLOTS> paths);
