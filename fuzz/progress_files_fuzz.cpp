// libFuzzer target for the three progress readers. The first byte picks the
// reader: 0 the progress file, 1 a stunt-arena record, 2 the custom progress
// text, 3 a progress file sealed with correct CRC words (so the record checks
// behind the CRCs are reached). A read that succeeds must give a valid star
// record whose image rebuilds byte for byte; the custom text may only set the
// level progress it names, and only to 0..127.
//
//   build/fuzz/fuzz/progress_files_fuzz -max_len=4096 corpus/
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "level/level_queries.h"
#include "race/progress.h"

static void Check(bool ok) {
    if (!ok) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t reader = data[0] % 4;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (reader == 0 || reader == 3) {
        std::string image(bytes);
        if (reader == 3) {
            image.resize(PROGRESS_FILE_SIZE);
            std::memcpy(image.data(), "KTP1", 4);
            GAME_PROGRESS game;
            STAR_PROGRESS stars;
            std::memcpy(&game, image.data() + 4, sizeof game);
            std::memcpy(&stars, image.data() + 4 + sizeof game, sizeof stars);
            game.crc = GameProgressCrc(game);
            stars.crc = StarProgressCrc(stars);
            image = BuildProgressImage(game, stars);
        }
        GAME_PROGRESS game{};
        STAR_PROGRESS stars{};
        if (ReadProgressImage(image, &game, &stars)) {
            Check(ValidateStarProgress(stars));
            Check(BuildProgressImage(game, stars) == image.substr(0, PROGRESS_FILE_SIZE));
        } else {
            Check(game.crc == 0 && stars.crc == 0 && stars.total == 0);
        }
    } else if (reader == 1) {
        STAR_PROGRESS record{};
        if (ReadStuntRecordImage(bytes, &record)) {
            Check(ValidateStarProgress(record) && record.crc == StarProgressCrc(record));
            Check(std::memcmp(&record, bytes.data(), sizeof record) == 0);
        }
    } else {
        // Levels 13..19 share a scratch cell and are left out.
        auto kept = [](int32_t level) { return level <= 12 || level >= 20; };
        for (int32_t level = 0; level < LEVEL_MAX; ++level)
            if (kept(level)) *GetLevelProgressFlags(level) = -5;
        ReadCustomProgressText(bytes);
        for (int32_t level = 0; level < LEVEL_MAX; ++level) {
            if (!kept(level)) continue;
            const int32_t value = *GetLevelProgressFlags(level);
            Check(value == -5 || (level > 19 && level < gLevelCount && value >= 0 && value <= 127));
        }
    }
    return 0;
}
