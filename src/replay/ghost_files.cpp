// The ghost file: the stored ghost of a level variant beside its best-times
// file, 16,588 bytes, little-endian:
//     0   256     text header (eight 32-byte fields, each ended by ';')
//   256    68     GHOST_INFO
//   324 16000     the 1000 GHOST_SAMPLE slots, used or not
// 16324   260     the race's level path (RACE_SETUP::levelFolder)
// 16584     4     CRC-32 of the bytes before it (Crc32Words)
// It is written whole through "<file>.tmp" and a rename, and read into a
// scratch copy that replaces the stored ghost only once every check passed.
#include "replay/ghost_cars.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "level/level_queries.h"
#include "level/level_table.h"
#include "platform/crc32.h"
#include "platform/file_access.h"
#include "platform/save_file.h"
#include "platform/text_format.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "vehicle/car_info.h"

namespace {

constexpr size_t kFieldBytes = 32;
constexpr size_t kInfoOffset = GHOST_FILE_HEADER_BYTES;
constexpr size_t kSamplesOffset = kInfoOffset + sizeof(GHOST_INFO);
constexpr size_t kSamplesBytes = sizeof(GHOST_SAMPLE) * GHOST_SAMPLE_COUNT;
static_assert(kSamplesOffset + kSamplesBytes == GHOST_FILE_LEVEL_OFFSET);
static_assert(GHOST_FILE_LEVEL_OFFSET + RACE_SETUP_FOLDER_SIZE == GHOST_FILE_CRC_OFFSET);
static_assert(GHOST_FILE_CRC_OFFSET + 4 == GHOST_FILE_BYTES);
static_assert(offsetof(GHOST_INFO, lapTimeMs) == 60 && offsetof(GHOST_INFO, sampleCount) == 64);
static_assert(offsetof(GHOST_SAMPLE, pos) == 6 && offsetof(GHOST_SAMPLE, quat) == 12);

// Field `index` of the header: the text and its ';', without the NUL; a text
// that runs past its field runs into the next (which cuts it when printed
// after it) and stops at the header's end.
void PutField(std::string& header, size_t index, const std::string& text)
{
    const std::string printed = text + ";";
    const size_t at = index * kFieldBytes;
    const size_t n = std::min(printed.size(), GHOST_FILE_HEADER_BYTES - at);
    header.replace(at, n, printed, 0, n);
}

bool CarHasCheatMarks(int32_t car)
{
    if (car < 0 || car >= gCarCount || !gCarInfo) return false;
    return gCarInfo[car].cheatMarks[0] != 0 || gCarInfo[car].cheatMarks[1] != 0;
}

std::string CarName(int32_t car)
{
    if (car < 0 || car >= gCarCount || !gCarInfo) return "";
    return std::string(gCarInfo[car].name, strnlen(gCarInfo[car].name, sizeof gCarInfo[car].name));
}

std::string LevelDisplayName()
{
    const LEVEL_ENTRY* entry = GetLevelEntry(gSession.levelIndex);
    if (!entry) return "";
    return WideToUtf8(entry->displayName, GHOST_FILE_HEADER_BYTES);
}

// The header's car field (at offset 96, up to its ';', at most 32 characters)
// looked up among the catalogue's names without regard to case; the fallback
// car when no name matches.
int32_t CarOfHeader(const uint8_t* header)
{
    const char* field = reinterpret_cast<const char*>(header) + 3 * kFieldBytes;
    size_t n = 0;
    while (n < kFieldBytes && field[n] != ';') ++n;
    const std::string name(field, n);
    for (int32_t car = 0; !name.empty() && car < gCarCount && gCarInfo; ++car) {
        const std::string other = CarName(car);
        if (other.size() == name.size() &&
            std::equal(name.begin(), name.end(), other.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return car;
    }
    return GHOST_FALLBACK_CAR;
}

} // namespace

std::string BuildGhostFileHeader()
{
    std::string header(GHOST_FILE_HEADER_BYTES, ' ');
    char text[64];
    std::snprintf(text, sizeof text, "%-20s%1.2f", "Zapcar Ghost File", 1.01);
    PutField(header, 0, text);
    PutField(header, 1, LevelDisplayName());
    std::string marks;
    if (gSession.mirror) marks += "Mir:";
    if (gSession.reverse) marks += "Rev:";
    if (CarHasCheatMarks(gGhostBuffers.stored->carIndex)) marks += "Cht:";
    PutField(header, 2, marks);
    const GRID_ENTRY& first = gRaceSetup.entries[0];
    PutField(header, 3, CarName(first.car));
    PutField(header, 4, std::string(first.name, strnlen(first.name, sizeof first.name)));
    const uint32_t lap = gGhostBuffers.stored->lapTimeMs;
    std::snprintf(text, sizeof text, "%2u:%2u:%3u", unsigned(lap / 60000), unsigned(lap / 1000 % 60),
                  unsigned(lap % 1000));
    PutField(header, 5, text);
    PutField(header, 6, "");
    PutField(header, 7, "");
    return header;
}

std::string BuildGhostFileBytes()
{
    std::string bytes = BuildGhostFileHeader();
    bytes.append(reinterpret_cast<const char*>(gGhostBuffers.stored), sizeof(GHOST_INFO));
    bytes.append(reinterpret_cast<const char*>(gGhostBuffers.storedSamples), kSamplesBytes);
    char level[RACE_SETUP_FOLDER_SIZE] = {};
    std::memcpy(level, gRaceSetup.levelFolder, sizeof level);
    bytes.append(level, sizeof level);
    const uint32_t crc = Crc32Words(bytes.data(), int32_t(bytes.size()));
    for (int i = 0; i < 4; ++i) bytes.push_back(char(uint8_t(crc >> (8 * i))));
    return bytes;
}

bool ReadGhostFileBytes(const uint8_t* bytes, size_t size)
{
    if (!bytes || size != GHOST_FILE_BYTES) return false;
    const char* level = reinterpret_cast<const char*>(bytes + GHOST_FILE_LEVEL_OFFSET);
    if (strncmp(level, gRaceSetup.levelFolder, RACE_SETUP_FOLDER_SIZE) != 0) return false;
    const uint8_t* c = bytes + GHOST_FILE_CRC_OFFSET;
    const uint32_t stored = uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
    if (stored != Crc32Words(bytes, int32_t(GHOST_FILE_CRC_OFFSET))) return false;
    GHOST_INFO info;
    std::memcpy(&info, bytes + kInfoOffset, sizeof info);
    if (info.sampleCount < 1 || info.sampleCount > GHOST_SAMPLE_COUNT) return false;
    info.carIndex = CarOfHeader(bytes);
    info.playerName[sizeof info.playerName - 1] = 0;
    *gGhostBuffers.stored = info;
    std::memcpy(gGhostBuffers.storedSamples, bytes + kSamplesOffset, kSamplesBytes);
    return true;
}

std::string GhostFilePath(const char* extension)
{
    const char* path = GetBestTimesPath(gSession.levelIndex, gSession.reverse != 0, gSession.mirror != 0, extension);
    return path ? path : "";
}

bool SaveGhostFile()
{
    if (!gGhostValid) return false;
    const std::string path = GhostFilePath("LapLocal");
    if (path.empty()) return false;
    SAVE_FILE_OPTIONS options;
    options.guarded = true;
    std::string reason;
    return WriteSaveFile(path, BuildGhostFileBytes(), options, &reason);
}

bool LoadGhostFile()
{
    if (!gGhostsEnabled) return false;
    const std::string path = GhostFilePath(gSession.trialGhost ? "LapLocal" : "LapDownLoad");
    if (path.empty()) return false;
    FILE* file = OpenRegularGameFile(path.c_str());
    if (!file) return false;
    std::vector<uint8_t> bytes(GHOST_FILE_BYTES + 1);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    if (!ReadGhostFileBytes(bytes.data(), got)) return false;
    gGhostValid = true;
    return true;
}
