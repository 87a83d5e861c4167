// The name wheel: a frontend object (type 39) that stands in the frontend
// world where the name entry's camera looks. A wheel of the 30 characters of
// the current set turns on its stand to the character the name entry shows
// (frontend/screens/text_entry.h).
#pragma once
#include <cstdint>
#include <string>

#include "objects/world_object.h"

constexpr int32_t OBJECT_TYPE_NAME_WHEEL = 39;
constexpr int32_t NAME_WHEEL_STAND_MODEL = 55;
constexpr int32_t NAME_WHEEL_MODEL = 56;
constexpr int32_t NAME_WHEEL_TEXTURE_PAGE = 3;   // the wheel model's page, the set's picture while drawn

struct NAME_WHEEL_DATA {
    VECTOR3 offset;        // of the wheel from the object: (0, -490, -80)
    int32_t standModel;    // slots of gObjectModels
    int32_t wheelModel;
};

extern WORLD_OBJECT* gNameWheelObject;   // the wheel of the frontend world, or null
struct TextureHandle;
extern TextureHandle* gNameWheelTextures[3];

// Registers the type's init with the object-type table (before the frontend
// world's objects are made).
void RegisterNameWheelType();
int InitNameWheel(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
void UpdateNameWheel(WORLD_OBJECT* object);
void DrawNameWheel(WORLD_OBJECT* object);
// The picture of a set: "levels/F/Fd<digit>.bmp" of the frontend folder F,
// or without the digit (digit < 0).
std::string NameWheelPicturePath(const std::string& folder, int32_t digit);
// Drops the three pictures.
void ReleaseNameWheelTextures();
