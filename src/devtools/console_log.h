// The console companion's log: the splitter that cuts the tailed bytes into
// lines, the keyword classifier that colours them, and the store of shown lines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

enum LogLineKind : int32_t { LOG_NORMAL = 0, LOG_WARNING = 1, LOG_ERROR = 2, LOG_COMMAND_ECHO = 3 };

// UTF-8 as wide text; every byte that does not start or continue a well-formed
// character becomes U+FFFD.
std::wstring DecodeUtf8(std::string_view text);

// Whether `word` occurs in `lowered` with no letter or digit right before or
// right after it; every occurrence is tried.
bool ContainsWord(std::wstring_view lowered, std::wstring_view word);
// Error when the line has "error", "fatal", "fail", "failed", "exception" or
// "cannot"; else warning when it has "warn", "warning", "unsupported",
// "missing", "fallback" or "invalid"; else normal. Case-insensitive, whole words.
LogLineKind ClassifyLogLine(std::wstring_view line);

// A line that ends the game's run as its crash message: "ERROR:", "FATAL:" or
// "[ERROR] Exception" at its start.
bool IsCrashMessageLine(std::string_view line);

// Cuts appended bytes into lines at line feeds, dropping one carriage return
// before each. A partial line longer than kLongLineBytes is given as one line.
class LogSplitter {
public:
    static constexpr size_t kLongLineBytes = 16384;
    // Appends the bytes and calls emit(std::string_view) for every whole line,
    // then for a partial line that grew past the limit.
    template <class Emit>
    void Feed(std::string_view bytes, Emit&& emit) {
        pending_.append(bytes.data(), bytes.size());
        size_t start = 0;
        for (;;) {
            const size_t end = pending_.find('\n', start);
            if (end == std::string::npos) break;
            size_t length = end - start;
            if (length > 0 && pending_[end - 1] == '\r') --length;
            emit(std::string_view(pending_).substr(start, length));
            start = end + 1;
        }
        pending_.erase(0, start);
        if (pending_.size() > kLongLineBytes) {
            emit(std::string_view(pending_));
            pending_.clear();
        }
    }
    // The partial line (the game is gone: what it left without a line feed).
    template <class Emit>
    void Flush(Emit&& emit) {
        if (!pending_.empty()) emit(std::string_view(pending_));
        pending_.clear();
    }
    const std::string& Pending() const { return pending_; }

private:
    std::string pending_;
};

struct LogLine {
    std::wstring prefix;  // "[hh:mm:ss.mmm] "
    std::wstring text;
    LogLineKind kind = LOG_NORMAL;
};

// The shown lines with their character count (prefix + text + 2 a line). Past
// kTrimAbove characters the oldest lines go until kTrimTo are left, keeping at
// least one line.
class LogStore {
public:
    static constexpr size_t kTrimAbove = 1000000;
    static constexpr size_t kTrimTo = 800000;
    // Returns whether the store was trimmed (the view is then rebuilt).
    bool Append(LogLine line);
    void Clear();
    const std::deque<LogLine>& Lines() const { return lines_; }
    size_t Characters() const { return characters_; }

private:
    std::deque<LogLine> lines_;
    size_t characters_ = 0;
};

// "[hh:mm:ss.mmm] " of the local time now.
std::wstring LogTimePrefix();
