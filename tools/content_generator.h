// The content generator: writes Kestrune's own content set (cars, levels,
// models, pictures, fonts, sounds) into a data folder. Deterministic: the same
// bytes on every run.
//
// Catalogue rules the cars follow: cars 0..7 are OBTAIN 0 (the eight cars
// selectable with no progress); 9 (cup won, rating 1), 10 (time trial, rating
// 1), 12 (practice star, rating 1), 23 (cup won, rating 3), 36 (cup won,
// rating 2) and 40 (time trial, rating 2) start locked; 29..32 are the
// special-mode cars; 33 is OBTAIN -1.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "content_output.h"

namespace content {

// Writes everything under `root` (created when missing). Returns the number
// of files written. Throws std::runtime_error when a file cannot be written.
int GenerateContent(const std::filesystem::path& root);

void GenerateCars(Output& out);
// A custom car folder of stock design `design` (0..48) under `dir` ("cars/x/"):
// its files written, its parameters text returned (paths into `dir`, the
// design's name replaced by `name`) so that the caller can change it first.
std::string WriteCustomCarFolder(Output& out, const std::string& dir, int design, const char* name);
// Half the width and half the length of the design's body, world units.
void CarDesignFootprint(int design, float& halfWidth, float& halfLength);
// The texture page of a design, for a car's second skin.
Image MakeCarSkinPage(int design);
// Gives a custom car written with WriteCustomCarFolder a shadow of its own:
// writes <dir>shadow.bmp (drawn in one of three styles) and puts TSHADOW and
// SHADOWTABLE with the design's footprint in place of its SHADOWINDEX.
void GiveCarOwnShadow(Output& out, const std::string& dir, int design, int style, std::string& parameters);
// Gives such a car a roof fin (model slot 3) that turns with the steering.
void GiveCarSteeredFin(Output& out, const std::string& dir, int design, std::string& parameters);
// The custom cars of the car checks beside plovast: drennic and wombrack with
// shadows of their own (wombrack also with a second skin and a
// steered roof fin), sprungless with
// four empty spring models. None is offered to the computer's drivers.
void WriteCustomCarFixtures(Output& out);
void GenerateLevels(Output& out);
// A small complete custom race circuit, for fixture levels.
void WriteFixtureCircuit(Output& out, const char* folder, const char* name, uint32_t seed);
// The particle property fixtures: track_21 (and its reversed variant without
// a file of its own), track_22, track_23, dunmarrow and brommelt, each with
// its properties.txt, and velmorin's trail properties.
void WriteParticleFixtureLevels(Output& out);
// gfx/<folder>.bmp: a top view of every level folder already written under
// levels/ (drawn from its world and collision files), and with `withFallback`
// gfx/Tolvern.bmp, the picture of a level without one.
void GenerateLevelPreviews(Output& out, bool withFallback);
void GenerateGraphics(Output& out);
// gfx/fxpage1.bmp .. fxpage3.bmp: a picture in every rectangle of the effect atlas.
void GenerateEffectPages(Output& out);
// Draws a label centred on (cx, cy), its glyphs px high, in an ARGB colour.
using AtlasLabelPainter =
    std::function<void(Image& img, const std::string& text, float cx, float cy, int px, uint32_t colour)>;
// The four button-prompt atlases: gfx/<family>_sheet_double.png with its icon
// list gfx/<family>_sheet_double.xml.
void WritePromptAtlases(Output& out, const AtlasLabelPainter& label);
// The menus' box tiles, heading band pictures and the framed-panel tiles
// that go into the sprite sheet (gfx/spru.bmp), which the caller writes.
void GenerateMenuPanelArt(Output& out, Image& spriteSheet);
void GenerateModels(Output& out);
// The track editor's theme under edit/: units and modules, the room, its pages.
void GenerateEditorTheme(Output& out);
// models/crate.m, a static model painted on a level's page.
void GenerateEditorObjects(Output& out);
void GenerateSounds(Output& out);
// The CD-track files under redbook/ and the music and sound fixtures of the audio checks.
void GenerateMusic(Output& out);
// The sky faces of the five sky variants and Marlowisk, and the cloud pictures.
void GenerateSkies(Output& out);

// The custom-only data folder (fixtures/custom-only beside the content): one
// custom car, one custom race track and nothing of the stock set.
constexpr const char* kCustomOnlyFolder = "fixtures/custom-only";
void WriteCustomOnlyCar(Output& out);
void WriteCustomOnlyTrack(Output& out);

// The partial installations beside the content (fixtures/minimal and
// fixtures/bronze, linked from the content already written) and a saved
// custom championship for them (fixtures/custom-cups).
constexpr const char* kMinimalFolder = "fixtures/minimal";
constexpr const char* kBronzeFolder = "fixtures/bronze";
constexpr const char* kCustomCupsFolder = "fixtures/custom-cups";
void WritePartialInstallFixtures(Output& out);

} // namespace content
