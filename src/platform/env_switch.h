// Environment switches (KESTRUNE_...): a switch is on while its variable is
// present in the environment, whatever its value.
#pragma once
#include <cstdlib>

inline bool IsEnvSwitchSet(const char* name) { return std::getenv(name) != nullptr; }
