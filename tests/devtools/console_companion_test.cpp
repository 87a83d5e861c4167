/*
 * Checks the companion console from its helper functions up to the terminal itself. The first
 * tests call completion, line classification, history, line splitting, storage and UTF-8 decoding
 * directly with fixed values. The later ones use TerminalFixture, where typed bytes edit the input
 * line, and a submitted line is echoed to the store and queued in the ring of the ConsoleChannel.
 * What the terminal draws is read back from a pipe. The channel, the terminal and the stopped flag
 * are all reached through one CompanionState, so that state has to be wired up before any key is
 * fed.
 */
#include "devtools/console_companion.h"
#include "devtools/console_completion.h"
#include "devtools/console_log.h"
#include "devtools/console_terminal.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <regex>
#include <unistd.h>

namespace {

using Words = std::vector<std::wstring>;

TEST(ConsoleCompanion, CompletionCandidatesFollowTheTable) {
    // Neither sorted nor in one case, so the results show that folders keep their list order and
    // that "c" also matches "Car00".
    const Words cars = {L"zed", L"car01", L"Car00", L"buggy"};
    struct Case {
        const char* name;
        std::wstring text;
        size_t caret;
        Words candidates;
        std::wstring head, tail;
    };
    // Used as "caret at the end". It lies far beyond any text, so the caret has to be limited to
    // the length of the line.
    const size_t end = std::wstring::npos;
    // Only the part of the word before the caret filters the candidates, while the whole word is
    // replaced. In "/pickup fireworks 5" with the caret at 10 the filter is "fi", the head is the
    // 8 characters of "/pickup " and the tail is " 5". Where nothing can be completed the list is
    // empty, though the head may still be filled. Commands come in table order, not sorted.
    const Case cases[] = {
        {"commands", L"/bo", end, {L"/botdebug", L"/bots", L"/botpickup", L"/botpaths", L"/botpickups"}, L"", L""},
        {"commands in capitals", L"/BO", end, {L"/botdebug", L"/bots", L"/botpickup", L"/botpaths", L"/botpickups"}, L"", L""},
        {"every command", L"/", end,
         {L"/help", L"/cars", L"/switchcar", L"/pickup", L"/pickups", L"/finishrace", L"/botdebug", L"/noclip",
          L"/freecam", L"/bots", L"/addbot", L"/removebot", L"/botpickup", L"/botpaths", L"/botpickups", L"/clear"},
         L"", L""},
        {"bot pickup's second argument", L"/botpickup 3 fi", end, {L"firework", L"fireworks"}, L"/botpickup 3 ", L""},
        {"bot pickup's first argument", L"/botpickup fi", end, {}, L"/botpickup ", L""},
        {"pickup names", L"/pickup e", end, {L"electropulse"}, L"/pickup ", L""},
        {"mid-word keeps head and tail", L"/pickup fireworks 5", 10, {L"firework", L"fireworks"}, L"/pickup ", L" 5"},
        {"car folders in list order", L"/switchcar c", end, {L"car01", L"Car00"}, L"/switchcar ", L""},
        {"remove bot", L"/removebot ", end, {L"all"}, L"/removebot ", L""},
        {"switches", L"/noclip o", end, {L"on", L"off"}, L"/noclip ", L""},
        {"bot debug", L"/botdebug ", end, {L"on", L"off", L"nav", L"paths"}, L"/botdebug ", L""},
        {"first word without a slash", L"bo", end, {}, L"", L""},
        {"an argument of a command without one", L"/help x", end, {}, L"/help ", L""},
        {"nothing typed", L"", end, {}, L"", L""},
        {"caret past the end", L"/cl", 99, {L"/clear"}, L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CompletionResult result = ComputeCompletions(c.text, c.caret, cars);
        EXPECT_EQ(result.candidates, c.candidates);
        EXPECT_EQ(result.head, c.head);
        EXPECT_EQ(result.tail, c.tail);
    }
    size_t caret = 0;
    const CompletionResult mid = ComputeCompletions(L"/pickup fireworks 5", 10, cars);
    // Head, candidate and tail are joined again, and the caret lands behind the candidate: 8 + 8 =
    // 16, before the " 5".
    EXPECT_EQ(AcceptCompletion(mid, 0, &caret), L"/pickup firework 5");
    EXPECT_EQ(caret, 16u);
}

TEST(ConsoleCompanion, LinesAreClassifiedByWholeWords) {
    struct Case {
        const wchar_t* line;
        LogLineKind kind;
    };
    // Matching ignores case but needs whole words, so "Errors" and "errorless" stay normal. If a
    // line holds both kinds of word, the error wins.
    const Case cases[] = {
        {L"Texture fallback used", LOG_WARNING},
        {L"Cannot open file", LOG_ERROR},
        {L"Errors: 0", LOG_NORMAL},
        {L"failure", LOG_NORMAL},
        {L"ERROR: Intentional exception for console survival test", LOG_ERROR},
        {L"[WARNING] Unknown command or arguments. Use /help.", LOG_WARNING},
        {L"a warning and an error", LOG_ERROR},
        {L"x_error", LOG_ERROR},  // '_' is no letter or digit: the word stands
        {L"Missing", LOG_WARNING},
        {L"errorless", LOG_NORMAL},
        {L"PASS frontend: 10 polygons", LOG_NORMAL},
        {L"\u00e9error", LOG_NORMAL},  // a letter before it
    };
    // The wide text is narrowed character by character only to label a failure; the check itself
    // uses the wide line.
    for (const Case& c : cases) EXPECT_EQ(ClassifyLogLine(c.line), c.kind) << std::string(c.line, c.line + std::wcslen(c.line));
    EXPECT_TRUE(ContainsWord(L"fail failed", L"failed"));
    EXPECT_TRUE(ContainsWord(L"failedfail fail", L"fail"));  // a later occurrence counts
    EXPECT_FALSE(ContainsWord(L"failed", L"fail"));
}

TEST(ConsoleCompanion, CrashMessagesAreTheLinesThatEndARun) {
    EXPECT_TRUE(IsCrashMessageLine("ERROR: No cars found."));
    EXPECT_TRUE(IsCrashMessageLine("FATAL: out of memory"));
    EXPECT_TRUE(IsCrashMessageLine("[ERROR] Exception c0000005 at 0x1. Crash report: logs/x.log"));
    // The [ERROR] tag alone does not end a run: the line above counts because "Exception" follows
    // the tag.
    EXPECT_FALSE(IsCrashMessageLine("[ERROR] Intentional crash for console survival test."));
    // The match is made at the very start of the line, so a leading blank is enough to miss.
    EXPECT_FALSE(IsCrashMessageLine(" ERROR: indented"));
}

TEST(ConsoleCompanion, HistoryStoresRepeatsOnceAndRecallsFromAnEmptyLine) {
    CommandHistory history;
    std::wstring input;
    EXPECT_FALSE(history.Recall(-1, input));  // empty history
    // The same line twice in a row is stored once, so Up does not have to step through copies.
    history.Add(L"/cars");
    history.Add(L"/cars");
    EXPECT_EQ(history.Entries().size(), 1u);
    history.Add(L"/pickups");
    input = L"typed";
    // Recalling here would overwrite text the user has typed but not sent.
    EXPECT_FALSE(history.Recall(-1, input));  // only from an empty line
    EXPECT_EQ(input, L"typed");
    input.clear();
    EXPECT_FALSE(history.Recall(+1, input));  // and only towards older entries
    EXPECT_TRUE(history.Recall(-1, input));
    EXPECT_EQ(input, L"/pickups");
    EXPECT_TRUE(history.Recall(-1, input));
    EXPECT_EQ(input, L"/cars");
    EXPECT_TRUE(history.Recall(-1, input));  // never below the oldest
    EXPECT_EQ(input, L"/cars");
    EXPECT_TRUE(history.Recall(+1, input));
    EXPECT_EQ(input, L"/pickups");
    EXPECT_TRUE(history.Recall(+1, input));  // past the newest: cleared, browsing ends
    EXPECT_EQ(input, L"");
    EXPECT_FALSE(history.Browsing());

    CommandHistory full;
    // 101 entries go into a history that holds 100, so the oldest, "/c0", is dropped.
    for (int i = 0; i < 101; ++i) full.Add(L"/c" + std::to_wstring(i));
    ASSERT_EQ(full.Entries().size(), 100u);
    EXPECT_EQ(full.Entries().front(), L"/c1");
    EXPECT_EQ(full.Entries().back(), L"/c100");
}

TEST(ConsoleCompanion, SplitterCutsLinesAndLongPartialLines) {
    LogSplitter splitter;
    std::vector<std::string> lines;
    // Each line arrives as a view, so it is copied into a string to outlast the callback.
    auto keep = [&lines](std::string_view line) { lines.emplace_back(line); };
    // The carriage return is removed with the line feed, and "par" has no line end yet, so it
    // waits for the next Feed.
    splitter.Feed("one\r\ntwo\npar", keep);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
    // The rest completes "partial", and the second line feed yields an empty line, which must be
    // kept.
    splitter.Feed("tial\n\n", keep);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "partial", ""}));
    lines.clear();
    // A text that never ends its line must not pile up without limit. Past 16384 characters it is
    // handed out in one piece and nothing stays pending.
    splitter.Feed(std::string(20000, 'x'), keep);  // no line feed at all
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 20000u);
    EXPECT_TRUE(splitter.Pending().empty());
    lines.clear();
    splitter.Feed(std::string(16384, 'y'), keep);  // not over the limit: still partial
    EXPECT_TRUE(lines.empty());
    // Flush hands out what is still waiting, so the last line is not lost when no line feed comes.
    splitter.Flush(keep);
    ASSERT_EQ(lines.size(), 1u);
}

