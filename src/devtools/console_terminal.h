// The shown console companion on the terminal the game was started from: the
// log scrolls above a prompt that is redrawn after every line, completions are
// listed below the prompt, and our own line editor runs in raw mode (Tab,
// Enter, Escape, Up and Down as the completion list and the history want them;
// Left, Right, Home, End, Backspace and Delete edit; Ctrl-D on an empty line
// closes the console, which leaves the game running).
//
// Colours are 24-bit from the theme: KESTRUNE_TEST_DEBUG_THEME "dark" or
// "light" picks it (light otherwise); NO_COLOR stands for high contrast and
// prints no colours.
#pragma once
#include "devtools/console_completion.h"
#include "devtools/console_log.h"

#include <cstdint>
#include <string>
#include <termios.h>

struct CompanionState;

struct Rgb {
    uint8_t r, g, b;
};
struct ConsoleTheme {
    bool colours = true;  // false: high contrast, the terminal's own colours
    Rgb background, controlBackground, text, warning, error, echo;
};
// The theme row: `dark` picks the dark row, else the light one; `highContrast` no colours.
ConsoleTheme ApplyConsoleTheme(bool dark, bool highContrast);
// The row the environment asks for (see above).
ConsoleTheme ConsoleThemeFromEnvironment();
// "Kestrune 0.9.4  |  Mmm dd yyyy hh:mm:ss" (the build's date and time).
std::string ConsoleHeaderText();

// Key codes the line editor hands to HandleKey.
enum ConsoleKey : int32_t {
    KEY_TEXT, KEY_TAB, KEY_ENTER, KEY_ESCAPE, KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_HOME, KEY_END,
    KEY_BACKSPACE, KEY_DELETE, KEY_CLEAR_LINE, KEY_CLOSE
};

class TerminalConsole {
public:
    static constexpr size_t kMaxInput = 1023;
    // Takes the terminal into raw mode (when it is one) and prints the header.
    TerminalConsole(int inFd, int outFd, CompanionState& state);
    ~TerminalConsole();  // restores the terminal
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    void ShowLine(const LogLine& line);   // above the prompt
    void ClearScreen();                   // "/clear"
    void RefreshCompletions();            // the input or the car list changed
    void Flush();                         // writes what was drawn, with the prompt
    void HandleInput();                   // reads what the terminal has and edits
    void HandleBytes(const char* bytes, size_t count);
    void HandleKey(ConsoleKey key, wchar_t character = 0);
    // Stopped: the title, input off, the crash box until Enter or Escape.
    void ShowStopped(const std::string& message);
    bool WantsExit() const { return wantsExit_; }
    int InputFd() const { return in_; }

    const std::wstring& Input() const { return input_; }
    size_t Caret() const { return caret_; }
    bool ListShown() const { return listShown_; }
    size_t Selection() const { return selection_; }
    const CompletionResult& Completions() const { return completions_; }
    bool CrashBoxOpen() const { return crashBox_; }

private:
    void Write(const std::string& text);
    void WriteBuffer();
    void DrawPrompt();
    void ErasePrompt();
    std::string Colour(Rgb fg, Rgb bg) const;
    Rgb KindColour(LogLineKind kind) const;
    void SetInput(std::wstring text, size_t caret, bool byUser);
    void Accept();

    int in_, out_;
    CompanionState& state_;
    ConsoleTheme theme_;
    bool raw_ = false;
    termios saved_{};
    std::wstring input_;
    size_t caret_ = 0;
    CompletionResult completions_;
    bool listShown_ = false;
    size_t selection_ = 0;
    bool crashBox_ = false;
    bool wantsExit_ = false;
    bool promptShown_ = false;
    std::string buffer_;        // drawn, not yet written
    std::string pendingBytes_;  // an incomplete UTF-8 character or escape sequence
};
