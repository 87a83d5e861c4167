#include "race/view_transform.h"

#include "physics/projection.h"
#include "platform/random.h"
#include "race/session_state.h"
#include "render/draw_list.h"
#include "scene/view_state.h"

enum { RECT_LEFT = 0, RECT_BOTTOM = 1, RECT_RIGHT = 3, RECT_TOP = 4 };

void SetProjectionViewport(float x, float y, float w, float h, float focalLength)
{
    gViewScale = {w / 640.0f, h / 480.0f};
    gScreenCentre = {x + w * 0.5f, y + h * 0.5f};
    gFocalLength = focalLength;
    float sx = focalLength * w / 640.0f;
    float sy = focalLength * h / 480.0f;
    if (gAspectScale < 1.0f) sx *= gAspectScale;
    if (gAspectScale > 1.0f) sy /= gAspectScale;
    gFocalScale = {sx, sy};

    const float left = x, right = x + w - 1.0f, top = y, bottom = y + h - 1.0f;
    const float rect[8] = {left, bottom, left, right, top, right, top, bottom};
    for (int i = 0; i < 8; ++i) gViewRect[i] = rect[i];
}

void SetViewTransform(const MATRIX3* orientation, const VECTOR3* eye, float shake)
{
    const MATRIX3& m = *orientation;
    gViewEye = *eye;
    gViewCameraMatrix = m;

    MATRIX3 shaken = m;
    if (shake != 0.0f) {
        float angle[3];
        for (float& a : angle) a = (ks::gPresentationRandom.Unit() * 0.01f - 0.005f) * shake;
        MATRIX3 jitter;
        RotationMatrixXYZ(&jitter, angle[2], angle[1], angle[0]);
        RotateMatrix(&m, &jitter, &shaken);
    }

    // Row i is the image of world axis i: the focal lengths go into columns 0
    // and 1, column 2 stays the unscaled depth.
    const float mirror = gSession.mirror ? -1.0f : 1.0f;
    for (int i = 0; i < 3; ++i) {
        gViewMatrix.m[i][0] = gFocalScale.x * shaken.m[0][i] * mirror;
        gViewMatrix.m[i][1] = gFocalScale.y * shaken.m[1][i];
        gViewMatrix.m[i][2] = shaken.m[2][i];
    }
    const VECTOR3 e = *eye;
    const VECTOR3 r0 = MatrixRow(gViewMatrix, 0), r1 = MatrixRow(gViewMatrix, 1), r2 = MatrixRow(gViewMatrix, 2);
    gViewTranslation = r0 * -e.x + r1 * -e.y + r2 * -e.z;

    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) gCameraAxes.m[i][k] = m.m[k][i];
    gCameraAxesOffset = {-DotProduct(e, MatrixRow(m, 0)), -DotProduct(e, MatrixRow(m, 1)),
                         -DotProduct(e, MatrixRow(m, 2))};

    // The side planes through the corners of the viewport at the focal
    // distance; S / Sx and S / Sy widen them as the window's shape narrows
    // the focal scale.
    const float focal = gFocalLength;
    const float halfWidth = (gViewRect[RECT_RIGHT] - gViewRect[RECT_LEFT] + 1.0f) * 0.5f * focal / gFocalScale.x;
    const float halfHeight = (gViewRect[RECT_BOTTOM] - gViewRect[RECT_TOP] + 1.0f) * 0.5f * focal / gFocalScale.y;
    SetViewSidePlanes(e, m, halfWidth, halfHeight, focal);
}