TEST(ConsoleCompanion, StoreTrimsPastAMillionCharactersKeepingALine) {
    LogStore store;
    // Each line counts as 1000 characters: 15 for the time stamp, 983 of text and 2 more per line.
    // The total reaches 999000, still below the limit, so Append reports no trimming.
    for (int i = 0; i < 999; ++i) EXPECT_FALSE(store.Append({L"[00:00:00.000] ", std::wstring(983, L'a'), LOG_NORMAL}));
    EXPECT_EQ(store.Characters(), 999u * 1000u);
    // This line counts 15 + 1985 + 2 = 2002 and brings the total to 1001002. Whole lines are
    // dropped until at most 800000 remain: 202 lines of 1000 go, which leaves 799002.
    EXPECT_TRUE(store.Append({L"[00:00:00.000] ", std::wstring(1985, L'b'), LOG_NORMAL}));
    EXPECT_LE(store.Characters(), 800000u);
    EXPECT_GT(store.Characters(), 799000u);
    EXPECT_EQ(store.Lines().back().text[0], L'b');

    LogStore single;
    // One line over the limit by itself still reports a trim, but it is not dropped.
    EXPECT_TRUE(single.Append({L"", std::wstring(1200000, L'c'), LOG_NORMAL}));
    EXPECT_EQ(single.Lines().size(), 1u);  // at least one line stays
}

