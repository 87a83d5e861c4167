/*
 * Draws the debug console on a terminal and edits the command line typed there. Output gathers in
 * buffer_: drawing a line takes the prompt away and appends the text, and Flush puts the prompt
 * back and writes it all, so callers of ShowLine, ClearScreen or RefreshCompletions need a Flush
 * afterwards. Input runs from HandleInput through HandleBytes, which turns bytes into keys, to
 * HandleKey, which edits input_ and caret_ or submits the line. Once state_.stopped is set, Flush
 * draws no prompt, and keys can only close the console or dismiss the crash box.
 */
#include "devtools/console_terminal.h"

#include "devtools/console_companion.h"
#include "platform/text_format.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#ifndef KESTRUNE_VERSION
#define KESTRUNE_VERSION "0.9.4"
#endif

namespace {

constexpr size_t kBoxTextColumns = 72;

std::string Utf8(const std::wstring& text) { return WideToUtf8(text.c_str(), text.size() * 4 + 1); }

// Lines of at most `columns` characters, broken at the last blank that fits
// (a word longer than a line is cut).
std::vector<std::wstring> WrapText(const std::wstring& text, size_t columns) {
    std::vector<std::wstring> lines;
    size_t at = 0;
    while (text.size() - at > columns) {
        // The search starts one past the line's width, so a blank right after a full line counts:
        // "hello world" at 5 columns gives "hello" and "world".
        size_t cut = text.rfind(L' ', at + columns);
        // Without a usable blank the word is cut at the full width, which also guarantees that
        // each round moves forward.
        if (cut == std::wstring::npos || cut <= at) cut = at + columns;
        lines.push_back(text.substr(at, cut - at));
        at = cut < text.size() && text[cut] == L' ' ? cut + 1 : cut;
    }
    lines.push_back(text.substr(at));
    return lines;
}

// One UTF-8 character's length from its first byte (1 for bytes that start none).
size_t Utf8Length(unsigned char lead) {
    // 0xC0, 0xC1 and bytes above 0xF4 never occur in valid UTF-8, so they count as single bytes.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

} // namespace

ConsoleTheme ApplyConsoleTheme(bool dark, bool highContrast) {
    ConsoleTheme theme{};
    if (highContrast) {
        theme.colours = false;
        return theme;
    }
    if (dark) {
        theme.background = {24, 24, 24};
        theme.controlBackground = {32, 32, 32};
        theme.text = {230, 230, 230};
        theme.warning = {255, 170, 65};
        theme.error = {255, 100, 100};
        theme.echo = {65, 215, 220};
    } else {
        theme.background = {255, 255, 255};
        theme.controlBackground = {250, 250, 250};
        theme.text = {25, 25, 25};
        theme.warning = {170, 85, 0};
        theme.error = {195, 25, 35};
        theme.echo = {0, 115, 125};
    }
    return theme;
}

ConsoleTheme ConsoleThemeFromEnvironment() {
    const char* choice = std::getenv("KESTRUNE_TEST_DEBUG_THEME");
    const bool dark = choice && std::strcmp(choice, "dark") == 0;
    return ApplyConsoleTheme(dark, std::getenv("NO_COLOR") != nullptr);
}

std::string ConsoleHeaderText() { return std::string("Kestrune " KESTRUNE_VERSION "  |  ") + __DATE__ + " " + __TIME__; }

TerminalConsole::TerminalConsole(int inFd, int outFd, CompanionState& state)
    : in_(inFd), out_(outFd), state_(state), theme_(ConsoleThemeFromEnvironment()) {
    if (isatty(in_) && tcgetattr(in_, &saved_) == 0) {
        termios raw = saved_;
        // Bytes arrive without waiting for Enter and are not echoed, as DrawPrompt shows the input
        // itself.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
        // Ctrl-S can no longer freeze the output, and Enter arrives as a carriage return, which
        // HandleBytes accepts along with a newline.
        raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        raw_ = tcsetattr(in_, TCSANOW, &raw) == 0;
    }
    Write("\x1b]0;Kestrune Debug\x07");
    Write(Colour(theme_.text, theme_.background) + "\x1b[1m" + ConsoleHeaderText() + "\x1b[K\x1b[0m\r\n");
    Flush();
}

TerminalConsole::~TerminalConsole() {
    ErasePrompt();
    Write("\x1b[0m");
    promptShown_ = true;  // nothing more is drawn
    Flush();
    if (raw_) tcsetattr(in_, TCSANOW, &saved_);
}

void TerminalConsole::Write(const std::string& text) { buffer_ += text; }

void TerminalConsole::Flush() {
    if (!promptShown_ && !state_.stopped) DrawPrompt();
    WriteBuffer();
}

void TerminalConsole::WriteBuffer() {
    size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = write(out_, buffer_.data() + done, buffer_.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    buffer_.clear();
}

std::string TerminalConsole::Colour(Rgb fg, Rgb bg) const {
    if (!theme_.colours) return {};
    char text[64];
    std::snprintf(text, sizeof text, "\x1b[38;2;%u;%u;%um\x1b[48;2;%u;%u;%um", fg.r, fg.g, fg.b, bg.r, bg.g, bg.b);
    return text;
}

Rgb TerminalConsole::KindColour(LogLineKind kind) const {
    switch (kind) {
    case LOG_WARNING: return theme_.warning;
    case LOG_ERROR: return theme_.error;
    case LOG_COMMAND_ECHO: return theme_.echo;
    default: return theme_.text;
    }
}

void TerminalConsole::ErasePrompt() {
    // The cursor rests on the prompt row, so clearing from its start to the end of the screen also
    // removes the completion list below. With no prompt shown nothing is written, so repeated
    // calls cost nothing.
    if (promptShown_) Write("\r\x1b[0m\x1b[J");
    promptShown_ = false;
}

void TerminalConsole::DrawPrompt() {
    ErasePrompt();
    Write(Colour(theme_.text, theme_.controlBackground) + "> " + Utf8(input_) + "\x1b[K");
    if (listShown_) {
        std::string list = "\r\n" + Colour(theme_.text, theme_.controlBackground);
        for (size_t i = 0; i < completions_.candidates.size(); ++i) {
            if (i) list += "  ";
            const std::string name = Utf8(completions_.candidates[i]);
            list += i == selection_ ? "\x1b[7m" + name + "\x1b[27m" : name;
        }
        // After the list the cursor goes back up one row, because ErasePrompt and the caret
        // placement start from the prompt row.
        Write(list + "\x1b[K\x1b[1A");
    }
    Write("\x1b[0m\r");
    // The 2 stands for "> ": caret 5 moves the cursor 7 columns right from the start of the row.
    const size_t column = 2 + caret_;
    if (column > 0) Write("\x1b[" + std::to_string(column) + "C");
    promptShown_ = true;
}

void TerminalConsole::ShowLine(const LogLine& line) {
    // The prompt is not redrawn here but in Flush, so a burst of lines costs one redraw.
    ErasePrompt();
    const std::string colour = Colour(KindColour(line.kind), theme_.background);
    Write(colour + "\x1b[1m" + Utf8(line.prefix) + "\x1b[22m" + Utf8(line.text) + "\x1b[K\x1b[0m\r\n");
    if (buffer_.size() > 65536) WriteBuffer();  // no prompt between the lines of one burst
}

void TerminalConsole::ClearScreen() {
    // The whole screen goes, so there is no prompt left to erase; the next Flush draws a new one.
    promptShown_ = false;
    Write("\x1b[0m\x1b[H\x1b[2J\x1b[3J");
}

void TerminalConsole::RefreshCompletions() {
    // While the history is being browsed, Up and Down must keep walking it; an open list would
    // take those keys in HandleKey.
    if (state_.history.Browsing()) {
        listShown_ = false;
        return;
    }
    std::vector<std::wstring> cars;
    {
        // Held only while the names are copied, so that computing the completions does not keep
        // others waiting for carMutex.
        std::lock_guard<std::mutex> lock(state_.carMutex);
        for (const std::string& name : state_.carFolders) cars.push_back(DecodeUtf8(name));
    }
    completions_ = ComputeCompletions(input_, caret_, cars);
    selection_ = 0;
    listShown_ = !completions_.candidates.empty();
    ErasePrompt();
}

void TerminalConsole::SetInput(std::wstring text, size_t caret, bool byUser) {
    input_ = std::move(text);
    caret_ = std::min(caret, input_.size());
    // Browsing has to end first, as RefreshCompletions shows no list during it. Accept passes
    // false, so the list it has just closed does not reopen.
    if (byUser) {
        state_.history.EndBrowsing();
        RefreshCompletions();
    }
    ErasePrompt();
}

void TerminalConsole::Accept() {
    if (!listShown_ || selection_ >= completions_.candidates.size()) return;
    size_t caret = 0;
    std::wstring text = AcceptCompletion(completions_, selection_, &caret);
    listShown_ = false;
    SetInput(std::move(text), caret, false);
}

void TerminalConsole::HandleKey(ConsoleKey key, wchar_t character) {
    if (key == KEY_CLOSE) {
        wantsExit_ = true;
        return;
    }
    if (state_.stopped) {
        // Input is off; the crash box takes Enter and Escape.
        if (crashBox_ && (key == KEY_ENTER || key == KEY_ESCAPE)) {
            crashBox_ = false;
            Write("\r\n");
        }
        return;
    }
    switch (key) {
    case KEY_TEXT:
        // At 1023 characters further typing is ignored. With "abd" and caret 2, a typed c gives
        // "abcd" and caret 3.
        if (input_.size() < kMaxInput) SetInput(input_.substr(0, caret_) + character + input_.substr(caret_), caret_ + 1, true);
        break;
    case KEY_TAB:
        if (listShown_) Accept();
        break;
    case KEY_ENTER:
        // With a list open Enter only accepts the selection, which closes the list; the next Enter
        // submits the line.
        if (listShown_) {
            Accept();
        } else {
            const std::wstring line = input_;
            input_.clear();
            caret_ = 0;
            listShown_ = false;
            ErasePrompt();
            if (!SubmitConsoleCommand(state_, line)) input_ = line, caret_ = line.size();
        }
        break;
    case KEY_ESCAPE:
        listShown_ = false;
        ErasePrompt();
        break;
    case KEY_UP:
    case KEY_DOWN: {
        const int direction = key == KEY_UP ? -1 : 1;
        if (listShown_) {
            const long last = static_cast<long>(completions_.candidates.size()) - 1;
            // Signed arithmetic keeps Up at entry 0 from wrapping: 0 - 1 is clamped to 0. With
            // three entries Down stops at 2. An open list has at least one candidate, so the range
            // is valid.
            selection_ = static_cast<size_t>(std::clamp(static_cast<long>(selection_) + direction, 0L, last));
        } else if (state_.history.Recall(direction, input_)) {
            caret_ = input_.size();
        }
        if (!listShown_ || state_.history.Browsing()) listShown_ = false;
        ErasePrompt();
        break;
    }
    case KEY_LEFT:
        if (caret_ > 0) --caret_;
        ErasePrompt();
        break;
    case KEY_RIGHT:
        if (caret_ < input_.size()) ++caret_;
        ErasePrompt();
        break;
    case KEY_HOME:
        caret_ = 0;
        ErasePrompt();
        break;
    case KEY_END:
        caret_ = input_.size();
        ErasePrompt();
        break;
    case KEY_BACKSPACE:
        if (caret_ > 0) SetInput(input_.substr(0, caret_ - 1) + input_.substr(caret_), caret_ - 1, true);
        break;
    case KEY_DELETE:
        if (caret_ < input_.size()) SetInput(input_.substr(0, caret_) + input_.substr(caret_ + 1), caret_, true);
        break;
    case KEY_CLEAR_LINE:
        SetInput(L"", 0, true);
        break;
    case KEY_CLOSE:
        break;
    }
}

void TerminalConsole::HandleBytes(const char* bytes, size_t count) {
    // Bytes left over from the last read go in front, so a split sequence is decoded as if it had
    // come whole.
    std::string data = pendingBytes_ + std::string(bytes, count);
    pendingBytes_.clear();
    size_t i = 0;
    while (i < data.size()) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c == 0x1B) {
            // An ESC that ends the data counts as the Escape key. Once '[' or 'O' has followed it,
            // an unfinished sequence waits in pendingBytes_ instead.
            if (i + 1 >= data.size()) {
                HandleKey(KEY_ESCAPE);
                ++i;
                continue;
            }
            const char kind = data[i + 1];
            if (kind != '[' && kind != 'O') {
                HandleKey(KEY_ESCAPE);
                ++i;
                continue;
            }
            size_t end = i + 2;
            while (end < data.size() && !(data[end] >= 0x40 && data[end] <= 0x7E)) ++end;
            if (end >= data.size()) {
                pendingBytes_ = data.substr(i);
                return;
            }
            const std::string parameters = data.substr(i + 2, end - i - 2);
            switch (data[end]) {
            case 'A': HandleKey(KEY_UP); break;
            case 'B': HandleKey(KEY_DOWN); break;
            case 'C': HandleKey(KEY_RIGHT); break;
            case 'D': HandleKey(KEY_LEFT); break;
            case 'H': HandleKey(KEY_HOME); break;
            case 'F': HandleKey(KEY_END); break;
            case '~':
                if (parameters == "1" || parameters == "7") HandleKey(KEY_HOME);
                else if (parameters == "4" || parameters == "8") HandleKey(KEY_END);
                else if (parameters == "3") HandleKey(KEY_DELETE);
                break;
            // Unknown sequences are swallowed whole; otherwise their bytes would be typed into the
            // line.
            default: break;
            }
            i = end + 1;
            continue;
        }
        if (c < 0x20 || c == 0x7F) {
            if (c == '\t') HandleKey(KEY_TAB);
            else if (c == '\r' || c == '\n') HandleKey(KEY_ENTER);
            else if (c == 0x7F || c == 0x08) HandleKey(KEY_BACKSPACE);
            else if (c == 0x15) HandleKey(KEY_CLEAR_LINE);
            else if (c == 0x04 && (input_.empty() || state_.stopped)) HandleKey(KEY_CLOSE);
            else if (c == 0x03 && state_.stopped) HandleKey(KEY_CLOSE);
            ++i;
            continue;
        }
        const size_t length = Utf8Length(c);
        if (i + length > data.size()) {
            // Perhaps the rest of the character comes with the next read.
            bool continues = true;
            // Waiting makes sense only if the bytes so far can belong to the character: E2 82 at
            // the end is kept, E2 41 is not.
            for (size_t k = i + 1; k < data.size(); ++k)
                continues = continues && (static_cast<unsigned char>(data[k]) & 0xC0u) == 0x80u;
            if (continues) {
                pendingBytes_ = data.substr(i);
                return;
            }
        }
        // Takes only the bytes that really continue the character: for E2 41 it takes 1, and 41 is
        // then read on its own as "A".
        size_t take = 1;
        if (length > 1) {
            take = 1;
            while (take < length && i + take < data.size() &&
                   (static_cast<unsigned char>(data[i + take]) & 0xC0u) == 0x80u)
                ++take;
        }
        const std::wstring decoded = DecodeUtf8(std::string_view(data).substr(i, take));
        for (wchar_t w : decoded) HandleKey(KEY_TEXT, w);
        i += take;
    }
}

