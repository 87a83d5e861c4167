/*
 * Loads car box pictures on first request and binds the wanted one to texture page 6.
 * GetCarBoxTexture sizes the per-car tables through PrepareCarBoxes, tries the car's own picture
 * once, and otherwise falls back to a cell of one of two shared atlases if the car's model folder
 * is a special one. Load failures are printed and leave a null handle, which later steps treat as
 * no picture.
 */
#include "vehicle/car_boxes.h"

#include <cstdio>
#include <exception>
#include <filesystem>

#include "platform/data_paths.h"
#include "objects/objects_services.h"
#include "render/renderer.h"
#include "render/texture_loader.h"
#include "scene/scene_services.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

const char* const gSpecialCarFolders[14] = {
    "car35", "car36", "car37", "car38", "car39", "car40", "car41",
    "car42", "car43", "car44", "car45", "car46", "car47", "car48",
};

std::vector<TextureHandle*> gCarBoxTextures;
std::vector<bool> gCarBoxRequested;
TextureHandle* gCarBoxFallbacks[2] = {};

// Goes by the folder of model slot 0, not by the car id: a model in a folder named car37 gives 2.
// Returns -1 for an id out of range or any other folder.
int32_t GetSpecialCarNumber(int32_t car) {
    if (car < 0 || car >= gCarCount || static_cast<size_t>(car) >= gCarCatalogue.size()) return -1;
    std::filesystem::path model = NormalizeDataPath(gCarInfo[car].modelFile[0]);
    const std::string folder = LowerAscii(model.parent_path().filename().string());
    for (int32_t n = 0; n < 14; n++)
        if (folder == gSpecialCarFolders[n]) return n;
    return -1;
}

// Maps ids 35 to 48 to the catalogue entry with the matching folder, so 37 looks for special
// number 2; gives -2 if there is none. Other ids pass through unchanged.
int32_t ResolveSpecialCarId(int32_t car) {
    if (car < 35 || car > 48) return car;
    for (int32_t id = 0; id < static_cast<int32_t>(gCarCatalogue.size()); id++)
        if (GetSpecialCarNumber(id) == car - 35) return id;
    return -2;
}

// Ids below 28 always count as used; a higher one is used while an object of type 46 holds it as
// the first integer of its data.
bool IsCarIdUnused(int32_t car) {
    if (car < 28) return false;
    for (const WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (o->type == 46 && o->data && static_cast<const int32_t*>(o->data)[0] == car) return false;
    return true;
}

void ReleaseCarBoxes() {
    for (TextureHandle*& t : gCarBoxTextures) {
        ReleaseTextureHandle(t);
        t = nullptr;
    }
    for (TextureHandle*& t : gCarBoxFallbacks) {
        ReleaseTextureHandle(t);
        t = nullptr;
    }
    gCarBoxTextures.clear();
    gCarBoxRequested.clear();
}

void PrepareCarBoxes() {
    // The table size is the only test: a changed gCarCount drops every picture and starts again.
    if (gCarBoxTextures.size() == static_cast<size_t>(gCarCount)) return;
    ReleaseCarBoxes();
    gCarBoxTextures.assign(gCarCount, nullptr);
    gCarBoxRequested.assign(gCarCount, false);
    for (int i = 0; i < 2; i++) {
        char path[64];
        std::snprintf(path, sizeof path, "cars/misc/carbox%d.bmp", 4 + i);
        try {
            gCarBoxFallbacks[i] = LoadTexture(path, nullptr);
        } catch (const std::exception& e) {
            std::printf("Ombrix carbox fallback: %s\n", e.what());
        }
    }
}

// Cells start 85 texels apart, one texel in from the edge of a 256-texel atlas. Number 6 lies in
// atlas 0 at (86, 86); in atlas 1, numbers 11 to 13 fill the top row and 0 and 1 start the second.
void GetSpecialCarBoxCell(int32_t n, int32_t* atlas, float* u, float* v) {
    const float p = 1.0f / 256.0f;
    *atlas = n >= 2 && n <= 10 ? 0 : 1;
    if (n < 2) {
        *u = static_cast<float>(n * 85 + 1) * p;
        *v = 86.0f * p;
    } else if (n <= 10) {
        *u = static_cast<float>((n - 2) % 3 * 85 + 1) * p;
        *v = static_cast<float>((n - 2) / 3 * 85 + 1) * p;
    } else {
        *u = static_cast<float>(n * 85 - 934) * p;
        *v = p;
    }
}

bool GetCarBoxTexture(int32_t car, CAR_BOX_FACE* face) {
    if (car < 0 || car >= gCarCount) return false;
    PrepareCarBoxes();
    if (!gCarBoxRequested[car]) {
        // Set before loading, so a failed load is not retried on each call until the tables are
        // rebuilt.
        gCarBoxRequested[car] = true;
        std::string path = NormalizeDataPath(gCarInfo[car].tCarBoxFile);
        if (IsCarInstalled(car) && !path.empty()) {
            try {
                gCarBoxTextures[car] = LoadTexture(path.c_str(), nullptr, false, false, false, 128);
            } catch (const std::exception& e) {
                std::printf("Carbox fallback: %s: %s\n", path.c_str(), e.what());
            }
        }
    }
    TextureHandle* texture = gCarBoxTextures[car];
    float u = 0.0f, v = 0.0f, s = 1.0f;
    if (!texture) {
        const int32_t n = GetSpecialCarNumber(car);
        if (n < 0) return false;
        int32_t atlas = 0;
        GetSpecialCarBoxCell(n, &atlas, &u, &v);
        texture = gCarBoxFallbacks[atlas];
        if (!texture) return false;
        // 84 of the 85 texels, so a cell starting at 1 ends at 85, short of the next at 86.
        s = 84.0f / 256.0f;
    }
    // Page 6 is shared by all cars, so each successful call replaces the previous car's picture;
    // the failing returns above leave it untouched.
    TEXTURE_PAGE& page = gTexturePages[6];
    page.used = 1;
    page.width = static_cast<int32_t>(texture->width);
    page.height = static_cast<int32_t>(texture->height);
    page.texture = texture;
    if (face) {
        face->texturePage = 6;
        const float corners[4][2] = {{u + s, v}, {u + s, v + s}, {u, v + s}, {u, v}};
        for (int i = 0; i < 4; i++) {
            face->uv[i][0] = corners[i][0];
            face->uv[i][1] = corners[i][1];
        }
    }
    return true;
}
