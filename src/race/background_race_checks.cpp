// What the menu-script checks of the race behind the menus read: the race
// runs, its cars' bodies are drawn with their own models, and its cinematic
// cuts use the track's camera nodes and cut instead of gliding.
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "objects/world_object.h"
#include "physics/collision_polys.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/background_race.h"
#include "race/camera_nodes.h"
#include "race/cameras.h"
#include "race/race_checks.h"
#include "race/race_services.h"

namespace {

// Slack on each axis: a camera node up to 2000 units beyond the outermost collision polygon still
// counts as inside the track.
constexpr float kTrackMargin = 2000.0f;
constexpr int kCheckedCuts = 24;

// The world's collision polygons' bounds, widened by the margin on every side.
BOUND_BOX TrackBox()
{
    // The box starts inverted so that the first polygon replaces every bound. With no polygons it
    // stays inverted even after widening (xmin 998000, xmax -998000), and no point is inside it.
    BOUND_BOX box{1000000.0f, -1000000.0f, 1000000.0f, -1000000.0f, 1000000.0f, -1000000.0f};
    for (int32_t i = 0; i < gWorldPolyCount; ++i) {
        const COLL_BOX_RECORD& b = gWorldPolys[i].box;
        box.xmin = std::fmin(box.xmin, b.xmin);
        box.xmax = std::fmax(box.xmax, b.xmax);
        box.ymin = std::fmin(box.ymin, b.ymin);
        box.ymax = std::fmax(box.ymax, b.ymax);
        box.zmin = std::fmin(box.zmin, b.zmin);
        box.zmax = std::fmax(box.zmax, b.zmax);
    }
    return {box.xmin - kTrackMargin, box.xmax + kTrackMargin, box.ymin - kTrackMargin,
            box.ymax + kTrackMargin, box.zmin - kTrackMargin, box.zmax + kTrackMargin};
}

bool Inside(const BOUND_BOX& box, const VECTOR3& p)
{
    return p.x >= box.xmin && p.x <= box.xmax && p.y >= box.ymin && p.y <= box.ymax && p.z >= box.zmin &&
           p.z <= box.zmax;
}

} // namespace

void RequireBackgroundRace() {}

bool IsCarBodyModelLoaded(const PLAYER_SLOT* player)
{
    // A null player or a missing body model gives false, as does a model without polygons.
    const MODEL* body = player ? player->modelSet.bodyModel : nullptr;
    return body && body->polyCount > 0;
}

float TestBackdropCinematicCamera()
{
    const long nodes = gCameraNodeCount;
    if (nodes > 0) {
        const BOUND_BOX box = TrackBox();
        long inside = 0;
        for (int32_t i = 0; i < gCameraNodeCount; ++i) inside += Inside(box, gCameraNodes[i].pos);
        std::printf("BACKDROP camera nodes inside track %ld/%ld\n", inside, nodes);
        std::fflush(stdout);
        // Exactly half is enough: of 5 nodes, 2 inside throw (4 < 5) and 3 pass.
        if (2 * inside < nodes) throw std::runtime_error("Cinematic camera nodes lie outside the track");
    }

    const float frameDt = gFrameDt;
    long nodeCuts = 0;
    float gap = 0.0f;
    for (int i = 0; i < kCheckedCuts; ++i) {
        // An expired timer makes a cut due on each pass, without waiting out the seconds between
        // cuts.
        gBackdropCutTimer = 0.0f;
        UpdateBackgroundRaceCamera();
        // A fixed step keeps the measured gap independent of the real frame time.
        gFrameDt = 1.0f / 60.0f;
        CAMERA* camera = gCurrentCamera;
        StepCamera(camera);
        if (!camera) continue;
        // Only views away from the nodes add to the gap, the largest eye-to-target distance one
        // step after a cut.
        if (camera->mode == CAMERA_MODE_NODE) nodeCuts++;
        else if (camera->target) gap = std::fmax(gap, VectorLength(camera->pos - camera->target->body.pos));
    }
    // Restored before the check below can throw.
    gFrameDt = frameDt;
    std::printf("BACKDROP camera nodes %ld, cinematic cuts %ld/%d\n", nodes, nodeCuts, kCheckedCuts);
    std::fflush(stdout);
    // Fails both ways: nodes that no cut used, or node cuts on a level without nodes.
    if ((nodes > 0) != (nodeCuts > 0)) throw std::runtime_error("Background race does not use the track's cinematic cameras");
    return gap;
}
