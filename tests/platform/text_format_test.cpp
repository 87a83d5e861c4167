/*
 * Feeds formats with typed arguments to FormatWideText and compares the text that comes out, then
 * checks WideToUtf8 in the same table style. Most rows pass through the helper Format, which
 * supplies the buffer and checks the terminator. The first two tables have room for their whole
 * results, while the capacity test passes small buffers to see where the text is cut. The tests
 * share no state and need no order.
 */
#include "platform/text_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The buffer starts full of '#', so a terminator at out[n] must have been written by the call, and
// n must be the length without it. The one spare element lies beyond the capacity that is passed
// on.
std::wstring Format(const wchar_t* format, std::vector<TEXT_ARG> args, size_t capacity = 64)
{
    std::vector<wchar_t> out(capacity + 1, L'#');
    const size_t n = FormatWideText(out.data(), capacity, format, args.data(), args.size());
    EXPECT_EQ(out[n], L'\0');
    return std::wstring(out.data());
}

TEST(TextFormat, Conversions)
{
    struct Case {
        const wchar_t* format;
        std::vector<TEXT_ARG> args;
        const wchar_t* expected;
    };
    // The sign counts towards the width: -5 becomes " -5" under %3d and "-05" under %03d, three
    // characters each.
    const Case cases[] = {
        {L"%s place: %S", {TEXT_ARG::Wide(L"3rd"), TEXT_ARG::Narrow("Ann")}, L"3rd place: Ann"},
        {L"Time: %02d:%02d:%03d", {TEXT_ARG::Int(1), TEXT_ARG::Int(2), TEXT_ARG::Int(45)}, L"Time: 01:02:045"},
        {L"%d.", {TEXT_ARG::Int(17)}, L"17."},
        {L"%3d|%d", {TEXT_ARG::Int(-5), TEXT_ARG::Int(-120)}, L" -5|-120"},
        {L"%03d", {TEXT_ARG::Int(-5)}, L"-05"},
        {L"%S", {TEXT_ARG::Narrow("Bj\xc3\xb6rn \xe2\x82\xac \xf0\x9f\x9a\x97")}, L"Bj\u00f6rn \u20ac \U0001F697"},
        {L"%S", {TEXT_ARG::Narrow("a\xff" "b\xc3")}, L"a\u00ffb\u00c3"},   // broken UTF-8: bytes stand for themselves
        {L"100%% %q %n %p %", {}, L"100% %q %n %p %"},                      // unknown conversions stay as text
        {L"%s and %s", {TEXT_ARG::Wide(L"one")}, L"one and "},              // a missing argument prints nothing
        {L"%d %s", {TEXT_ARG::Wide(L"x"), TEXT_ARG::Int(1)}, L" "},        // neither of the wrong kind
        {nullptr, {}, L""},
    };
    for (const Case& c : cases) EXPECT_EQ(Format(c.format, c.args), c.expected) << (c.format ? c.format : L"null");
}

