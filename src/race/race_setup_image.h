// The stored and transmitted form of RACE_SETUP (replay headers, online
// launches): 1,856 little-endian bytes, field by field in the record's order.
// A setup from a file or a peer is refused, naming the field, unless every
// count and index the race load relies on is inside its table.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/binary_io.h"
#include "race/race_setup.h"

constexpr size_t RACE_SETUP_IMAGE_SIZE = 1856;

void WriteRaceSetup(const RACE_SETUP& setup, ks::ByteWriter& out);
// Reads one image and checks it against a car table of carCount cars. Throws
// std::runtime_error "Invalid race setup: ..." for a short image, a game mode
// that loads no race (other than 1..9, 12 and 17), laps other than -1 and
// 1..100, a mirror or reverse flag other than 0 and 1, an entry
// count above 30 (16 outside game mode 3), more humans than entries, a local
// entry outside the entries, an entry whose kind is not 1 or 3, whose control
// source is not 1, 2, 5 or 6, whose car is outside the table, or whose name has
// no terminator, and a levelFolder without a terminator.
RACE_SETUP ReadRaceSetup(ks::ByteReader& in, int32_t carCount);
