// The editor's own three-dimensional view: an orbit camera about the focus
// point, a projection onto the 640 x 480 canvas, clipping at a near plane and
// back-to-front sorting of translucent faces, drawn through the 2-D primitive
// drawer. Also the turning previews of the carousels, the faces of a placed
// object (with their cache and textures) and the face list of the edited
// track.
#pragma once
#include <cstdint>
#include <vector>

#include "editor/editor_track.h"
#include "platform/vector3.h"

struct DrawVertex;

namespace ks_editor {

constexpr float kEditorNearDepth = 110.0f;
constexpr uint32_t kEditorGhostColour = 0x9090FFFFu;
constexpr size_t kEditorThemePages = 8;
constexpr size_t kEditorTextureLimit = 128;

// A point in view space: z is the depth in front of the eye.
struct ViewVertex {
    float x = 0, y = 0, z = 0;
    float u = 0, v = 0;
    uint32_t colour = 0;
};

// A world point in the editor camera's view space (gEditorYaw, gEditorPitch,
// gEditorDistance about gEditorFocusX / gEditorFocusZ).
ViewVertex ProjectEditorPoint(uint32_t colour, float x, float y, float z, float u, float v);
// Position and UV interpolated; each colour channel a (1 - t) + b t, truncated.
ViewVertex LerpProjectedVertex(const ViewVertex& a, const ViewVertex& b, float t);
// A view vertex at depth >= kEditorNearDepth on the canvas: z = 1 - 100 / depth,
// w = 1 / depth, fog word 0xFF000000.
DrawVertex ToScreenVertex(const ViewVertex& p);
// The polygon cut at the near plane: the vertices at depth >= 110 in order,
// with the crossing points inserted; fewer than 3 means nothing is left.
std::vector<ViewVertex> ClipAtNearPlane(const std::vector<ViewVertex>& polygon);

// A line between world points with the current draw state; nothing when both
// ends lie in front of the near plane's far side (behind it).
void DrawEditorLine(uint32_t colour, VECTOR3 from, VECTOR3 to);
// Opaque faces in list order, then translucent ones (all faces of a ghost)
// farthest first. Back faces are skipped when asked, unless double-sided.
void DrawEditorFaces(const std::vector<Face>& faces, bool ghost, bool cullBackFaces);
// A model turning in a canvas box, fitted to `boundsFaces` (or to `faces`
// when that is empty), in its own viewport; camera, projection, draw state
// and viewport are put back afterwards.
void DrawFacePreview(float x, float y, float width, float height, const std::vector<Face>& boundsFaces,
                     std::vector<Face> faces);

// The model key of a placed object's faces in gEditorFaceCache.
std::string DecorationModelKey(const Decoration& d);
// The faces of a placed object in world space. Live game objects are posed
// (at gEditorClock when animated); other models come from the face cache,
// which loads the textures they need into gEditorTextures.
std::vector<Face> GetDecorationFaces(const Decoration& d, bool animated);
// gEditorSceneFaces from gEditorTrack: the track's visual faces, then every
// placed object's.
void RebuildSceneFaces();
// Once more than 128 textures are held: every object texture is released,
// the lists are cut back to the 8 theme pages, the face cache is emptied and
// the scene faces are rebuilt (loading the placed objects' textures again).
void ReleaseObjectTextures();

} // namespace ks_editor
