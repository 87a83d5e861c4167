/*
 * Turns a level's text description of keyframed bones into tables, creates objects from them and
 * poses those objects each frame. Text is parsed and then validated, and the pose code relies on
 * that validation for its recursion. Each object's instance points into gCustomAnimations, so the
 * tables may be replaced only after the objects are gone. A frame update goes from the clock to
 * the bone's pose, from the change of pose to velocities, then to riders and collision polygons.
 * Freeing an object also removes the references that skid marks, wheels and the camera selection
 * hold to it.
 */
#include "level/custom_animations.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "platform/data_paths.h"
#include "platform/file_access.h"
#include "platform/frame_clock.h"
#include "platform/maths.h"
#include "level/level_info.h"
#include "level/moving_platforms.h"
#include "objects/world_object.h"
#include "physics/collision_grid.h"
#include "physics/physics_services.h"
#include "physics/skid_marks.h"
#include "race/race_services.h"
#include "scene/scene_services.h"

// Map nodes do not move when slots are added, so the parser and the instances can keep pointers to
// entries.
std::map<int32_t, CUSTOM_ANIMATION> gCustomAnimations;
std::map<int32_t, std::string> gCustomModels;
std::string gCustomAnimationFolder;
std::vector<WORLD_OBJECT*> gAnimatedObjects;
// Kept equal to the size of gAnimatedObjects by the loader and the free handler; both must be zero
// before new tables load.
int32_t gAnimatedObjectCount = 0;
// Grows by the sine of half of each step's turn, so it shows that something rotated but is not an
// angle.
double gCustomAnimationMotion = 0.0;
WORLD_OBJECT* gSelectedAnimatedObject = nullptr;

namespace {

constexpr float kDegreesToRadians = kPi / 180.0f;
constexpr int32_t kMeshShape = 2;   // RIGID_BODY::shapeKind of a polygon mesh

// Components missing from the line stay 0: "Translation 5" gives {5, 0, 0}.
VECTOR3 ReadVector(std::istringstream& in)
{
    VECTOR3 v{0, 0, 0};
    in >> v.x >> v.y >> v.z;
    return v;
}

// A model path is relative to the custom folder and must stay inside it.
bool IsPathInsideFolder(std::string path)
{
    // Backslashes become slashes first, so the split below finds ".." parts written either way.
    std::replace(path.begin(), path.end(), '\\', '/');
    // Refuses rooted paths and drive letters, which would ignore the custom folder.
    if (path.empty() || path[0] == '/' || path.find(':') != std::string::npos) return false;
    std::istringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/'))
        if (part == "..") return false;
    return true;
}

// Turns the frame about an axis given in its own axes; an axis shorter than
// 0.00001 turns nothing.
void RotateFrame(MATRIX3& m, VECTOR3 axis, float degrees)
{
    float len = std::sqrt(DotProduct(axis, axis));
    if (len < 0.00001f) return;
    MATRIX3 r;
    AxisAngleMatrix(&r, axis.x / len, axis.y / len, axis.z / len, degrees * kDegreesToRadians);
    // The rows of the matrix are the frame's own axes, so multiplying from the left turns about
    // those axes and not the world's.
    MultiplyMatrix(&r, &m, &m);
}

// Compares exactly so that even the smallest step counts as movement. The memcmp tells 0 from -0,
// which at worst costs one needless update.
bool SamePose(const VECTOR3& p, const MATRIX3& m, const VECTOR3& q, const MATRIX3& n)
{
    return p.x == q.x && p.y == q.y && p.z == q.z && std::memcmp(&m, &n, sizeof m) == 0;
}

// Quaternion product with w stored last; the result applies b first, then a.
QUAT Multiply(const QUAT& a, const QUAT& b)
{
    return {a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y), a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
            a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x), a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z)};
}

