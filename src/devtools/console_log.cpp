/*
 * Turns raw log bytes into wide text, sorts lines into kinds by keyword and stores them within a
 * character limit. Classification works on a lowered copy, which ContainsWord relies on, as it
 * compares exactly. LogStore keeps a running count that has to change in step with its lines.
 */
#include "devtools/console_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cwctype>

// Bytes E2 82 AC: the lead gives 2, the next byte 0x82, the last 0x20AC. A lead outside the four
// ranges leaves length at 0 and so fails.
std::wstring DecodeUtf8(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        uint32_t code = 0;
        size_t length = 0;
        uint32_t least = 0;
        if (lead < 0x80) {
            code = lead;
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            code = lead & 0x1Fu;
            length = 2;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            code = lead & 0x0Fu;
            length = 3;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            code = lead & 0x07u;
            length = 4;
            least = 0x10000;
        }
        bool ok = length > 0 && i + length <= text.size();
        for (size_t k = 1; ok && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) ok = false;
            else code = (code << 6) | (next & 0x3Fu);
        }
        // Refuses overlong forms, surrogates and values past the Unicode range: E0 80 80 decodes
        // to 0, below the least value 0x800 for three bytes.
        if (ok && (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) ok = false;
        if (ok) {
            out.push_back(static_cast<wchar_t>(code));
            i += length;
        } else {
            out.push_back(L'\xFFFD');
            // Skips one byte only, so a valid character right after a broken lead survives: E2 41
            // gives U+FFFD and "A".
            ++i;
        }
    }
    return out;
}

namespace {
// Everything above ASCII counts as part of a word, whatever the locale says of it.
bool IsWordCharacter(wchar_t c) { return std::iswalnum(static_cast<wint_t>(c)) != 0 || c > 0x7F; }
} // namespace

bool ContainsWord(std::wstring_view lowered, std::wstring_view word) {
    if (word.empty()) return false;
    // The search resumes one character further on, so in "errors error" the first hit fails on its
    // "s" and the second is found.
    for (size_t at = lowered.find(word); at != std::wstring_view::npos; at = lowered.find(word, at + 1)) {
        const bool before = at > 0 && IsWordCharacter(lowered[at - 1]);
        const size_t end = at + word.size();
        const bool after = end < lowered.size() && IsWordCharacter(lowered[end]);
        if (!before && !after) return true;
    }
    return false;
}

LogLineKind ClassifyLogLine(std::wstring_view line) {
    std::wstring lowered(line);
    for (wchar_t& c : lowered) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    // Errors are tried first: "warning: load failed" is an error. "failure" matches no word in
    // either list.
    for (const wchar_t* word : {L"error", L"fatal", L"fail", L"failed", L"exception", L"cannot"})
        if (ContainsWord(lowered, word)) return LOG_ERROR;
    for (const wchar_t* word : {L"warn", L"warning", L"unsupported", L"missing", L"fallback", L"invalid"})
        if (ContainsWord(lowered, word)) return LOG_WARNING;
    return LOG_NORMAL;
}

bool IsCrashMessageLine(std::string_view line) {
    return line.starts_with("ERROR:") || line.starts_with("FATAL:") || line.starts_with("[ERROR] Exception");
}

bool LogStore::Append(LogLine line) {
    // The same sum, with its 2 per line, is subtracted when trimming; the two must stay equal or
    // the count drifts.
    characters_ += line.prefix.size() + line.text.size() + 2;
    lines_.push_back(std::move(line));
    if (characters_ <= kTrimAbove) return false;
    // Trimming well below the trigger leaves room for about 200,000 characters before the next
    // one. The newest line stays even if it alone exceeds the limit.
    while (characters_ > kTrimTo && lines_.size() > 1) {
        const LogLine& front = lines_.front();
        characters_ -= front.prefix.size() + front.text.size() + 2;
        lines_.pop_front();
    }
    return true;
}

void LogStore::Clear() {
    lines_.clear();
    characters_ = 0;
}

std::wstring LogTimePrefix() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    wchar_t text[32];
    std::swprintf(text, 32, L"[%02u:%02u:%02u.%03u] ", static_cast<unsigned>(local.tm_hour),
                  static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec),
                  static_cast<unsigned>(millis));
    return text;
}
