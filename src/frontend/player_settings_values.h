// The option values of the player settings file that the rest of the game
// reads (menus, HUD, cameras, audio). The file itself is read and written by
// the program's shell; every subsystem reads the values here.
#pragma once
#include <cstdint>

// Options read and written by the settings file whose owners keep them here.
// Each field carries the name of its key; the race options (cars, laps,
// pickups) live in gMenuRaceOptions and frontend_mode is gBackdropMode.
struct PLAYER_SETTINGS_VALUES {
    int32_t startup_intro = 1;            // the start-up intro plays
    int32_t single_same_car = 0;          // single race: every CPU takes the player's car
    int32_t single_bot_rating = -2;       // -2 the player's car's rating, -1 any, 0..4 that rating
    int32_t music_enabled = 1;
    int32_t music_volume = 100;           // percent
    int32_t sfx_volume = 100;             // percent
    int32_t speed_units = 0;              // 0..4
    int32_t route_arrows = 1;
    int32_t route_arrow_color = 2;        // 0..5
    int32_t hud_scale = 100;              // percent, 50..150
    int32_t center_hud = 0;               // percent
    int32_t hud_color = 0;                // 0..6
    int32_t split_screen_vertical = 0;
    int32_t split_screen_hud_layout = 0;  // 0..2
    int32_t rocket_camera = 1;
    int32_t camera_view[4] = {};          // remembered view of local players 1..4, 0..2
    int32_t yaw_feedback_steering = 1;
    int32_t mode = 1;                     // physics mode a new race takes (PHYSICS_MODE), 0..3
    int32_t frontend_track_mirror = 0;
    int32_t frontend_track_reverse = 0;
};
extern PLAYER_SETTINGS_VALUES gPlayerSettings;
