// Per spark slot, how many times the slot has been given to a new spark: a
// recording tells a spark that lives on in its slot from a new one there.
#pragma once
#include <cstdint>

#include "objects/sparks.h"

extern uint32_t gSparkGenerations[SPARK_LIMIT];
