// The level information file <folder>.inf: the level's name, start positions,
// sky pictures, music, clipping and fog, colour scaling, mirrors, camera rock
// and shadow box. ReadLevelInfo is the first step of every level load; later
// steps read gLevelInfo.
#pragma once
#include <cstdint>

#include "platform/vector3.h"

constexpr int LEVEL_INFO_TEXT_SIZE = 64;   // text fields keep at most 63 characters

struct LEVEL_INFO {
    char folder[16];                  // the level's folder name
    char path[260];                   // the level path ("D:\levels\track_00")
    uint16_t NAME[64];                // display name, one byte per 16-bit character
    VECTOR3 STARTPOS;
    VECTOR3 STARTPOSREV;
    float STARTROT;                   // turns (revolutions)
    float STARTROTREV;
    int32_t STARTGRID;                // grid type
    int32_t STARTGRIDREV;
    char ENVSTILL[64];                // data path of the still environment map
    char ENVROLL[64];                 // data path of the rolling environment map
    char MUSIC[64];                   // set by MUSIC or MP3
    float FARCLIP;                    // world units
    float FOGSTART;
    uint32_t FOGCOLOR;                // 0x00RRGGBB
    float VERTFOGSTART;
    float VERTFOGEND;
    int32_t WORLDRGBPER;              // colour percentages of the world,
    int32_t MODELRGBPER;              // object models
    int32_t INSTANCERGBPER;           // and track instances
    int32_t mirrorEnable;             // MIRRORS: enable, opacity 0..1,
    float mirrorOpacity;              //          fade start,
    float mirrorFadeStart;            //          fade length
    float mirrorFadeLength;
    int32_t REDBOOK[2];               // first and last CD track
    float ROCK[4];
};

extern LEVEL_INFO gLevelInfo;
extern int32_t gLevelShadowBox;       // SHADOWBOX, default -96

// Sets gLevelInfo and gLevelShadowBox to their defaults with the given folder
// name and level path.
void ResetLevelInfo(const char* folder, const char* levelPath);

// Resets gLevelInfo and fills it from "<levelPath>\<folder>.inf". With
// `reversed`, "<levelPath>/reversed/<folder>.inf" is read instead when it
// exists (through the level's overrides), and its STARTPOS, STARTROT and
// STARTGRID become the reverse start values. Throws the asset error "Could not
// find level information file" when no file opens.
void ReadLevelInfo(const char* folder, const char* levelPath, bool reversed);
