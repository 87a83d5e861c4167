/*
 * Defines the one shared settings object, which starts with the header's defaults.
 */
#include "frontend/player_settings_values.h"

PLAYER_SETTINGS_VALUES gPlayerSettings;
