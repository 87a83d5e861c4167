/*
 * Completes the word at the caret and keeps the browsing position over submitted lines.
 * ComputeCompletions cuts the input into head, typed prefix and tail, and the number of words in
 * the head decides which list is matched. AcceptCompletion joins the pieces again, so its index
 * must come from the same result. CommandHistory is independent of this and changes the input only
 * through Recall.
 */
#include "devtools/console_completion.h"

#include <cwctype>

namespace {

// Candidates are offered in this order, without sorting.
const wchar_t* const kCommands[] = {L"/help",      L"/cars",     L"/switchcar", L"/pickup",     L"/pickups",
                                    L"/finishrace", L"/botdebug", L"/noclip",    L"/freecam",    L"/bots",
                                    L"/addbot",     L"/removebot", L"/botpickup", L"/botpaths", L"/botpickups",
                                    L"/clear"};
const wchar_t* const kPickups[] = {L"shockwave", L"firework", L"fireworks", L"bomb",  L"waterbomb", L"electropulse",
                                   L"oil",       L"ball",     L"turbo",     L"clone", L"global"};

bool IsBlank(wchar_t c) { return c == L' ' || std::iswspace(static_cast<wint_t>(c)) != 0; }

wchar_t Lower(wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); }

bool BeginsWith(const std::wstring& text, const std::wstring& prefix) {
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != Lower(prefix[i])) return false;
    return true;
}

bool SameWord(const std::wstring& a, const wchar_t* b) {
    const std::wstring other(b);
    // Equal length plus a matching beginning makes a whole-word comparison that ignores case.
    return a.size() == other.size() && BeginsWith(a, other);
}

// Runs of blanks yield no empty words, so extra spaces do not shift the argument count.
std::vector<std::wstring> SplitWords(const std::wstring& text) {
    std::vector<std::wstring> words;
    std::wstring word;
    for (wchar_t c : text) {
        if (IsBlank(c)) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// A template because the lists differ in type: arrays and initializer lists of C strings, and a
// vector of wide strings.
template <class List>
void AddMatching(std::vector<std::wstring>& out, const List& list, const std::wstring& prefix) {
    for (const auto& candidate : list) {
        std::wstring text(candidate);
        if (BeginsWith(text, prefix)) out.push_back(text);
    }
}

} // namespace

// For "/pickup tuxx" with the caret at 10, start is 8 and end is 12: the head is "/pickup ", the
// prefix "tu" and the tail empty, which gives "turbo". The letters after the caret do not filter,
// but they are replaced on acceptance.
CompletionResult ComputeCompletions(const std::wstring& text, size_t caret, const std::vector<std::wstring>& carFolders) {
    if (caret > text.size()) caret = text.size();
    size_t start = caret;
    while (start > 0 && !IsBlank(text[start - 1])) --start;
    size_t end = caret;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    CompletionResult result;
    result.head = text.substr(0, start);
    result.tail = text.substr(end);
    const std::wstring prefix = text.substr(start, caret - start);
    const std::vector<std::wstring> words = SplitWords(result.head);
    if (words.empty()) {
        // An empty first word offers nothing; the slash has to be typed before commands appear.
        if (!prefix.empty() && prefix[0] == L'/') AddMatching(result.candidates, kCommands, prefix);
        return result;
    }
    const std::wstring& first = words[0];
    // One word before the caret means the first argument is being typed, two words the second.
    if (words.size() == 1) {
        if (SameWord(first, L"/switchcar")) AddMatching(result.candidates, carFolders, prefix);
        else if (SameWord(first, L"/pickup")) AddMatching(result.candidates, kPickups, prefix);
        else if (SameWord(first, L"/noclip") || SameWord(first, L"/freecam") || SameWord(first, L"/botpaths") ||
                 SameWord(first, L"/botpickups"))
            AddMatching(result.candidates, std::initializer_list<const wchar_t*>{L"on", L"off"}, prefix);
        else if (SameWord(first, L"/botdebug"))
            AddMatching(result.candidates, std::initializer_list<const wchar_t*>{L"on", L"off", L"nav", L"paths"}, prefix);
        else if (SameWord(first, L"/removebot"))
            AddMatching(result.candidates, std::initializer_list<const wchar_t*>{L"all"}, prefix);
    } else if (words.size() == 2 && SameWord(first, L"/botpickup")) {
        AddMatching(result.candidates, kPickups, prefix);
    }
    return result;
}

std::wstring AcceptCompletion(const CompletionResult& result, size_t index, size_t* caret) {
    // An index outside the candidates throws std::out_of_range.
    const std::wstring& candidate = result.candidates.at(index);
    if (caret) *caret = result.head.size() + candidate.size();
    return result.head + candidate + result.tail;
}

void CommandHistory::Add(const std::wstring& line) {
    if (entries_.empty() || entries_.back() != line) entries_.push_back(line);
    // Each call adds at most one line, so removing one is enough to hold the limit.
    if (entries_.size() > kMaxEntries) entries_.erase(entries_.begin());
    position_ = -1;
}

// With three entries and an empty input, -1 gives the positions 2, 1, 0 and then stays at 0; from
// 2, +1 reaches 3, which clears the input and ends browsing.
bool CommandHistory::Recall(int direction, std::wstring& input) {
    if (entries_.empty()) return false;
    if (position_ < 0) {
        // Text typed by hand is never overwritten by a recall.
        if (!input.empty() || direction >= 0) return false;
        position_ = static_cast<int>(entries_.size()) - 1;
    } else {
        position_ += direction;
        if (position_ < 0) position_ = 0;
        if (position_ >= static_cast<int>(entries_.size())) {
            position_ = -1;
            input.clear();
            return true;
        }
    }
    input = entries_[static_cast<size_t>(position_)];
    return true;
}
