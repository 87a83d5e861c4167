// The tokenizer and number readers shared by the car and level text files.
#include "vehicle/parameter_tokenizer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Reads the text until ReadCarToken returns false, then checks that this last call left an empty
// string in the buffer, so each test that uses the helper also checks the end of text. An
// exception from the reader passes through to the caller, which TokenLengthLimit needs.
std::vector<std::string> Tokens(const std::string& text) {
    PARAM_STREAM stream;
    SetParamStreamText(&stream, text);
    std::vector<std::string> tokens;
    char token[PARAM_TOKEN_SIZE];
    while (ReadCarToken(token, &stream)) tokens.push_back(token);
    EXPECT_EQ(token[0], '\0');
    return tokens;
}

TEST(ParameterTokenizer, SeparatorsCommentsAndBraces) {
    const std::vector<std::string> expected = {"{", "BODY", "{", "MASS", "2.0", "}", "WHEEL", "0",
                                               "{", "A", "1", "2", "B", "'x", "y'", "}"};
    // Braces are tokens even with no space around them. A ';' comment runs to the end of the line,
    // while ";)" met outside a comment is only skipped, so "1;)2" gives 1 and 2. Inside a comment
    // ";)" does not end it, so the 3 is lost. Quotes do not group: 'x y' becomes two tokens.
    std::string text =
        "{BODY{MASS 2.0;comment MASS 9\n"
        "}WHEEL,0\t{\vA 1;)2 ; hidden ;) 3\n"
        "B\f'x y'}";
    EXPECT_EQ(Tokens(text), expected);
}

TEST(ParameterTokenizer, CrlfAndLfGiveTheSameTokens) {
    std::string lf = "{\n  NAME x ; note\n  TOPEND 3 ;) ACC 4\n}\n";
    std::string crlf;
    // Only the line ends differ between the two texts, so a '\r' kept as part of a token would
    // show up in the comparison.
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(Tokens(lf), Tokens(crlf));
    EXPECT_EQ(Tokens(lf), (std::vector<std::string>{"{", "NAME", "x", "TOPEND", "3", "ACC", "4", "}"}));
}

TEST(ParameterTokenizer, EmptyAndCommentOnlyTextsHaveNoToken) {
    EXPECT_TRUE(Tokens("").empty());
    // The comment ends with the text, without a newline to close it.
    EXPECT_TRUE(Tokens(" ,\r\n; only a comment").empty());
}

TEST(ParameterTokenizer, TokenLengthLimit) {
    // 255 characters is the longest accepted token, and the token after it must still be read.
    EXPECT_EQ(Tokens(std::string(255, 'a') + " b"), (std::vector<std::string>{std::string(255, 'a'), "b"}));

    testing::internal::CaptureStderr();
    try {
        Tokens(std::string(256, 'a'));
        // The capture has to be closed on this path too, because GoogleTest allows just one stderr
        // capture at a time.
        testing::internal::GetCapturedStderr();
        FAIL() << "a 256-character token was accepted";
    } catch (const std::runtime_error& e) {
        // The log line has the "ASSET: " prefix and a newline; the exception carries the bare
        // message.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "ASSET: Initialisation Error: Car parameter token is too long\n");
        EXPECT_STREQ(e.what(), "Initialisation Error: Car parameter token is too long");
    }
}

TEST(ParameterTokenizer, TokenComparisonIgnoresCase) {
    EXPECT_TRUE(CarTokenEquals("handling", "Handling"));
    EXPECT_TRUE(CarTokenEquals("HANDLING", "Handling"));
    EXPECT_FALSE(CarTokenEquals("Handlin", "Handling"));
    EXPECT_FALSE(CarTokenEquals("Handlings", "Handling"));
}

