#include "race/race_setup.h"

// Short display names of the CPU drivers of the 30-car race; each keeps within
// the 15 characters of a grid entry's name.
const char* const gBotNames[BOT_NAME_COUNT] = {
    "Bramble", "Pip",     "Wedge",   "Tansy",  "Otto",   "Sprocket", "Mabel",   "Dinky",   "Rusk",    "Juniper",
    "Fennick", "Corrie",  "Tumble",  "Hazel",  "Quill",  "Nib",      "Marlo",   "Kettle",  "Bobbin",  "Thistle",
    "Gusto",   "Wren",    "Pebble",  "Ferris", "Tuck",   "Clover",   "Zephyr",  "Barnaby", "Skipper", "Lumen",
};