// Growing a box whose minimums exceed its maximums simply takes over b, which lets callers start
// from an inverted box.
void UnionBox(BOUND_BOX& box, const BOUND_BOX& b)
{
    box.xmin = std::min(box.xmin, b.xmin); box.xmax = std::max(box.xmax, b.xmax);
    box.ymin = std::min(box.ymin, b.ymin); box.ymax = std::max(box.ymax, b.ymax);
    box.zmin = std::min(box.zmin, b.zmin); box.zmax = std::max(box.zmax, b.zmax);
}

BOUND_BOX PolyBox(const COLL_POLY& p) { return {p.box.xmin, p.box.xmax, p.box.ymin, p.box.ymax, p.box.zmin, p.box.zmax}; }

} // namespace

void ParseCustomAnimations(const std::string& text)
{
    std::istringstream file(text);
    std::string raw;
    CUSTOM_ANIMATION* slot = nullptr;
    int keyframe = -1;
    int bone = -1;
    while (std::getline(file, raw)) {
        // Without a semicolon find gives npos and the whole line is kept.
        std::string line = raw.substr(0, raw.find(';'));
        std::istringstream in(line);
        std::string key;
        if (!(in >> key)) continue;
        if (key == "MODEL") {
            int32_t id = 0;
            // std::quoted reads a path with spaces when it is in quotes, and a bare word
            // otherwise.
            std::string path;
            in >> id >> std::quoted(path);
            if (!IsPathInsideFolder(path))
                throw std::runtime_error("Custom model path leaves the custom folder: " + path);
            // A repeated id replaces the earlier path.
            gCustomModels[id] = path;
        } else if (key == "ANIMATION") {
            // With no current slot, slot keywords are skipped until the next Slot line.
            slot = nullptr;
            keyframe = bone = -1;
        } else if (key == "Slot") {
            // If nothing follows the keyword, n stays -1 and the line is refused.
            int32_t n = -1;
            in >> n;
            if (n < 0 || n >= CUSTOM_SLOT_COUNT) throw std::runtime_error("Invalid custom animation slot");
            // Creates the slot on first mention. Naming it again continues the same animation, and
            // further keyframes are appended to it.
            slot = &gCustomAnimations[n];
            // The bone and keyframe numbers of the previous slot mean nothing here.
            keyframe = bone = -1;
        } else if (!slot) {
            continue;
        } else if (key == "Mode") {
            in >> slot->mode;
        } else if (key == "NeedsTrigger" || key == "TriggerOnce") {
            // Only the exact word "true" sets the flag; other words clear it.
            std::string word;
            in >> word;
            (key == "NeedsTrigger" ? slot->needsTrigger : slot->triggerOnce) = word == "true";
        } else if (key == "KEYFRAME") {
            if (slot->keyframes.size() >= size_t(CUSTOM_KEYFRAME_MAX))
                throw std::runtime_error("Too many keyframes in a custom animation (maximum " +
                                         std::to_string(CUSTOM_KEYFRAME_MAX) + ")");
            slot->keyframes.emplace_back();
            // Kept as an index because the vector may move its keyframes when it grows.
            keyframe = int(slot->keyframes.size()) - 1;
            bone = -1;
        } else if (key == "BONE" || key == "}") {
            // A closing brace ends the bone but not the keyframe. A BoneID after it still belongs
            // to the last KEYFRAME, until a Slot or ANIMATION line. A brace followed by more text
            // on its line ends nothing.
            if (key == "BONE" || (in >> std::ws, in.peek() == EOF)) bone = -1;
        } else if (key == "BoneID") {
            int32_t n = -1;
            in >> n;
            if (n < 0 || n >= CUSTOM_BONE_COUNT) throw std::runtime_error("Invalid animation bone");
            bone = n;
            // Before the first keyframe BoneID declares the bone; inside a keyframe it only
            // selects which key to fill, so a bone named only there stays undefined.
            if (keyframe < 0) slot->bones[n].defined = 1;
        } else if (key == "Time" || key == "Type") {
            if (keyframe < 0) continue;
            CUSTOM_KEYFRAME& k = slot->keyframes[size_t(keyframe)];
            if (key == "Time") in >> k.time;
            else in >> k.easing;
        } else if (bone >= 0) {
            CUSTOM_BONE& b = slot->bones[bone];
            // This pointer, not the keyword's Offset prefix, decides where values go:
            // OffsetTranslation inside a keyframe sets that keyframe's move, and Translation
            // outside sets the fixed offset.
            CUSTOM_BONE_KEY* k = keyframe >= 0 ? &slot->keyframes[size_t(keyframe)].bones[bone] : nullptr;
            if (key == "ModelID") {
                in >> b.modelId;
            } else if (key == "Parent") {
                in >> b.parent;
            } else if (key == "Translation" || key == "OffsetTranslation") {
                (k ? k->translation : b.offsetTranslation) = ReadVector(in);
            } else if (key == "RotationAxis" || key == "OffsetRotationAxis") {
                (k ? k->axis : b.offsetAxis) = ReadVector(in);
            } else if (key == "RotationAmount" || key == "OffsetRotationAmount") {
                in >> (k ? k->degrees : b.offsetDegrees);
            } else if (key == "Visible" && k) {
                // A bone with no Visible line in this keyframe keeps -1 and so the visibility set
                // by earlier keyframes.
                std::string word;
                in >> word;
                k->visible = word == "true" ? 1 : 0;
            }
        }
    }
}