void TerminalConsole::HandleInput() {
    char bytes[256];
    const ssize_t n = read(in_, bytes, sizeof bytes);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) wantsExit_ = true;  // the terminal is gone
    if (n > 0) HandleBytes(bytes, static_cast<size_t>(n));
    Flush();
}

void TerminalConsole::ShowStopped(const std::string& message) {
    listShown_ = false;
    ErasePrompt();
    Write("\x1b]0;Kestrune Debug [GAME STOPPED]\x07");
    const std::vector<std::wstring> lines = WrapText(DecodeUtf8(message), kBoxTextColumns);
    size_t width = 30;
    for (const std::wstring& line : lines) width = std::max(width, line.size());
    const std::string body = Colour(theme_.text, theme_.background);
    const std::string title = " Kestrune - Game crashed ";
    std::string top = "\u250c\u2500" + title;
    // The title has 25 characters, 26 with the dash before it. At width 30 six more dashes make
    // 32, the same length as the bottom edge.
    for (size_t i = title.size() + 1; i < width + 2; ++i) top += "\u2500";
    top += "\u2510";
    auto row = [&](const std::string& colour, const std::wstring& text) {
        std::wstring padded = text;
        padded.resize(width, L' ');
        return body + "\u2502 " + colour + Utf8(padded) + body + " \u2502\x1b[0m\r\n";
    };
    std::string box = "\r\n" + body + top + "\x1b[0m\r\n";
    box += row(Colour(theme_.error, theme_.background) + "\x1b[1m", L"Game crashed!") ;
    box += row(body, L"");
    for (const std::wstring& line : lines) box += row(body, line);
    box += row(body, L"");
    // "[ OK ]" takes 6 columns, so this padding puts it at the right edge. The minimum width of 30
    // keeps the subtraction from going below zero.
    std::wstring ok(width - 6, L' ');
    box += row(body, ok + L"[ OK ]");
    std::string bottom = "\u2514";
    for (size_t i = 0; i < width + 2; ++i) bottom += "\u2500";
    box += body + bottom + "\u2518\x1b[0m\r\n";
    Write(box);
    crashBox_ = true;
    promptShown_ = true;  // no prompt while stopped
    Flush();
    // No prompt is on the screen, so a later ErasePrompt must not write anything.
    promptShown_ = false;
}