TEST(ParameterTokenizer, ScanIntLikePercentD) {
    // next is what ParamPeek must show after the scan, PARAM_END once the text is used up. value
    // is compared only when ok is true.
    struct Case { const char* text; bool ok; int32_t value; int next; };
    const Case cases[] = {
        {"42", true, 42, PARAM_END},
        {" \r\n\t-7}", true, -7, '}'},
        {"+3x", true, 3, 'x'},
        {"2147483647", true, INT32_MAX, PARAM_END},
        {"-2147483648", true, INT32_MIN, PARAM_END},
        {"2147483648", false, 0, PARAM_END},
        {"99999999999999999999", false, 0, PARAM_END},
        {",5", false, 0, ','},           // commas are not skipped
        {";5\n", false, 0, ';'},         // nor comments
        {"-", false, 0, PARAM_END},
        {"", false, 0, PARAM_END},
    };
    for (const Case& c : cases) {
        PARAM_STREAM stream;
        SetParamStreamText(&stream, c.text);
        int32_t value = 0;
        EXPECT_EQ(ScanParamInt(&stream, &value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
        EXPECT_EQ(ParamPeek(&stream), c.next) << c.text;
    }
}

// A refused token must still store 0. Reading stops at the first character that does not fit, so
// "0x10" gives 0 and "42.5.000000" gives 42.5. Too large for a float is an error, too small
// becomes 0.
struct NumberCase {
    const char* token;
    bool ok;
    float value;
};

// The number table of the car reader, then the limits of single precision.
const NumberCase kNumbers[] = {
    {"1.8f", true, 1.8f},        {"0.0f", true, 0.0f},       {"-2.5F", true, -2.5f},
    {"1e-3f", true, 0.001f},     {"2500", true, 2500.0f},    {"42.5.000000", true, 42.5f},
    {"1.8foo", true, 1.8f},      {"f", true, 0.0f},          {"nan", false, 0.0f},
    {"inf", false, 0.0f},        {"1e100", false, 0.0f},     {"-inf", false, 0.0f},
    {"1e400", false, 0.0f},      {"+1.5", true, 1.5f},       {".5", true, 0.5f},
    {"0x10", true, 0.0f},        {"3.4028234e38", true, 3.4028234e38f},
    {"3.5e38", false, 0.0f},     {"1e-400", true, 0.0f},
};

TEST(ParameterTokenizer, NumberTable) {
    for (const NumberCase& c : kNumbers) {
        PARAM_STREAM stream;
        SetParamStreamText(&stream, std::string(c.token) + " next");
        // Starting from -1 shows that the reader itself wrote the 0 of the failing cases.
        float value = -1.0f;
        testing::internal::CaptureStderr();
        bool ok = ReadParamNumber(&stream, &value, "numbers.txt");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, c.ok) << c.token;
        EXPECT_EQ(value, c.value) << c.token;
        if (c.ok) {
            EXPECT_EQ(err, "") << c.token;
        } else {
            EXPECT_EQ(err, std::string("numbers.txt: invalid numeric value ") + c.token + "\n");
        }
        char next[PARAM_TOKEN_SIZE];
        ASSERT_TRUE(ReadCarToken(next, &stream));
        EXPECT_STREQ(next, "next") << "the whole token is used up: " << c.token;
    }
}

TEST(ParameterTokenizer, NumberAtEndOfTextFails) {
    PARAM_STREAM stream;
    SetParamStreamText(&stream, " ; nothing\n");
    float value = -1.0f;
    EXPECT_FALSE(ReadParamNumber(&stream, &value, "x"));
    EXPECT_EQ(value, 0.0f);
}

TEST(ParameterTokenizer, NumbersIgnoreTheProcessLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the string that the pointer refers to.
    std::string saved = previous ? previous : "C";
    const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "nl_NL.UTF-8", "ru_RU.UTF-8"};
    const char* found = nullptr;
    for (const char* name : commaLocales)
        if (std::setlocale(LC_ALL, name)) {
            found = name;
            break;
        }
    if (!found) GTEST_SKIP() << "no comma-decimal locale installed";
    EXPECT_EQ(*std::localeconv()->decimal_point, ',');
    PARAM_STREAM stream;
    // A reader that followed the locale would stop at the point and give 1 for "1.75".
    SetParamStreamText(&stream, "1.75 2,5");
    float a = 0, b = 0, c = 0;
    bool okA = ReadParamNumber(&stream, &a, "x");
    bool okB = ReadParamNumber(&stream, &b, "x");
    bool okC = ReadParamNumber(&stream, &c, "x");
    // Restored before the checks, so the comma locale does not leak into other tests.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_TRUE(okA && okB && okC);
    EXPECT_EQ(a, 1.75f);
    EXPECT_EQ(b, 2.0f);  // ',' separates
    EXPECT_EQ(c, 5.0f);
}

TEST(ParameterTokenizer, LoadsAFileFromItsCurrentPosition) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs("skip{ A }", file);
    // Moves past "skip", and C also requires a reposition between writing and reading the same
    // stream.
    std::fseek(file, 4, SEEK_SET);
    PARAM_STREAM stream;
    ASSERT_TRUE(LoadParamStream(&stream, file));
    std::fclose(file);
    // Checked after fclose, so the stream must hold its own copy of the text.
    EXPECT_EQ(stream.text, "{ A }");
}

} // namespace