void ValidateCustomAnimations()
{
    for (const auto& [slot, a] : gCustomAnimations) {
        if (a.keyframes.empty()) throw std::runtime_error("Custom animation has no keyframes");
        // A duration of zero is accepted and means the keyframe applies at once.
        for (const CUSTOM_KEYFRAME& k : a.keyframes)
            if (!std::isfinite(k.time) || k.time < 0.0f) throw std::runtime_error("Invalid custom animation duration");
        // Bone 0 is the root, and its parent is never used.
        for (int b = 1; b < CUSTOM_BONE_COUNT; ++b) {
            const CUSTOM_BONE& bone = a.bones[b];
            if (!bone.defined) continue;
            // Requiring a lower-numbered parent rules out cycles and makes the recursion in
            // ComputeCustomBonePose end: bone 3 may hang on bone 2, but not on 3 or 5.
            if (bone.parent < 0 || bone.parent >= b || !a.bones[bone.parent].defined)
                throw std::runtime_error("Invalid animation hierarchy");
        }
    }
}

void LoadCustomAnimations(const char* basePath)
{
    // Clearing the tables now would leave the instances of live objects pointing at destroyed
    // animations.
    if (!gAnimatedObjects.empty() || gAnimatedObjectCount != 0)
        throw std::runtime_error("Custom animations still owned by previous level");
    gCustomAnimations.clear();
    gCustomModels.clear();
    gCustomAnimationMotion = 0.0;
    gSelectedAnimatedObject = nullptr;
    // The base path repeats the folder name, so levels/f/f has the level folder levels/f as its
    // parent.
    const std::filesystem::path folder = std::filesystem::path(NormalizeDataPath(basePath)).parent_path();
    gCustomAnimationFolder = (folder / "custom").generic_string();

    FILE* f = OpenGameFile((folder / "custom_animations.txt").generic_string().c_str(), "rb");
    if (!f) f = OpenGameFile((folder / "custom" / "custom_animations.txt").generic_string().c_str(), "rb");
    if (!f) return;
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    ParseCustomAnimations(text);
    ValidateCustomAnimations();
}