TEST(ConsoleCompanion, Utf8DecodingReplacesInvalidBytes) {
    EXPECT_EQ(DecodeUtf8("caf\xc3\xa9"), L"caf\u00e9");
    // The literal is split because "\xffb" would be read as a single hex escape.
    EXPECT_EQ(DecodeUtf8("a\xff" "b"), L"a\uFFFDb");
    // Each byte that cannot be decoded gives its own replacement character, so two stray bytes
    // give two.
    EXPECT_EQ(DecodeUtf8("\xe2\x82"), L"\uFFFD\uFFFD");        // cut short
    EXPECT_EQ(DecodeUtf8("\xc0\xaf"), L"\uFFFD\uFFFD");        // overlong
    EXPECT_EQ(DecodeUtf8("\xed\xa0\x80"), L"\uFFFD\uFFFD\uFFFD");  // a surrogate
    // The result is a single wchar_t, which needs the 32-bit type used on Linux.
    EXPECT_EQ(DecodeUtf8("\xf0\x9f\x9a\x97"), std::wstring(1, static_cast<wchar_t>(0x1F697)));
}

// A companion state on a heap block, with the terminal on a pipe.
struct TerminalFixture {
    std::unique_ptr<ConsoleChannel> channel = std::make_unique<ConsoleChannel>();
    CompanionState state;
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    std::unique_ptr<TerminalConsole> terminal;
    explicit TerminalFixture(const char* theme = "light") {
        // Starts both ring indices at 0, so the first command goes to slot 0.
        std::memset(static_cast<void*>(channel.get()), 0, sizeof(ConsoleChannel));
        state.channel = channel.get();
        // The output pipe does not block, so the read loop in Output ends when the pipe is empty
        // instead of waiting. If a pipe cannot be made, `terminal` stays null.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC | O_NONBLOCK) != 0) return;
        // Nobody reads while the terminal draws, so a whole burst of log lines has to fit into the
        // pipe.
        fcntl(out[1], F_SETPIPE_SZ, 1 << 20);
        // The variable is set only until the constructor ends, so the theme has to be read while
        // the terminal is being built. NO_COLOR is removed because it would switch the colours
        // off.
        kstest::ScopedEnv env{{"KESTRUNE_TEST_DEBUG_THEME", theme}};
        unsetenv("NO_COLOR");
        terminal = std::make_unique<TerminalConsole>(in[0], out[1], state);
        state.terminal = terminal.get();
    }
    ~TerminalFixture() {
        // The state lets go of the terminal before it is destroyed, and the descriptors are closed
        // only after that, so the terminal does not outlive them.
        state.terminal = nullptr;
        terminal.reset();
        for (int fd : {in[0], in[1], out[0], out[1]})
            if (fd >= 0) close(fd);
    }
    // Feeds the bytes to the terminal directly and not through the input pipe. Each call stands
    // for one read, which lets a test split a character over two calls.
    void Type(const std::string& bytes) {
        terminal->HandleBytes(bytes.data(), bytes.size());
        terminal->Flush();
    }
    // Empties the pipe, so each call returns only what was drawn since the last one.
    std::string Output() {
        std::string text;
        char chunk[65536];
        for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
        return text;
    }
};

