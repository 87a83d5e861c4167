// Environment mapping of models: a second, additive layer whose texture
// coordinates come from the surface normal. Before a shiny model is drawn its
// drawer picks one way with a setter:
//   camera-based    the map follows the line of sight (page 82);
//   rotation-based  the map is turned by a rotation the car keeps (page 83);
//   static          coordinates per vertex from the eye and the view's up axis
//                   (page 82).
// The model drawer then hands the state to the shaders or fills the vertices
// with EnvMapModelStatic[Lit]. The state lasts until the next setter. Main
// thread only.
#pragma once
#include <cstdint>

#include "platform/maths.h"

struct MODEL;

extern uint32_t gEnvColour;    // 0x00RRGGBB of the layer (its grey with grey-scale colours on)
extern MATRIX3 gEnvMatrix;     // model-space normal -> (u, v) in columns 0 and 1, already times scale / 2
extern float gEnvOffsetU;      // the caller's offset + 0.5
extern float gEnvOffsetV;
extern float gEnvScale;        // scale / 2 of the static way
extern int16_t gEnvPage;       // texture page of the layer: 82 or 83

// Camera-based way for a model at `position` with orientation `matrix`,
// seen from gViewEye. With environment mapping off only the colour changes.
void SetEnvMatrixFromCamera(const VECTOR3* position, const MATRIX3* matrix, float offsetU, uint32_t colour,
                            float offsetV, float scale);
// Static way; sets page 82 and its values whatever the options say.
void SetEnvStatic(uint32_t colour, float offsetU, float offsetV, float scale);
// Rotation-based way: model matrix B, rolling rotation A. With environment
// mapping off only the colour changes.
void SetEnvMatrixFromRotation(const MATRIX3* B, const MATRIX3* A, uint32_t colour, float offsetU, float offsetV,
                              float scale);
// Environment u, v and packed colour (gEnvColour) of every vertex; `eye` and
// `up` in the model's own frame.
void EnvMapModelStatic(MODEL* model, const VECTOR3* eye, const VECTOR3* up);
// The same with each colour channel plus the vertex light sum, clamped to
// 0..255; the top byte of the packed colour is kept.
void EnvMapModelStaticLit(MODEL* model, const VECTOR3* eye, const VECTOR3* up);