double GetCustomAnimationTime(const CUSTOM_ANIMATION& a, double elapsed)
{
    double total = 0.0;
    for (const CUSTOM_KEYFRAME& k : a.keyframes) total += k.time;
    // An animation of zero length stays at time 0; the fmod calls below would give NaN for it.
    if (!(total > 0.0)) return 0.0;
    const double e = std::max(elapsed, 0.0);
    if (a.mode == CUSTOM_MODE_ONCE) return std::min(e, total);
    if (a.mode == CUSTOM_MODE_PING_PONG) {
        // Runs forward for one length and back for the next. With a total of 3, times 3, 4, 5 and
        // 6 give 3, 2, 1 and 0.
        double r = std::fmod(e, 2.0 * total);
        return r > total ? 2.0 * total - r : r;
    }
    // A loop restarts exactly at its end: with a total of 3, time 3 gives 0.
    return std::fmod(e, total);
}

float EaseCustomKeyframe(int type, float f)
{
    switch (type) {
    case 1: return f * f;
    case 2: return 1.0f - (1.0f - f) * (1.0f - f);
    case 3: return f * f * (3.0f - 2.0f * f);
    // Dips below 0 early and passes 1 late, yet starts at 0 and ends at 1: f = 0.1 gives -0.044
    // and f = 0.9 gives 1.044.
    case 4: return 6.0f * f * f - 4.0f * f * f * f - f;
    default: return f;
    }
}

// Builds the pose by accumulation: the parent's pose at the same time, the bone's fixed offset,
// then each keyframe up to t. Keyframes are relative moves, so finished ones count in full. With
// two one-second keyframes moving 10 and 20 along x, t = 1.5 gives 10 + 10 = 20.
void ComputeCustomBonePose(const CUSTOM_ANIMATION_INSTANCE& inst, int bone, double t, MATRIX3* matrix,
                           VECTOR3* position, int* visible)
{
    const CUSTOM_ANIMATION& a = *inst.animation;
    const CUSTOM_BONE& b = a.bones[bone];
    MATRIX3 m = inst.baseMatrix;
    VECTOR3 p = inst.basePosition;
    if (bone > 0 && b.parent >= 0 && b.parent < bone) {
        int parentVisible = 1;   // not inherited
        ComputeCustomBonePose(inst, b.parent, t, &m, &p, &parentVisible);
    }
    int vis = 1;
    // The offset is measured in the parent's axes, so it must be added before the frame turns.
    p = p + LocalToWorld(m, b.offsetTranslation);
    RotateFrame(m, b.offsetAxis, b.offsetDegrees);
    for (const CUSTOM_KEYFRAME& k : a.keyframes) {
        // The clamp to 1 gives finished keyframes their whole move, and a keyframe without
        // duration skips the division.
        float f = k.time <= 0.0f ? 1.0f : float(std::min(t / double(k.time), 1.0));
        f = EaseCustomKeyframe(k.easing, f);
        const CUSTOM_BONE_KEY& key = k.bones[bone];
        // Uses the frame as turned by the earlier keyframes, so this keyframe's move follows the
        // bone's current heading; its own rotation comes after.
        p = p + LocalToWorld(m, key.translation * f);
        RotateFrame(m, key.axis, key.degrees * f);
        // Visibility switches at the start of a keyframe and is not eased; the last stated value
        // wins.
        if (key.visible == 0 || key.visible == 1) vis = key.visible;
        t -= k.time;
        // Exactly on a boundary the loop stops before the next keyframe, whose visibility takes
        // effect only once time has passed it.
        if (t <= 0.0) break;
    }
    *matrix = m;
    *position = p;
    *visible = vis;
}

// The cast is valid only for objects made by LoadCustomAnimationModels. The result is null after
// FreeCustomAnimatedObject has run.
CUSTOM_ANIMATION_INSTANCE* CustomAnimationOf(const WORLD_OBJECT* object)
{
    return static_cast<CUSTOM_ANIMATION_INSTANCE*>(object->data);
}

