// The stock sound set's three lists.
#include "audio/sound_table.h"

// Three fixed lists hold the middle part of each stock file's path, and StockSoundPath turns a
// sound id into a list and an index, then adds "wavs/" and ".wav". A name's position is its id
// less the first id of its list, so inserting or reordering entries moves the ids of the names
// after them. The lists are read-only.
const char* const kEffectNames[kEffectSoundCount] = {
    "waterburst", "ballroll", "ballhit", "beachball", "bottle",       // 0..4
    "carbox", "clockwork", "countdown", "clank", "zap",               // 5..9
    "launch", "rocket", "fuse", "logo", "impact",                     // 10..14
    "honka", "unlock", "buzz", "menuside", "menuselect",              // 15..19
    "menuback", "menumove", "electric", "oil", "petrol",              // 20..24
    "respawn", "collect", "explode", "rolling", "servo",              // 25..29
    "shockwave", "blast", "skid", "scrub", "splash",                  // 30..34
    "pulse", "bell", "tvswitch", "ufo", "waterbomb",                  // 35..39
    "boing", "throw"};                                                // 40, 41

// Index is id - 400. kSprinklerAmbient and kHelicopterAmbient point into this list by position:
// the hood block starts at 427, its fifth name is 431, hence index 31. Moving entries means
// changing those two constants as well.
const char* const kThemeAmbientSounds[kThemeAmbientCount] = {
    // 400..407
    "market/freezer", "market/till", "market/chime", "market/packet", "market/trolley", "market/striplight",
    "market/liftup", "market/liftdown",
    // 408..413
    "harbour/gulls", "harbour/waves", "harbour/shiphorn", "harbour/rigging", "harbour/buoybell", "harbour/foghorn",
    // 414..420
    "desert/wind", "desert/rattler", "desert/crickets", "desert/windpump", "desert/coyote", "desert/hawk",
    "desert/tumbleweed",
    // 421..426
    "museum/lasercut", "museum/aircon", "museum/exhibit", "museum/laserhum", "museum/tesla", "museum/clock",
    // 427..434
    "hood/birds", "hood/dog", "hood/mower", "hood/chimes", "hood/sprinkler", "hood/icecream", "hood/owl",
    "hood/church",
    // 435..443
    "toys/musicbox", "toys/helicopter", "toys/rockinghorse", "toys/dragon", "toys/piano", "toys/plane", "toys/block",
    "toys/train", "toys/whistle",
    // 444..456
    "city/basketball", "city/traffic", "city/siren", "city/carhorns", "city/crossing", "city/jackhammer",
    "city/pigeons", "city/busbrakes", "city/reversing", "city/cone", "city/skateboard", "city/fountain", "city/crowd"};

// Index is id - 200. The names before the weather block repeat ones from kThemeAmbientSounds at
// other positions: "desert/wind" is 211 here and 414 there, and both ids give the same path. The
// five weather names, ids 243..247, occur only in this list.
const char* const kAmbientSounds[kLevelAmbientCount] = {
    "market/freezer", "market/till", "market/chime", "market/trolley", "market/striplight",                 // 0..4
    "harbour/gulls", "harbour/waves", "harbour/shiphorn", "harbour/rigging", "harbour/buoybell",           // 5..9
    "harbour/foghorn", "desert/wind", "desert/rattler", "desert/crickets", "desert/windpump",              // 10..14
    "desert/coyote", "desert/hawk", "museum/aircon", "museum/exhibit", "museum/tesla",                     // 15..19
    "museum/clock", "hood/birds", "hood/dog", "hood/mower", "hood/chimes",                                 // 20..24
    "hood/sprinkler", "hood/icecream", "hood/owl", "hood/church", "toys/musicbox",                         // 25..29
    "toys/train", "toys/whistle", "city/traffic", "city/siren", "city/carhorns",                           // 30..34
    "city/crossing", "city/jackhammer", "city/pigeons", "city/busbrakes", "city/reversing",                // 35..39
    "city/skateboard", "city/fountain", "city/crowd", "weather/rain", "weather/thunder",                   // 40..44
    "weather/gusts", "weather/hail", "weather/drips"};                                                     // 45..47

// The id ranges do not overlap, so the order of the tests does not change the result. Each range
// tests its lower bound before subtracting, as an unsigned id below it would wrap to a huge index.
// Id 205 gives index 5 and "wavs/harbour/gulls.wav"; id 128 gives "wavs/hood/sprinkler.wav", the
// same file as 431.
std::string StockSoundPath(uint32_t id) {
    const char* entry = nullptr;
    if (id < kEffectSoundCount) entry = kEffectNames[id];
    else if (id == kSprinklerSoundId) entry = kThemeAmbientSounds[kSprinklerAmbient];
    else if (id == kHelicopterSoundId) entry = kThemeAmbientSounds[kHelicopterAmbient];
    else if (id >= kFirstLevelAmbientId && id < kFirstLevelAmbientId + kLevelAmbientCount)
        entry = kAmbientSounds[id - kFirstLevelAmbientId];
    else if (id >= kFirstThemeAmbientId && id < kFirstThemeAmbientId + kThemeAmbientCount)
        entry = kThemeAmbientSounds[id - kFirstThemeAmbientId];
    // Ids in the gaps, such as 42 or 300, leave entry null, which must not reach the std::string
    // constructor. Whether the file exists is not checked here.
    return entry ? std::string("wavs/") + entry + ".wav" : std::string();
}
