// libFuzzer target: the car preview's own model reader on arbitrary bytes,
// then the faces of the model it read, placed as the preview places a part
// (stretched and turned). A malformed file leaves its model empty; nothing
// may crash or read outside the input, and every face refers to a vertex.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frontend/preview/preview_mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MODEL models[CAR_MODEL_SLOTS] = {};
    PreviewModelData model;
    const bool read = ReadPreviewModelBytes(model, data, size, models[17]);
    if (!read && (models[17].polyCount != 0 || models[17].polys)) std::abort();
    std::vector<PreviewFace> faces;
    MATRIX3 m = gIdentityMatrix;
    SetMatrixRow(m, 1, {0.0f, -8.0f, 0.0f});
    AppendPreviewModelFaces(faces, models, 17, {1.0f, 2.0f, 3.0f}, m);
    for (const PreviewFace& face : faces)
        if (!face.effectPage) std::abort();
    return 0;
}