void UpdateCustomAnimatedObject(WORLD_OBJECT* object, bool advance)
{
    CUSTOM_ANIMATION_INSTANCE& inst = *CustomAnimationOf(object);
    RIGID_BODY& body = object->body;
    if (advance && !inst.animation->needsTrigger) inst.elapsed += gFrameDt;

    // Saved even when the object stands still, so that the previous and current poses then agree
    // and no old movement lingers.
    body.prevPos = body.pos;
    body.prevMatrix = body.matrix;
    MATRIX3 m;
    VECTOR3 p;
    int visible = 1;
    ComputeCustomBonePose(inst, inst.bone, GetCustomAnimationTime(*inst.animation, inst.elapsed), &m, &p, &visible);
    // Velocities and visibility are refreshed before the early return, otherwise a platform that
    // stops would keep its last speed.
    body.vel = {0, 0, 0};
    body.angVel = {0, 0, 0};
    inst.visible = uint8_t(visible);
    // An unchanged pose needs no collision work. The first call must go through all the same,
    // because it builds the world polygons even if the pose equals the starting one.
    if (inst.posedOnce && SamePose(p, m, body.pos, body.matrix)) return;
    inst.posedOnce = 1;
    body.pos = p;
    body.matrix = m;

    QUAT q;
    MatrixToQuaternion(&m, &q);
    // Placement without advance is not motion, and a zero frame time cannot be divided by.
    if (advance && gFrameDt > 0.0f) {
        body.vel = (body.pos - body.prevPos) * (1.0f / gFrameDt);
        QUAT prev;
        MatrixToQuaternion(&body.prevMatrix, &prev);
        // For a unit quaternion the conjugate is the inverse, so d is the turn from the previous
        // orientation to the new one.
        QUAT d = Multiply(q, {-prev.x, -prev.y, -prev.z, prev.w});
        // A quaternion and its negative are the same rotation; w >= 0 picks the shorter way, 10
        // degrees one way instead of 350 the other.
        if (d.w < 0.0f) d = {-d.x, -d.y, -d.z, -d.w};
        const float s = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // s is the sine of half the turn. Near zero the axis has no reliable direction and the
        // division below would blow up.
        if (s > 1e-7f) {
            // Scales the vector part to axis times angle per second. For s = 0.5 and w = 0.866 the
            // turn is 2 * 0.524 = 1.047 radians, over 0.01 s about 105 radians per second.
            const float k = 2.0f * std::atan2(s, d.w) / (s * gFrameDt);
            body.angVel = {d.x * k, d.y * k, d.z * k};
            gCustomAnimationMotion += s;
        }
        // Called when the body holds the new pose and velocities while prevPos and prevMatrix
        // still hold the old pose.
        CarryRidersWithMovingObject(object);
    }
    body.quat = q;

    HULL_SET& shape = body.shape;
    if (shape.polyCount > 0 && shape.modelPolys && shape.worldPolys) {
        // Starts from the model polygons each time; transforming last frame's result again would
        // let rounding errors add up.
        std::memcpy(shape.worldPolys, shape.modelPolys, size_t(shape.polyCount) * sizeof(COLL_POLY));
        TransformCollisionPolys(shape.worldPolys, shape.polyCount, &body.matrix, &body.pos);
        BOUND_BOX box;
        // The world box covers the model at the previous pose as well as the polygons at the new
        // one, so it spans the whole step.
        ModelBounds(&shape.modelBox, &body.prevMatrix, &body.prevPos, &box);
        for (int i = 0; i < shape.polyCount; ++i) UnionBox(box, PolyBox(shape.worldPolys[i]));
        shape.worldBox = box;
        LinkObjectToCell(object);
    }
}

void MoveCustomAnimatedObject(WORLD_OBJECT* object) { UpdateCustomAnimatedObject(object, true); }