TEST(ConsoleCompanion, KeysCompleteSubmitAndRecall) {
    TerminalFixture t;
    {
        // The folder list is shared state guarded by carMutex, so it is filled under the lock.
        std::lock_guard<std::mutex> lock(t.state.carMutex);
        t.state.carFolders = {"buggy", "car00"};
    }
    t.Type("/bo");
    EXPECT_TRUE(t.terminal->ListShown());
    // The selection starts on the first candidate: /botdebug, then /bots, then /botpickup.
    t.Type("\x1b[B\x1b[B");  // Down twice: the third candidate
    t.Type("\t");
    EXPECT_EQ(t.terminal->Input(), L"/botpickup");
    EXPECT_FALSE(t.terminal->ListShown());
    t.Type("\x15/switchcar c");  // Ctrl-U clears the line
    t.Type("\r");                // Enter with the list shown accepts
    EXPECT_EQ(t.terminal->Input(), L"/switchcar car00");
    t.Type("\r");  // and now submits
    EXPECT_EQ(t.terminal->Input(), L"");
    ASSERT_EQ(t.channel->writeIndex.load(), 1);
    EXPECT_STREQ(t.channel->commands[0], "/switchcar car00");
    // The read ends right after the escape byte, so it counts as the Escape key and not as the
    // start of an arrow sequence.
    t.Type("/he\x1b");  // Escape hides the list
    EXPECT_FALSE(t.terminal->ListShown());
    t.Type("\x15\x1b[A");  // Up on an empty line recalls
    EXPECT_EQ(t.terminal->Input(), L"/switchcar car00");
    EXPECT_FALSE(t.terminal->ListShown());
    t.Type("\x1b[B");  // past the newest: cleared
    EXPECT_EQ(t.terminal->Input(), L"");
    t.Type("caf\xc3");  // a character split over two reads
    t.Type("\xa9\xff");  // and an invalid byte
    EXPECT_EQ(t.terminal->Input(), L"caf\u00e9\uFFFD");
    // The line holds 5 characters with the caret at 5. Two steps left put it at 3, and Backspace
    // removes the "f" before it, which leaves the caret at 2.
    t.Type("\x1b[D\x1b[D\x7f");  // Left twice, Backspace
    EXPECT_EQ(t.terminal->Input(), L"ca\u00e9\uFFFD");
    EXPECT_EQ(t.terminal->Caret(), 2u);
    // Input beyond kMaxInput is dropped; the line stops growing there.
    t.Type(std::string(2000, 'k'));
    EXPECT_EQ(t.terminal->Input().size(), TerminalConsole::kMaxInput);
}

TEST(ConsoleCompanion, SubmitEchoesQueuesAndWarnsWhenFull) {
    TerminalFixture t;
    EXPECT_FALSE(SubmitConsoleCommand(t.state, L" \t "));  // only blanks: nothing
    EXPECT_TRUE(t.state.store.Lines().empty());
    SubmitConsoleCommand(t.state, L"/bogus");
    ASSERT_EQ(t.state.store.Lines().size(), 1u);
    EXPECT_EQ(t.state.store.Lines().back().text, L"> /bogus");
    EXPECT_EQ(t.state.store.Lines().back().kind, LOG_COMMAND_ECHO);
    EXPECT_EQ(t.channel->writeIndex.load(), 1);
    SubmitConsoleCommand(t.state, L"/clear");  // empties the store, then shows its echo, never queued
    ASSERT_EQ(t.state.store.Lines().size(), 1u);
    EXPECT_EQ(t.state.store.Lines().back().text, L"> /clear");
    EXPECT_EQ(t.channel->writeIndex.load(), 1);
    // The next write would move writeIndex from 1 to 2, onto readIndex. One slot always stays
    // free, because equal indices mean an empty ring.
    t.channel->readIndex = 2;  // 63 waiting from slot 2 on: the ring is full
    SubmitConsoleCommand(t.state, L"/cars");
    EXPECT_EQ(t.state.store.Lines().back().text, L"[WARNING] Command queue is full; wait for the game to respond.");
    EXPECT_EQ(t.state.store.Lines().back().kind, LOG_WARNING);
    EXPECT_EQ(t.channel->writeIndex.load(), 1);
    t.state.stopped = true;
    // Empties the ring, so that only the stopped flag can be the reason for taking nothing.
    t.channel->readIndex = 1;
    SubmitConsoleCommand(t.state, L"/help");  // a stopped game takes nothing
    EXPECT_EQ(t.channel->writeIndex.load(), 1);
    // /bogus, /clear, /cars and /help are all remembered, including the two that were never
    // queued; the blank line is not.
    EXPECT_EQ(t.state.history.Entries().size(), 4u);
}

