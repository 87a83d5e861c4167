// Car boxes (the thumbnail on each car's box in the car selection, loaded
// lazily from TCARBOX, with two fallback atlases for the fourteen special stock
// cars) and the special car numbers (stock cars 35..48 found by folder name).
#pragma once
#include <cstdint>
#include <vector>

struct TextureHandle;

// Folder names of the special stock cars, rows 0..13 for car ids 35..48.
extern const char* const gSpecialCarFolders[14];

extern std::vector<TextureHandle*> gCarBoxTextures;   // per car id, null until loaded
extern std::vector<bool> gCarBoxRequested;            // per car id: the load was tried
extern TextureHandle* gCarBoxFallbacks[2];            // cars/misc/carbox4.bmp, carbox5.bmp

// The texture fields of the car-box model face that a box sets: its texture
// page and four corner coordinates.
struct CAR_BOX_FACE {
    int32_t texturePage;
    float uv[4][2];
};

// The row of gSpecialCarFolders naming the folder of the car's model slot 0
// file; -1 when none or the id is outside the catalogue.
int32_t GetSpecialCarNumber(int32_t car);
// Ids 35..48: the lowest catalogue id whose special number is id - 35, or -2;
// other ids unchanged.
int32_t ResolveSpecialCarId(int32_t car);
// False below 28; else true unless an active car object (type 46) shows it.
bool IsCarIdUnused(int32_t car);

void PrepareCarBoxes();      // sizes the tables and loads the fallback atlases once per catalogue
void ReleaseCarBoxes();      // releases every box and both fallbacks, empties the tables
// Binds the car's box (its own image, at most 128 x 128, or its special atlas
// cell) into texture page 6 and sets the face's page and corners. False when
// the car has neither: the caller draws its own box.
bool GetCarBoxTexture(int32_t car, CAR_BOX_FACE* face);

// The atlas (0 or 1) and cell corner (u, v) of special car n; the cell is 84/256 wide.
void GetSpecialCarBoxCell(int32_t n, int32_t* atlas, float* u, float* v);
