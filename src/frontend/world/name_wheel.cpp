/*
 * Sets up, turns and draws an object made of two models, a fixed stand and a wheel whose picture
 * follows the current character set. The type must be registered before the world's objects are
 * made, and gFrontendLevelName must be set by then, because the init loads the pictures from that
 * folder. The update moves the current name entry's angle and the draw reads it back.
 * gNameWheelUsable records whether pictures and object were found.
 */
#include "frontend/world/name_wheel.h"

#include <cstdio>

#include "frontend/frontend_services.h"
#include "frontend/screens/text_entry.h"
#include "level/models.h"
#include "objects/object_frame.h"
#include "objects/object_types.h"
#include "platform/data_paths.h"
#include "level/content_files.h"
#include "render/renderer.h"
#include "render/texture_loader.h"
#include "scene/scene_services.h"
#include "scene/texture_pages.h"

WORLD_OBJECT* gNameWheelObject = nullptr;
TextureHandle* gNameWheelTextures[3] = {};

namespace {

constexpr VECTOR3 kWheelOffset{0.0f, -490.0f, -80.0f};
constexpr uint32_t kWheelEnvColour = 0x888888u;
constexpr uint32_t kRenderStaticEnv = 0x2u, kRenderLights = 0x8u, kRenderCameraEnv = 0x1u;

bool PictureExists(const std::string& path) { return IsContentFile(ResolveDataPath(path.c_str())); }

// The digit pictures are used as a full set or not at all: with 0 and 2 on disk but 1 absent,
// gNameWheelUsable becomes 0 and the three slots load the picture without a digit.
void LoadWheelPictures() {
    ReleaseNameWheelTextures();
    const std::string& folder = gFrontendLevelName;
    bool all = true;
    for (int32_t set = 0; set < 3; set++) all = all && PictureExists(NameWheelPicturePath(folder, set));
    gNameWheelUsable = all ? 1 : 0;
    for (int32_t set = 0; set < 3; set++) {
        const std::string path = NameWheelPicturePath(folder, all ? set : -1);
        try {
            gNameWheelTextures[set] = LoadTexture(path.c_str(), nullptr);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "Name wheel picture %s: %s\n", path.c_str(), error.what());
            // A picture that fails to load leaves its slot null, and DrawNameWheel then keeps the
            // page's own texture.
            gNameWheelTextures[set] = nullptr;
        }
    }
}

} // namespace

std::string NameWheelPicturePath(const std::string& folder, int32_t digit) {
    std::string path = "levels/" + folder + "/" + folder + "d";
    if (digit >= 0) path += char('0' + digit);
    return path + ".bmp";
}

void ReleaseNameWheelTextures() {
    for (TextureHandle*& texture : gNameWheelTextures) {
        if (texture) ReleaseTextureHandle(texture);
        texture = nullptr;
    }
}

void RegisterNameWheelType() { RegisterObjectType(OBJECT_TYPE_NAME_WHEEL, InitNameWheel, sizeof(NAME_WHEEL_DATA)); }

int InitNameWheel(WORLD_OBJECT* object, const OBJECT_INIT_RECORD*) {
    auto* data = static_cast<NAME_WHEEL_DATA*>(object->data);
    if (!data) return 0;
    data->offset = kWheelOffset;
    data->standModel = AcquireObjectModel(NAME_WHEEL_STAND_MODEL, false, 0);
    data->wheelModel = AcquireObjectModel(NAME_WHEEL_MODEL, false, 0);
    object->model = data->standModel;
    for (NAME_ENTRY& entry : gNameEntries) entry.angle = entry.targetAngle = 0.0f;
    LoadWheelPictures();
    object->onFrame = UpdateNameWheel;
    object->onDraw = DrawNameWheel;
    // The textures outlive the object; the next init or a call of ReleaseNameWheelTextures
    // releases them.
    object->onFree = nullptr;
    return 1;
}

void UpdateNameWheel(WORLD_OBJECT*) {
    if (gCurrentNameEntry) UpdateNameWheelAngle(*gCurrentNameEntry);
}

void DrawNameWheel(WORLD_OBJECT* object) {
    const auto* data = static_cast<const NAME_WHEEL_DATA*>(object->data);
    if (!data) return;
    TEXTURE_PAGE& page = gTexturePages[NAME_WHEEL_TEXTURE_PAGE];
    // The page is lent to the wheel for this draw and put back at the end, so other models on it
    // keep their picture.
    const TEXTURE_PAGE saved = page;
    if (TextureHandle* picture = gNameWheelTextures[gNameCharSet]) page.texture = picture;

    const uint32_t flags = object->renderFlags;
    if (data->standModel >= 0)
        DrawModelCulled(&object->body.matrix, &object->body.pos, &gObjectModels[data->standModel].model,
                        object->envColour, object->envOffsetU, object->envOffsetV, object->envScale, flags, false);
    if (data->wheelModel >= 0) {
        const float angle = gCurrentNameEntry ? gCurrentNameEntry->angle : 0.0f;
        MATRIX3 turn{}, matrix{};
        RotationMatrixZ(&turn, angle);
        // The turn about the wheel's own Z axis is combined with the object's orientation. The
        // offset goes through that orientation too, so the wheel stays on the stand of a rotated
        // object.
        MultiplyMatrix(&turn, &object->body.matrix, &matrix);
        const VECTOR3 position = TransformPoint(object->body.matrix, object->body.pos, data->offset);
        DrawModelCulled(&matrix, &position, &gObjectModels[data->wheelModel].model, kWheelEnvColour, 0.0f, 0.0f,
                        object->envScale, (flags & ~kRenderCameraEnv) | kRenderStaticEnv | kRenderLights, false);
    }
    page = saved;
}

void FindNameWheelObject() {
    gNameWheelObject = nullptr;
    for (WORLD_OBJECT* object = gObjectList; object; object = object->next)
        if (object->type == OBJECT_TYPE_NAME_WHEEL) {
            gNameWheelObject = object;
            return;
        }
    // Without a wheel object the pictures are of no use, so this overrides what the init set.
    gNameWheelUsable = 0;
}