void DrawCustomAnimatedObject(WORLD_OBJECT* object)
{
    CUSTOM_ANIMATION_INSTANCE* inst = CustomAnimationOf(object);
    // Hiding affects drawing only; the update still moves the collision polygons of a hidden
    // object.
    if (!inst || !inst->visible) return;
    DrawModelCulled(&object->body.matrix, &object->body.pos, &inst->model, 0x808080, 0.0f, 0.0f, 1.0f,
                    object->renderFlags, false);
}

void FreeCustomAnimatedObject(WORLD_OBJECT* object)
{
    // Marks lying on it would follow a freed object: they are cleared.
    for (SKID_MARK& mark : gSkidMarks.marks)
        if (mark.object == object) mark = SKID_MARK{};
    // A wheel's trail remembers the object it lies on, and that pointer must not outlive the
    // object.
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next)
        for (WHEEL& w : p->car.wheels)
            if (w.trail.object == object) w.trail.object = nullptr;
    if (gSelectedAnimatedObject == object) gSelectedAnimatedObject = nullptr;
    auto it = std::find(gAnimatedObjects.begin(), gAnimatedObjects.end(), object);
    // The count drops only if the object was listed, so the two stay in step.
    if (it != gAnimatedObjects.end()) {
        gAnimatedObjects.erase(it);
        gAnimatedObjectCount--;
    }
    CUSTOM_ANIMATION_INSTANCE* inst = CustomAnimationOf(object);
    if (inst) {
        SetDynamicModel(&inst->model, false);
        FreeModels(&inst->model, 1);
    }
    // Both pointers may be null for an object without collision polygons, which free accepts.
    std::free(object->body.shape.modelPolys);
    std::free(object->body.shape.worldPolys);
    object->body.shape.modelPolys = object->body.shape.worldPolys = nullptr;
    object->body.shape.polyCount = 0;
    delete inst;
    object->data = nullptr;
}

// Makes one object for each defined bone with a model, all sharing the slot's animation. params[0]
// is the slot and params[1] the start delay in tenths of a second. A nonzero params[2] leaves the
// record out when gameMode is 1, but its slot must exist even then.
void LoadCustomAnimationModels(const OBJECT_FILE_RECORD& record)
{
    auto slot = gCustomAnimations.find(record.params[0]);
    if (slot == gCustomAnimations.end()) throw std::runtime_error("Missing custom animation slot");
    if (record.params[2] != 0 && gSession.gameMode == 1) return;
    CUSTOM_ANIMATION& a = slot->second;
    MATRIX3 base;
    // The rows are the right, up and look axes; right is the cross product of the other two.
    SetMatrixRow(base, 0, CrossProduct(record.up, record.look));
    SetMatrixRow(base, 1, record.up);
    SetMatrixRow(base, 2, record.look);

    for (int bone = 0; bone < CUSTOM_BONE_COUNT; ++bone) {
        const CUSTOM_BONE& b = a.bones[bone];
        // A bone without a model gets no object but still moves its children, since the pose code
        // walks through it.
        if (!b.defined || b.modelId < 0) continue;
        auto model = gCustomModels.find(b.modelId);
        if (model == gCustomModels.end()) throw std::runtime_error("Missing custom model definition");
        WORLD_OBJECT* object = AllocObject();
        if (!object) throw std::runtime_error("Too many custom objects");

        auto* inst = new CUSTOM_ANIMATION_INSTANCE;
        inst->animation = &a;
        inst->bone = bone;
        inst->basePosition = record.position;
        inst->baseMatrix = base;
        // A params[1] of 20 gives -2.0, so the first pose is held for two seconds.
        inst->elapsed = -0.1 * record.params[1];
        object->type = CUSTOM_OBJECT_TYPE;
        object->passFlags = OBJECT_PASS_DRAW | OBJECT_PASS_MOVE;
        object->data = inst;   // freed by FreeCustomAnimatedObject
        object->onMove = MoveCustomAnimatedObject;
        object->onDraw = DrawCustomAnimatedObject;
        object->onFree = FreeCustomAnimatedObject;
        InitRigidBody(&object->body);
        SetBodyPosition(&object->body, &record.position, &base);
        // Registered before the steps that can fail, so that destroying the object in the catch
        // block undoes the list and count too. Objects already made for earlier bones remain.
        gAnimatedObjects.push_back(object);
        gAnimatedObjectCount++;

        try {
            const std::string stem = gCustomAnimationFolder + "/" + model->second;
            if (LoadModel((stem + ".m").c_str(), &inst->model, 0, 1, 0, gLevelInfo.MODELRGBPER) == 0)
                throw std::runtime_error("Cannot load custom model");
            SetDynamicModel(&inst->model, true);
            // The collision file is optional; without it the object is only drawn and posed.
            if (FILE* ncp = OpenGameFile((stem + ".ncp").c_str(), "rb")) {
                HULL_SET& shape = object->body.shape;
                int count = 0;
                shape.modelPolys = LoadCollisionPolys(ncp, &count);
                std::fclose(ncp);
                if (shape.modelPolys && count > 0) {
                    shape.worldPolys = static_cast<COLL_POLY*>(std::malloc(size_t(count) * sizeof(COLL_POLY)));
                    if (!shape.worldPolys) throw std::runtime_error("Cannot load custom model");
                    shape.polyCount = count;
                    // An inverted box, so the first polygon's box replaces it entirely.
                    shape.modelBox = {1e6f, -1e6f, 1e6f, -1e6f, 1e6f, -1e6f};
                    for (int i = 0; i < count; ++i) UnionBox(shape.modelBox, PolyBox(shape.modelPolys[i]));
                    // A moving platform: an immovable mesh that bodies and
                    // wheels meet through the grid cell it stands in.
                    object->collisionClass = OBJECT_COLLIDE_BODY;
                    object->body.shapeKind = kMeshShape;
                    object->body.worldCollide = 0;
                }
            }
            // Poses the object at its starting time and builds its world polygons without carrying
            // riders or gaining speed.
            UpdateCustomAnimatedObject(object, false);
            MoveObjectToListHead(object);
        } catch (...) {
            DestroyObject(object);   // runs FreeCustomAnimatedObject
            throw;
        }
    }
}