TEST(ConsoleCompanion, LinesAreColouredAndThePromptKeepsTheTypedText) {
    struct Case {
        const char* theme;
        const char* warning;  // the warning line's 24-bit colour
    };
    const Case cases[] = {{"light", "\x1b[38;2;170;85;0m"}, {"dark", "\x1b[38;2;255;170;65m"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme);
        TerminalFixture t(c.theme);
        const std::string header = t.Output();
        // The date and time have the form of __DATE__ and __TIME__, where a one-digit day is
        // padded with a blank.
        EXPECT_TRUE(std::regex_search(header, std::regex("Kestrune 0\\.9\\.4  \\|  [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}")));
        t.Type("/pickup fire");
        // The output so far is thrown away, so the searches below see only what the burst drew.
        t.Output();
        // A burst of log lines (a second's worth at 1,000 lines a second).
        for (int i = 0; i < 1000; ++i) AppendLogLine(t.state, "streamed line " + std::to_string(i), LOG_NORMAL, false);
        // Appended as LOG_NORMAL but expected in the warning colour, so the kind has to come from
        // the text.
        AppendLogLine(t.state, "[WARNING] Unknown command or arguments. Use /help.", LOG_NORMAL, false);
        t.terminal->Flush();
        const std::string shown = t.Output();
        EXPECT_NE(shown.find(std::string(c.warning) + "\x1b[48;2;"), std::string::npos);
        EXPECT_NE(shown.find("streamed line 999"), std::string::npos);
        // The last thing drawn is the prompt with what was typed.
        const size_t prompt = shown.rfind("> /pickup fire");
        ASSERT_NE(prompt, std::string::npos);
        EXPECT_GT(prompt, shown.rfind("Use /help."));
        EXPECT_EQ(t.terminal->Input(), L"/pickup fire");
    }
    kstest::ScopedEnv noColour{{"NO_COLOR", "1"}};
    EXPECT_FALSE(ConsoleThemeFromEnvironment().colours);
}

TEST(ConsoleCompanion, StoppedStateShowsTheCrashBoxAndTakesNoInput) {
    TerminalFixture t;
    // Left on the line on purpose, to show below that stopping keeps the text but locks it.
    t.Type("/pickup fi");  // typed before the game stopped
    t.Output();
    t.state.stopped = true;
    t.terminal->ShowStopped("[ERROR] Exception c0000005 at 0x1234. Crash report: logs/kestrune-crash-9.log");
    const std::string shown = t.Output();
    // The escape sequence that sets the title of the terminal window.
    EXPECT_NE(shown.find("\x1b]0;Kestrune Debug [GAME STOPPED]\x07"), std::string::npos);
    EXPECT_NE(shown.find("Kestrune - Game crashed"), std::string::npos);
    EXPECT_NE(shown.find("Game crashed!"), std::string::npos);
    EXPECT_NE(shown.find("Crash report:"), std::string::npos);  // wrapped at a blank
    EXPECT_NE(shown.find("logs/kestrune-crash-9.log"), std::string::npos);
    EXPECT_NE(shown.find("[ OK ]"), std::string::npos);
    EXPECT_TRUE(t.terminal->CrashBoxOpen());
    t.Type("/cars");
    EXPECT_EQ(t.terminal->Input(), L"/pickup fi");  // input is off
    // Enter only closes the box: it neither submits the text left on the line nor ends the
    // console.
    t.Type("\r");  // Enter dismisses the box
    EXPECT_FALSE(t.terminal->CrashBoxOpen());
    EXPECT_FALSE(t.terminal->WantsExit());
    t.Type("\x04");  // Ctrl-D closes the console, whatever was left typed
    EXPECT_TRUE(t.terminal->WantsExit());
}

} // namespace
