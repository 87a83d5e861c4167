/*
 * Places a shell of cloud quads for the cloud object to draw, and loads the sky for the level.
 * Seeding puts one fixed cloud in the object's look direction, then fills the other records by
 * trial: a random quad is written into the next record and kept only if it clears those before it.
 */
#include "objects/sky_objects.h"

#include <cmath>
#include <cstring>

#include "objects/object_frame.h"
#include "platform/random.h"
#include "scene/sky.h"

namespace {

constexpr int kCloudAttempts = 4096;
constexpr float kCloudSphere = 1024.0f;
constexpr float kFeatureHalfSize = 192.0f;
constexpr float kFeatureElevation = -0.03f;   // revolutions: just above the horizon (+y is down)

float CloudRandom() { return ks::gPresentationRandom.Unit(); }

// A quad of half width w (negative: mirrored) and half height l at elevation
// a and azimuth b (radians) on the cloud sphere.
void PlaceCloud(CLOUD* cloud, int32_t flags, float w, float l, float a, float b)
{
    cloud->flags = flags;
    // The width may be negative for a mirrored picture, so its size is taken without the sign.
    cloud->radius = std::fmax(std::fabs(w), l);
    const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    const VECTOR3 right = {cb, 0.0f, -sb};
    const VECTOR3 up = {-sa * sb, ca, -sa * cb};
    const VECTOR3 forward = {sb * ca, sa, cb * ca};
    cloud->centre = forward * kCloudSphere;
    static const float kCorner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int k = 0; k < 4; ++k)
        cloud->corners[k] = cloud->centre + right * (kCorner[k][0] * w) + up * (kCorner[k][1] * l);
}

bool OverlapsEarlierCloud(const CLOUD* clouds, int i)
{
    // Treats clouds as circles of their larger half extent; the corners of a quad reach a little
    // beyond that.
    for (int j = 0; j < i; ++j)
        if (clouds[i].radius + clouds[j].radius > VectorLength(clouds[i].centre - clouds[j].centre)) return true;
    return false;
}

void DrawCloudObject(WORLD_OBJECT* object) { DrawClouds(object); }

} // namespace

void SeedClouds(CLOUD* clouds, const VECTOR3& look)
{
    std::memset(clouds, 0, size_t(CLOUD_DATA_SIZE));
    int i = 0;
    for (int attempts = kCloudAttempts; i < CLOUD_COUNT;) {
        if (--attempts <= 0) {
            // The record at i still holds the last rejected cloud, whose radius is not 0, so it
            // must be cleared with the rest.
            std::memset(&clouds[i], 0, sizeof(CLOUD) * size_t(CLOUD_COUNT - i));
            break;
        }
        if (i == 0) {
            // The feature cloud stands low in the direction the object faces.
            const float b = -(std::atan2(look.z, look.x) / kTwoPi + 0.75f) * kTwoPi;
            // For look (1, 0, 0) atan2 gives 0, b is -0.75 of a turn and its sine is 1, which puts
            // the cloud at +x.
            PlaceCloud(&clouds[0], 3, kFeatureHalfSize, kFeatureHalfSize, kFeatureElevation * kTwoPi, b);
            i = 1;
            continue;
        }
        const int32_t flags = ks::gPresentationRandom.Next() % 2;
        const float e = CloudRandom() * 0.25f - 0.25f;
        float w = CloudRandom() * 80.0f + 112.0f;
        if (ks::gPresentationRandom.Next() % 2) w = -w;   // a mirrored picture
        // Flattens clouds toward the horizon: the factor is 1 overhead (e = -0.25) and 0.5 at e =
        // 0.
        const float l = (CloudRandom() * 80.0f + 64.0f) * (0.5f - 2.0f * e);
        const float b = -CloudRandom() * kTwoPi;
        PlaceCloud(&clouds[i], flags, w, l, kTwoPi * e, b);
        if (!OverlapsEarlierCloud(clouds, i)) ++i;
    }
}

int InitCloudObject(WORLD_OBJECT* object, const OBJECT_INIT_RECORD*)
{
    object->onDraw = DrawCloudObject;
    SetObjectNoCollision(object);
    SeedClouds(static_cast<CLOUD*>(object->data), MatrixRow(object->body.matrix, 2));
    InitClouds();
    return 1;
}

int InitSkyObject(WORLD_OBJECT*, const OBJECT_INIT_RECORD* record)
{
    gSkyEnabled = LoadSkybox(ObjectRecordParam(record, 0));
    return 0;
}
