/*
 * Checks that the word-based checksum counts complete four-byte groups only, and that the file
 * variant agrees with it over the same bytes. The memory function supplies the expected values for
 * the file function, so the fixed constant in the first test anchors both. Each file test works on
 * its own temporary stream and closes it at the end.
 */
#include "platform/crc32.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Crc32Words, WorkedValuesAndPartialWords) {
    struct { const char* bytes; int32_t count; uint32_t crc; } cases[] = {
        {"abcd", 4, 0xBEBDE4A2u},
        {"abcde", 5, 0xBEBDE4A2u},     // trailing bytes are ignored
        {"abcdefg", 7, 0xBEBDE4A2u},
        {"", 0, 0u},
        {"a", 1, 0u},
        {"ab", 2, 0u},
        {"abc", 3, 0u},
        {"abcd", -4, 0u},
    };
    for (const auto& c : cases) EXPECT_EQ(Crc32Words(c.bytes, c.count), c.crc) << c.bytes << " " << c.count;
    EXPECT_EQ(Crc32Words(nullptr, 0), 0u);
    // Both lengths hold two full words (11 / 4 = 2), so the extra "ijk" must not change the
    // result.
    EXPECT_EQ(Crc32Words("abcdefgh", 8), Crc32Words("abcdefghijk", 11));
    EXPECT_NE(Crc32Words("abcdefgh", 8), Crc32Words("abcd", 4));
    EXPECT_NE(Crc32Words("abcd", 4), Crc32Words("dcba", 4));
}

// A read-write temporary file holding `bytes`.
FILE* TempFileWith(const char* bytes, size_t size) {
    FILE* f = std::tmpfile();
    // Leaves the position at the end of the data; the append test writes its checksum straight
    // after it.
    std::fwrite(bytes, 1, size, f);
    return f;
}

TEST(FileCrc32, KeepsTheStreamPosition) {
    const char text[] = "abcdefghijkl";
    FILE* f = TempFileWith(text, 12);
    ASSERT_NE(f, nullptr);
    for (long position : {0L, 5L, 12L}) {
        std::fseek(f, position, SEEK_SET);
        EXPECT_EQ(FileCrc32(f, false), Crc32Words(text, 12));
        EXPECT_EQ(std::ftell(f), position);
        // With the flag set the last four bytes are left out: 12 - 4 = 8.
        EXPECT_EQ(FileCrc32(f, true), Crc32Words(text, 8));
        EXPECT_EQ(std::ftell(f), position);
    }
    // Reading continues where it was.
    std::fseek(f, 5, SEEK_SET);
    FileCrc32(f, false);
    EXPECT_EQ(std::fgetc(f), 'f');
    std::fclose(f);
}

TEST(FileCrc32, AppendedValueChecksWithSkip) {
    const char body[] = "ghost file body!";  // 16 bytes
    FILE* f = TempFileWith(body, 16);
    ASSERT_NE(f, nullptr);
    std::fflush(f);
    uint32_t crc = FileCrc32(f, false);
    EXPECT_EQ(crc, Crc32Words(body, 16));
    // Low byte first. The file grows to 20 bytes, and skipping the last four covers the original
    // 16 again.
    unsigned char le[4] = {uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24)};
    EXPECT_EQ(std::fwrite(le, 1, 4, f), 4u);  // written where the position was left: the end
    std::fflush(f);
    EXPECT_EQ(std::ftell(f), 20);
    EXPECT_EQ(FileCrc32(f, true), crc);
    EXPECT_EQ(std::ferror(f), 0);
    std::fclose(f);
}

TEST(FileCrc32, ShortAndEmptyFiles) {
    FILE* empty = std::tmpfile();
    EXPECT_EQ(FileCrc32(empty, false), 0u);
    EXPECT_EQ(FileCrc32(empty, true), 0u);
    std::fclose(empty);
    FILE* tiny = TempFileWith("abc", 3);
    EXPECT_EQ(FileCrc32(tiny, true), 0u);
    EXPECT_EQ(std::ftell(tiny), 3);
    std::fclose(tiny);
}

}  // namespace
