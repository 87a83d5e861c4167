// The English text table: every id has a text, the framework's ids say what
// the menus expect, its formats are ones the formatter knows, and the longer
// texts fit where they are shown.
#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <string>

#include "frontend/menu/menu_font.h"
#include "frontend/menu/text_table.h"
#include "platform/text_format.h"
#include "race/race_fixture.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "test_support.h"

namespace {

TEST(TextTable, EveryIdAndLanguageHasAText)
{
    for (int id = 0; id < TEXT_COUNT + LANGUAGE_COUNT; ++id) {
        ASSERT_NE(kEnglishTexts[id], nullptr) << id;
        EXPECT_NE(kEnglishTexts[id][0], L'\0') << id;
    }
    struct Case {
        int id;
        const wchar_t* text;
    };
    const Case cases[] = {
        {0, L"Main Menu"},
        {1, L"Press START To Play"},
        {2, L"Language"},
        {3, L"Options"},
        {34, L"Quit Kestrune?"},
        {74, L"On"},
        {75, L"Off"},
        {76, L"Yes"},
        {77, L"No"},
        {113, L"Network Protocol"},
        {140, L"Player     "},
        {173, L"be crowned \"Kestrune Master\"!"},
        {195, L"???"},
        {225, L"You Have %ld Attempts Left"},
        {273, L"CONGRATULATIONS!\n%s TRACKS ARE NOW\nAVAILABLE IN REVERSE MODE\n(Press DOWN on Track Selection screen)\n"},
        {276, L"NEW GAME MODE!\n\"TINDREL FERRAGO\"\nHAS BEEN UNLOCKED\n"},
        {336, L"%s place: %S"},
        {454, L"%d%% (%d of %d)"},
        {477, L"\u0082 Display Friends List"},
        {525, L"\u0080 Select"},
        {529, L"\u0080 Select \u0081 Back"},
        {549, L"Shockwave"},
        {569, L"Global Pulse"},
        {571, L"Player Name"},
        {575, L"Reconnect controller"},
    };
    for (const Case& c : cases) EXPECT_STREQ(kEnglishTexts[c.id], c.text) << c.id;
    const wchar_t* languages[LANGUAGE_COUNT] = {L"English",  L"Fran\u00e7ais", L"Deutsch", L"Italiano", L"Espa\u00f1ol",
                                                L"Nihongo",  L"Portuguese",    L"Korean",  L"Chinese"};
    for (int i = 0; i < LANGUAGE_COUNT; ++i) EXPECT_STREQ(kLanguageNames[i], languages[i]) << i;
}

TEST(TextTable, LoadDefaultTextsPointsAtTheEnglishTexts)
{
    const wchar_t* saved[TEXT_COUNT];
    std::copy(gTextTable, gTextTable + TEXT_COUNT, saved);
    std::fill(gTextTable, gTextTable + TEXT_COUNT, nullptr);
    LoadDefaultTexts();
    for (int id = 0; id < TEXT_COUNT; ++id) ASSERT_EQ(gTextTable[id], kEnglishTexts[id]) << id;
    std::copy(saved, saved + TEXT_COUNT, gTextTable);
}

// Formatted with no arguments, a conversion the formatter knows prints
// nothing; one it does not know would stay in the text.
TEST(TextTable, FormatsAreOnesTheFormatterKnows)
{
    for (int id = 0; id < TEXT_COUNT; ++id) {
        std::wstring text = kEnglishTexts[id];
        for (size_t at; (at = text.find(L"%%")) != std::wstring::npos;) text.erase(at, 2);
        wchar_t out[512];
        FormatWideText(out, 512, text.c_str(), nullptr, 0);
        EXPECT_EQ(std::wcschr(out, L'%'), nullptr) << "text " << id << ": " << testing::PrintToString(text);
    }
}

// The weapon help pages show a description centred under the weapon's
// picture in a 480 x 336 box: at most four lines, each within the box.
TEST(TextTable, WeaponDescriptionsFitTheirHelpPage)
{
    const std::filesystem::path content = kstest::GeneratedContent();
    ASSERT_FALSE(content.empty()) << "the content generator did not run";
    kstest::ScopedCurrentDir cwd(content);
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    BeginRenderFrame(facade);
    ASSERT_EQ(CreateMenuFont(), TEXT_OK);
    for (int page = 0; page < 11; ++page) {
        const wchar_t* title = kEnglishTexts[549 + 2 * page];
        const wchar_t* description = kEnglishTexts[550 + 2 * page];
        float width = 0.0f, height = 0.0f;
        ASSERT_EQ(GetTextExtent(title, &width, &height), TEXT_OK);
        EXPECT_LE(width, 440.0f) << testing::PrintToString(std::wstring(title));
        ASSERT_EQ(GetTextExtent(description, &width, &height), TEXT_OK);
        EXPECT_LE(width, 440.0f) << testing::PrintToString(std::wstring(description));
        EXPECT_LE(height, 4.0f * 37.0f) << testing::PrintToString(std::wstring(description));
    }
    DestroyMenuFont();
    DestroyRenderer(facade);
}

}  // namespace