bool FrameCustomAnimationCamera(const VECTOR3* followed, VECTOR3* eye, VECTOR3* target)
{
    const WORLD_OBJECT* object = gSelectedAnimatedObject;
    // The loop stops at the first match because object is then set, and does not run at all when
    // one is selected.
    for (const WORLD_OBJECT* o = gObjectList; o && !object; o = o->next)
        if (o->type == CUSTOM_OBJECT_TYPE) object = o;
    if (!object) return false;
    const RIGID_BODY& body = object->body;
    if (body.shape.polyCount > 0) {
        const BOUND_BOX& b = body.shape.worldBox;
        // Without a followed position even a selected platform is framed from afar by its box.
        const bool following = gSelectedAnimatedObject && followed;
        *target = following ? *followed
                            : VECTOR3{(b.xmin + b.xmax) * 0.5f, (b.ymin + b.ymax) * 0.5f, (b.zmin + b.zmax) * 0.5f};
        *eye = *target + (following ? VECTOR3{0.0f, -250.0f, -400.0f} : VECTOR3{0.0f, -1500.0f, -2300.0f});
        return true;
    }
    const CUSTOM_ANIMATION_INSTANCE* inst = CustomAnimationOf(object);
    // Without an instance the look point falls back to the object's own position.
    VECTOR3 centre = {0.0f, 0.0f, 0.0f};
    if (inst) {
        const MODEL& m = inst->model;
        centre = {(m.xmin + m.xmax) * 0.5f, (m.ymin + m.ymax) * 0.5f, (m.zmin + m.zmax) * 0.5f};
    }
    *target = TransformPoint(body.matrix, body.pos, centre);
    *eye = *target + VECTOR3{300.0f, 0.0f, -500.0f};
    return true;
}
