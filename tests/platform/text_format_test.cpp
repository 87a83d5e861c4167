#include "platform/text_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
    const Case cases[] = {
        {L"%s place: %S", {TEXT_ARG::Wide(L"3rd"), TEXT_ARG::Narrow("Ann")}, L"3rd place: Ann"},
        {L"Time: %02d:%02d:%03d", {TEXT_ARG::Int(1), TEXT_ARG::Int(2), TEXT_ARG::Int(45)}, L"Time: 01:02:045"},
        {L"%d.", {TEXT_ARG::Int(17)}, L"17."},
        {L"%3d|%d", {TEXT_ARG::Int(-5), TEXT_ARG::Int(-120)}, L" -5|-120"},
        {L"%03d", {TEXT_ARG::Int(-5)}, L"-05"},
        {L"%S", {TEXT_ARG::Narrow("Bj\xc3\xb6rn \xe2\x82\xac \xf0\x9f\x9a\x97")}, L"Bj\u00f6rn \u20ac \U0001F697"},
        {L"%S", {TEXT_ARG::Narrow("a\xff" "b\xc3")}, L"a\u00ffb\u00c3"},   // broken UTF-8: bytes stand for themselves
        {L"100%% %x %n %", {}, L"100% %x %n %"},                            // unknown conversions stay as text
        {L"%s and %s", {TEXT_ARG::Wide(L"one")}, L"one and "},              // a missing argument prints nothing
        {L"%d %s", {TEXT_ARG::Wide(L"x"), TEXT_ARG::Int(1)}, L" "},        // neither of the wrong kind
        {nullptr, {}, L""},
    };
    for (const Case& c : cases) EXPECT_EQ(Format(c.format, c.args), c.expected) << (c.format ? c.format : L"null");
}

TEST(TextFormat, StopsAtTheCapacity)
{
    EXPECT_EQ(Format(L"%s place: %S", {TEXT_ARG::Wide(L"16th"), TEXT_ARG::Narrow("A long player name")}, 12),
              L"16th place:");
    EXPECT_EQ(Format(L"%05d", {TEXT_ARG::Int(7)}, 3), L"00");
    wchar_t one[1] = {L'#'};
    EXPECT_EQ(FormatWideText(one, 1, L"abc", nullptr, 0), 0u);
    EXPECT_EQ(one[0], L'\0');
}

} // namespace