// The formats mean what they meant where the texts were written: %s wide,
// %S narrow, int and long 32 bits.
TEST(TextFormat, WindowsMeanings)
{
    struct Case {
        const wchar_t* format;
        std::vector<TEXT_ARG> args;
        const wchar_t* expected;
    };
    const wchar_t* longName = L"Championship of the Northern Lakes";
    // Values are cut to the size the format names before they are printed: 4294967297 is 2^32 + 1,
    // so %ld gives 1 while %lld keeps it whole, and %hd turns 70000 into 70000 - 65536 = 4464.
    // Precision limits text but sets a minimum of digits for integers, hence -007 from %.3d.
    const Case cases[] = {
        {L"You Have %ld Attempts Left", {TEXT_ARG::Int(3)}, L"You Have 3 Attempts Left"},
        {L"%ld|%d|%lld", {TEXT_ARG::Int(4294967297), TEXT_ARG::Int(4294967295), TEXT_ARG::Int(4294967297)},
         L"1|-1|4294967297"},
        {L"%lu|%u|%llu", {TEXT_ARG::Int(-1), TEXT_ARG::Int(-2), TEXT_ARG::Int(-1)},
         L"4294967295|4294967294|18446744073709551615"},
        {L"%hd|%I64d", {TEXT_ARG::Int(70000), TEXT_ARG::Int(-5000000000)}, L"4464|-5000000000"},
        {L"%d%% (%d of %d)", {TEXT_ARG::Int(50), TEXT_ARG::Int(1), TEXT_ARG::Int(2)}, L"50% (1 of 2)"},
        {L"%.22s", {TEXT_ARG::Wide(longName)}, L"Championship of the No"},
        {L"%.22s!", {TEXT_ARG::Wide(L"Short")}, L"Short!"},
        {L"[%.3S]", {TEXT_ARG::Narrow("\xc3\xa9t\xc3\xa9s")}, L"[\u00e9t\u00e9]"},   // code points, not bytes
        {L"[%-6s|%6s|%-3S]", {TEXT_ARG::Wide(L"ab"), TEXT_ARG::Wide(L"cd"), TEXT_ARG::Narrow("e")}, L"[ab    |    cd|e  ]"},
        {L"%02d:%02d:%03d", {TEXT_ARG::Int(7), TEXT_ARG::Int(0), TEXT_ARG::Int(5)}, L"07:00:005"},
        {L"%02u|%04u|%-4d|%+d|% d", {TEXT_ARG::Int(3), TEXT_ARG::Int(42), TEXT_ARG::Int(-7), TEXT_ARG::Int(9), TEXT_ARG::Int(9)},
         L"03|0042|-7  |+9| 9"},
        {L"%x %X %.3d", {TEXT_ARG::Int(255), TEXT_ARG::Int(48879), TEXT_ARG::Int(-7)}, L"ff BEEF -007"},
        {L"%c%c", {TEXT_ARG::Int(L'\u2190'), TEXT_ARG::Int('x')}, L"\u2190x"},
        {L"%5.1f KPH", {TEXT_ARG::Float(42.46)}, L" 42.5 KPH"},
        {L"%.3f|%.0f|%1.2f|%.2f", {TEXT_ARG::Float(1.0), TEXT_ARG::Float(59.9), TEXT_ARG::Float(-0.125), TEXT_ARG::Float(1e20)},
         L"1.000|60|-0.12|100000000000000000000.00"},
        {L"FPS: %.0f", {TEXT_ARG::Float(59.6)}, L"FPS: 60"},
        {L"%f|%d", {TEXT_ARG::Int(1), TEXT_ARG::Float(1.0)}, L"|"},   // wrong kinds print nothing
    };
    for (const Case& c : cases) EXPECT_EQ(Format(c.format, c.args, 512), c.expected) << c.format;
}

TEST(TextFormat, StopsAtTheCapacity)
{
    // The capacity includes the terminator: 12 leaves room for 11 characters, which is exactly
    // "16th place:".
    EXPECT_EQ(Format(L"%s place: %S", {TEXT_ARG::Wide(L"16th"), TEXT_ARG::Narrow("A long player name")}, 12),
              L"16th place:");
    EXPECT_EQ(Format(L"%05d", {TEXT_ARG::Int(7)}, 3), L"00");
    EXPECT_EQ(Format(L"Playing %.22s", {TEXT_ARG::Wide(L"Championship of the Northern Lakes")}, 16), L"Playing Champio");
    // Padding is cut like any other text: of the x and its 19 blanks, seven characters fit.
    EXPECT_EQ(Format(L"%-20s|", {TEXT_ARG::Wide(L"x")}, 8), L"x      ");
    EXPECT_EQ(Format(L"%.2f KPH", {TEXT_ARG::Float(-1e300)}, 6), L"-1000");
    EXPECT_EQ(Format(L"%099d", {TEXT_ARG::Int(1)}, 4), L"000");
    // 1e300 has 301 digits before the point; the point and two decimals make 304.
    EXPECT_EQ(Format(L"%.2f", {TEXT_ARG::Float(1e300)}, 512).size(), 304u) << "the largest numbers are written whole";
    wchar_t one[1] = {L'#'};
    EXPECT_EQ(FormatWideText(one, 1, L"abc", nullptr, 0), 0u);
    EXPECT_EQ(one[0], L'\0');
}

} // namespace

TEST(TextFormat, WideTextAsUtf8)
{
    struct Case {
        const wchar_t* text;
        size_t maxBytes;
        const char* utf8;
    };
    // maxBytes counts UTF-8 bytes: the e with acute accent needs two, so "ab" plus that letter
    // would take four where three are allowed. Two arrows of three bytes each likewise leave one
    // within five.
    const Case cases[] = {
        {L"Main Menu", 256, "Main Menu"},
        {L"\u00e9t\u00e9 \u2192 \U0001F3C1", 256, "\xc3\xa9t\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x8f\x81"},
        {L"ab\u00e9", 3, "ab"},              // a character that would not fit whole is cut
        {L"\u2192\u2192", 5, "\xe2\x86\x92"},
        {L"a\xD800" L"b", 256, "a\xef\xbf\xbd" "b"},  // a lone surrogate
        {nullptr, 256, ""},
        {L"abc", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(WideToUtf8(c.text, c.maxBytes), c.utf8) << c.maxBytes;
    // One past the last code point, 0x10FFFF, so the replacement character U+FFFD comes out. The
    // value needs a wchar_t wider than 16 bits.
    const wchar_t beyond[] = {wchar_t(0x110000), 0};
    EXPECT_EQ(WideToUtf8(beyond, 8), "\xef\xbf\xbd");
}
