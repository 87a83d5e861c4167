// Command completion and history of the console companion's input line.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct CompletionResult {
    std::wstring head;                    // input before the word being completed
    std::wstring tail;                    // input after it
    std::vector<std::wstring> candidates;  // in the table's order
};

// The candidates for the word around the caret (clamped to the text): the
// commands for a first word that begins with "/", the car folders after
// "/switchcar", pickup names after "/pickup" and as "/botpickup"'s second
// argument, "on"/"off" (and "nav"/"paths" for "/botdebug"), "all" after
// "/removebot"; each kept when it begins with the typed part of the word,
// case-insensitively.
CompletionResult ComputeCompletions(const std::wstring& text, size_t caret, const std::vector<std::wstring>& carFolders);
// The input after accepting candidate `index`: head + candidate + tail, with
// the caret right after the candidate.
std::wstring AcceptCompletion(const CompletionResult& result, size_t index, size_t* caret);

// At most 100 submitted lines, oldest first, and the browsing position (-1
// when not browsing).
class CommandHistory {
public:
    static constexpr size_t kMaxEntries = 100;
    // Stores the line unless it equals the newest entry; ends browsing.
    void Add(const std::wstring& line);
    // -1 older, +1 newer. Not browsing, only an empty input recalls, and only
    // towards older entries (from the newest). Moving past the newest clears
    // the input and ends browsing. Returns whether the input changed.
    bool Recall(int direction, std::wstring& input);
    void EndBrowsing() { position_ = -1; }
    bool Browsing() const { return position_ >= 0; }
    const std::vector<std::wstring>& Entries() const { return entries_; }

private:
    std::vector<std::wstring> entries_;
    int position_ = -1;
};
