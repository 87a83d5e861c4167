// The car box object (type 46): one box per car in the frontend level, with a
// pose of its own for each local player.
#include <algorithm>
#include <cmath>

#include "audio/sound_events.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/preview/car_stands.h"
#include "frontend/screens/select_car_screen.h"
#include "frontend/world/frontend_camera.h"
#include "level/models.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/cameras.h"
#include "race/race_services.h"
#include "scene/scene_services.h"
#include "scene/texture_pages.h"
#include "vehicle/car_boxes.h"
#include "vehicle/car_info.h"

namespace {

// Each box runs a small state machine per player slot: home, presented, travelling to the
// platform, delivered. The update hook forces or advances the state from the menu page and that
// player's chosen car, then eases the slot's pose toward the state's goal. The draw hook copies
// the slot of gMenuPlayer into the object and draws either the locked model or the box with its
// picture. Both rely on InitCarBoxObject having recorded the home poses, the models and the
// picture face. gCarStands supplies the goal poses and dialogFlag, and takes back shownBox,
// through which SendShownBoxesHome finds the boxes.
constexpr uint16_t kPictureFaceFlag = 0x800;
constexpr float kHomeSnapSeconds = 1.5f;
constexpr float kHomeSnapDistance = 1.0f;
constexpr float kDeliverySeconds = 1.0f;
// This and the next delay both count from the delivery: the box rests for 0.3 s, then drifts home,
// and from 1.3 s on it is presented again once the dialog page has been left.
constexpr float kRepresentSeconds = 1.3f;
constexpr float kReturnDelaySeconds = 0.3f;
constexpr float kSeparation = 250.0f;
constexpr float kMinAerial = 0.2f;
constexpr int32_t kStockPicturePage = 85;       // cars/misc/carbox1.bmp .. carbox3.bmp on 85..87
constexpr int32_t kGenericPicturePage = 6;      // the frontend level's frontendg.bmp
constexpr int32_t kCar27PicturePage = 4;        // frontende.bmp
constexpr float kTexel = 1.0f / 256.0f;
constexpr float kPictureSize = 84.0f / 256.0f;

CAR_BOX_DATA* BoxOf(WORLD_OBJECT* object) { return static_cast<CAR_BOX_DATA*>(object->data); }

// Moves a position toward a goal by k on x and z and by kY on y.
void Approach(VECTOR3& position, const VECTOR3& goal, float k, float kY) {
    // The factors are used as given, without a cap. Callers scale them by dt * 50, so 0.2 means a
    // fifth of the remaining way per frame at 50 frames a second.
    position.x += (goal.x - position.x) * k;
    position.y += (goal.y - position.y) * kY;
    position.z += (goal.z - position.z) * k;
}

// Each component toward the goal by the fraction min(1, rate).
void Approach(QUAT& rotation, const QUAT& goal, float rate) {
    // The cap makes a long frame land on the goal instead of passing it.
    const float f = std::min(1.0f, rate);
    rotation.x += (goal.x - rotation.x) * f;
    rotation.y += (goal.y - rotation.y) * f;
    rotation.z += (goal.z - rotation.z) * f;
    rotation.w += (goal.w - rotation.w) * f;
}

float Dot(const QUAT& a, const QUAT& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

bool IsCarPage(const MENU_PAGE* page) { return page == &gCarListPage || page == &gCarDialogPage; }

// A presented box turns toward this rotation; without a camera it turns toward the identity.
QUAT CameraRotation() {
    if (gFrontendCamera && gFrontendCamera->camera) return gFrontendCamera->camera->quat;
    return QUAT{0.0f, 0.0f, 0.0f, 1.0f};
}

// Two presented boxes closer than 250 units push each other apart; boxes of
// neighbouring car ids stay level with each other.
void PushApart(WORLD_OBJECT* self, CAR_BOX_DATA& box, int32_t p) {
    // Only boxes at home are skipped, so travelling, delivered and returning ones are pushed too.
    // Each side takes half of the missing distance: at 150 units apart on the level, u is 100 *
    // 0.5 / 150 = 1/3, each box moves 50, and they end 250 apart.
    for (WORLD_OBJECT* other = gObjectList; other; other = other->next) {
        if (other == self || other->type != OBJECT_TYPE_CAR_BOX || !other->data) continue;
        CAR_BOX_DATA& o = *BoxOf(other);
        if (o.atHome[p]) continue;
        const VECTOR3 d = box.position[p] - o.position[p];
        const float d2 = DotProduct(d, d);
        // The lower bound keeps coinciding boxes, which have no direction to part in, out of the
        // division by length.
        if (d2 <= 1e-5f || d2 >= kSeparation * kSeparation) continue;
        const float length = std::sqrt(d2);
        const float u = (kSeparation - length) * 0.5f / length;
        box.position[p].x += u * d.x;
        box.position[p].z += u * d.z;
        o.position[p].x -= u * d.x;
        o.position[p].z -= u * d.z;
        if (std::abs(box.car - o.car) >= 2) {
            box.position[p].y += u * d.y / 5.0f;
            o.position[p].y -= u * d.y / 5.0f;
        }
    }
}

void UpdateForPlayer(WORLD_OBJECT* object, CAR_BOX_DATA& box, int32_t p) {
    const float dt = gFrameDt;
    const MENU_PAGE* page = gMenu.currentPage;
    const bool serves = CarBoxServesPlayer(box, p);
    CAR_STAND& stand = gCarStands[p];
    // This overrides every state, so changing the car during the flight sends the box home before
    // it delivers anything. The timer restarts on each such frame, which leaves the way home to
    // end by the distance test.
    if (!IsCarPage(page) || !serves) {
        box.state[p] = CAR_BOX_HOME;
        box.timer[p] = 0.0f;
    }
    box.timer[p] += dt;
    switch (box.state[p]) {
    case CAR_BOX_HOME: {
        if (!box.atHome[p]) {
            const VECTOR3 d = box.homePosition[p] - box.position[p];
            const bool near = std::fabs(d.x) < kHomeSnapDistance && std::fabs(d.y) < kHomeSnapDistance &&
                              std::fabs(d.z) < kHomeSnapDistance;
            if (near || box.timer[p] > kHomeSnapSeconds) {
                box.position[p] = box.homePosition[p];
                box.rotation[p] = box.homeRotation[p];
                box.atHome[p] = 1;
            } else {
                Approach(box.position[p], box.homePosition[p], dt * 50.0f * 0.2f, dt * 50.0f * 0.3f);
                Approach(box.rotation[p], box.homeRotation[p], dt * 4.5f);
            }
        }
        // A box still on its way home can be presented again from where it is. Clearing atHome
        // lets PushApart see it, and the state change keeps the sound to one per presentation.
        if (!stand.dialogFlag && serves && page == &gCarListPage) {
            box.state[p] = CAR_BOX_PRESENTED;
            box.timer[p] = 0.0f;
            box.atHome[p] = 0;
            PlaySoundEvent(CAR_BOX_SOUND, 0, nullptr, 22050, 127);
        }
        break;
    }
    case CAR_BOX_PRESENTED:
        stand.shownBox = &box;
        // Height closes at half the rate of x and z, so the box moves across faster than it rises
        // or sinks.
        Approach(box.position[p], stand.presentPosition, dt * 50.0f * 0.2f, dt * 50.0f * 0.1f);
        Approach(box.rotation[p], CameraRotation(), dt * 3.0f);
        PushApart(object, box, p);
        if (stand.dialogFlag) {
            box.state[p] = CAR_BOX_TRAVELLING;
            box.timer[p] = 0.0f;
            // A quaternion and its negative are the same rotation, but blending components between
            // opposite signs takes the long way round. Flipping the sign here, before the flight
            // begins, makes the turn the short one.
            if (Dot(box.rotation[p], stand.platformRotation) < 0.0f)
                box.rotation[p] = QUAT{-box.rotation[p].x, -box.rotation[p].y, -box.rotation[p].z, -box.rotation[p].w};
        }
        break;
    case CAR_BOX_TRAVELLING:
        Approach(box.position[p], stand.platformPosition, dt * 50.0f * 0.2f, dt * 50.0f * 0.1f);
        Approach(box.rotation[p], stand.platformRotation, dt * 3.0f);
        // The preview car already on the stand shrinks while the box flies: from 1.0 it reaches
        // the floor of 0.2 after 0.4 s.
        if (stand.previewCar)
            stand.previewCar->car.aerialGrowth = std::max(kMinAerial, stand.previewCar->car.aerialGrowth - 2.0f * dt);
        // Time decides the delivery, not arrival, so the car is created relative to wherever the
        // box is by then. Leaving the state at once keeps it to one car per flight.
        if (box.timer[p] > kDeliverySeconds) {
            CreatePreviewCar(p, box.position[p] + VECTOR3{20.0f, -10.0f, 0.0f});
            box.state[p] = CAR_BOX_DELIVERED;
            box.timer[p] = 0.0f;
        }
        break;
    case CAR_BOX_DELIVERED:
        // While the dialog page stays open this test fails and the box keeps drifting home below.
        // atHome stays 0 meanwhile, so other boxes still make room for it.
        if (box.timer[p] > kRepresentSeconds && page != &gCarDialogPage) {
            box.state[p] = CAR_BOX_PRESENTED;
            box.timer[p] = 0.0f;
        } else if (box.timer[p] > kReturnDelaySeconds) {
            Approach(box.position[p], box.homePosition[p], dt * 50.0f * 0.1f, dt * 50.0f * 0.2f);
            Approach(box.rotation[p], box.homeRotation[p], dt * 3.0f);
        }
        break;
    default: break;
    }
    QuaternionToMatrix(&box.rotation[p], &box.matrix[p]);
}

MODEL* ObjectModel(int32_t slot) {
    return slot >= 0 && slot < OBJECT_MODEL_SLOTS ? &gObjectModels[slot].model : nullptr;
}

// The stock picture of a box by its own car id when no custom picture binds.
void PointAtStockPicture(int32_t car, MODEL_POLY& face) {
    // These coordinates serve the generic box. An id that matches no case below gets them too, but
    // keeps the face's present texture page.
    float u = 0.0f, v = 171.0f * kTexel;
    if (car >= 0 && car <= 26) {
        // Nine pictures fill a page, three to a row, in cells of 85 texels. Car 14 gives page 85 +
        // 1 = 86, column 2 and row 1, so its picture starts at texel 171, 86.
        face.texture = int16_t(kStockPicturePage + car / 9);
        u = float((car % 3) * 85 + 1) * kTexel;
        v = float(((car % 9) / 3) * 85 + 1) * kTexel;
    } else if (car == CAR_BOX_GENERIC) {
        face.texture = kGenericPicturePage;
    } else if (car == 27) {
        face.texture = kCar27PicturePage;
        u = 171.0f * kTexel;
        v = 73.0f * kTexel;
    }
    const float s = kPictureSize;
    const float corners[4][2] = {{u + s, v}, {u + s, v + s}, {u, v + s}, {u, v}};
    for (int i = 0; i < 4; ++i) {
        face.uv[i][0] = corners[i][0];
        face.uv[i][1] = corners[i][1];
    }
}

} // namespace

CAR_STAND gCarStands[MENU_PLAYER_COUNT];
VECTOR3 gStandPositions[MENU_PLAYER_COUNT];
PLATFORM_ATTACHMENT gPlatformAttachments[MENU_PLAYER_COUNT];

// Player 0 and any index out of range share gSelectedCar. The result is a reference, so assigning
// to it changes the selection itself.
int32_t& ProfileCarOf(int32_t player) {
    return player <= 0 || player >= MENU_PLAYER_COUNT ? gSelectedCar : gLocalPlayers[player].car;
}

// The generic id is answered before the range test, so that box never shows as locked. The range
// test in turn keeps invalid ids from the unlock lookup.
int32_t CarBoxModelShown(const CAR_BOX_DATA& box) {
    const int32_t car = box.car;
    if (car == CAR_BOX_GENERIC) return box.boxModel;
    return car < 0 || car >= gCarCount || !IsCarUnlockedForSelection(car) ? box.lockedBoxModel : box.boxModel;
}

bool CarBoxServesPlayer(const CAR_BOX_DATA& box, int32_t player) {
    const int32_t car = ProfileCarOf(player);
    return box.car == car || (box.car == CAR_BOX_GENERIC && IsCarIdUnused(car));
}

// Sending a box home leaves atHome alone: a box that is away eases back, and one already there
// stays put.
void SetCarBoxState(CAR_BOX_DATA* box, int32_t player, int32_t state) {
    if (!box || player < 0 || player >= MENU_PLAYER_COUNT) return;
    box->state[player] = state;
    box->timer[player] = 0.0f;
    if (state != CAR_BOX_HOME) box->atHome[player] = 0;
}

// A box that still serves its player on the list page, with dialogFlag clear, is presented again
// by its next update.
void SendShownBoxesHome() {
    for (int32_t p = 0; p < MENU_PLAYER_COUNT; ++p) SetCarBoxState(gCarStands[p].shownBox, p, CAR_BOX_HOME);
}

// object->data must already point to the box's CAR_BOX_DATA, since it is written without a test.
int InitCarBoxObject(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record) {
    CAR_BOX_DATA& box = *BoxOf(object);
    box.boxModel = AcquireObjectModel(CAR_BOX_STOCK_MODEL, true, 0);
    box.lockedBoxModel = AcquireObjectModel(CAR_BOX_LOCKED_STOCK_MODEL, true, 0);
    object->model = box.boxModel;
    object->renderFlags &= ~0x3u;
    object->envColour = 0xFFFFFF;
    box.pictureFace = nullptr;
    if (MODEL* model = ObjectModel(box.boxModel); model && model->polys && model->polyCount > 0) {
        // The first flagged face carries the picture; a model without one uses its last face.
        for (int32_t i = 0; i < model->polyCount && !box.pictureFace; ++i)
            if (model->polys[i].flags & kPictureFaceFlag) box.pictureFace = &model->polys[i];
        if (!box.pictureFace) box.pictureFace = &model->polys[model->polyCount - 1];
    }
    object->onFrame = UpdateCarBoxObject;
    object->onDraw = DrawCarBoxObject;
    object->passFlags |= OBJECT_PASS_DRAW;
    object->collisionClass = OBJECT_COLLIDE_NONE;
    object->body.bodyCollide = 0;
    object->body.worldCollide = 0;
    box.car = ResolveSpecialCarId(ObjectRecordParam(record, 0));
    QUAT rotation;
    MatrixToQuaternion(&object->body.matrix, &rotation);
    for (int32_t p = 0; p < MENU_PLAYER_COUNT; ++p) {
        box.timer[p] = 0.0f;
        box.state[p] = CAR_BOX_HOME;
        box.atHome[p] = 1;
        // Home is taken from the body here and kept apart, because drawing later overwrites the
        // body's pose with that of the player being drawn.
        box.homePosition[p] = box.position[p] = object->body.pos;
        box.homeRotation[p] = box.rotation[p] = rotation;
        box.matrix[p] = object->body.matrix;
    }
    return 1;
}

void UpdateCarBoxObject(WORLD_OBJECT* object) {
    CAR_BOX_DATA* box = BoxOf(object);
    if (!box) return;
    for (int32_t p = 0; p < MENU_PLAYER_COUNT; ++p) UpdateForPlayer(object, *box, p);
}

void DrawCarBoxObject(WORLD_OBJECT* object) {
    CAR_BOX_DATA* box = BoxOf(object);
    if (!box) return;
    const int32_t p = std::clamp(gMenuPlayer, 0, MENU_PLAYER_COUNT - 1);
    object->body.pos = box->position[p];
    object->body.matrix = box->matrix[p];
    const int32_t car = box->car;
    auto draw = [&](int32_t slot) {
        if (MODEL* model = ObjectModel(slot); model && model->polys)
            DrawModelCulled(&box->matrix[p], &box->position[p], model, object->envColour, object->envOffsetU,
                            object->envOffsetV, object->envScale, object->renderFlags, false);
    };
    const int32_t shownModel = CarBoxModelShown(*box);
    if (shownModel != box->boxModel) {
        draw(shownModel);
        return;
    }
    // The page entry is put back after the draw, so a change made to it for this box's picture
    // does not reach later draws.
    const TEXTURE_PAGE saved = gTexturePages[kGenericPicturePage];
    if (box->pictureFace) {
        CAR_BOX_FACE face{};
        // The generic box looks up the picture of the player's chosen car, while the fallback
        // below goes by the box's own id and so picks the generic page.
        const int32_t shown = car == CAR_BOX_GENERIC ? ProfileCarOf(p) : car;
        if (GetCarBoxTexture(shown, &face)) {
            // The face belongs to the model slot, not to the box, so page and coordinates are
            // written anew before each draw. Otherwise boxes using the same slot would show each
            // other's picture.
            box->pictureFace->texture = int16_t(face.texturePage);
            for (int i = 0; i < 4; ++i) {
                box->pictureFace->uv[i][0] = face.uv[i][0];
                box->pictureFace->uv[i][1] = face.uv[i][1];
            }
        } else {
            PointAtStockPicture(car, *box->pictureFace);
        }
    }
    draw(box->boxModel);
    gTexturePages[kGenericPicturePage] = saved;
}
