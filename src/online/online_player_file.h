// The host address the join menus connect to, its field on the address page,
// and the online-player file that remembers the last one confirmed:
// saves/online-player.cfg (under the data folder, the current directory), one
// line, the address as typed. Main thread only.
#pragma once
#include <string>

constexpr const char* kOnlinePlayerFilePath = "saves/online-player.cfg";
constexpr size_t kHostAddressLimit = 253;   // characters the address field holds

extern std::string gHostAddress;        // "127.0.0.1" at program start
extern bool gOnlinePlayerFileEnabled;   // the file is read and written
extern bool gHostAddressTyping;         // typed characters go to gHostAddress
extern float gHostAddressBlink;         // the address cursor's phase, 0..1 s
extern bool gHostAddressError;          // an invalid address was confirmed

// What a file's text gives: its first line (up to "\n" or "\r\n"), a line
// with a port ('.' and ':' in an address that is not valid) cut before the
// first ':'; `current` when that is not a valid address.
std::string ReadOnlinePlayerAddress(const std::string& text, const std::string& current);
// Stores `enabled`; when set, the file's address (if any) becomes gHostAddress.
void LoadOnlinePlayerFile(bool enabled);
// When enabled: gHostAddress and a line break, written through the save
// helper (tmp, then rename). A failure prints one line on the standard error
// stream; nothing else stops.
void SaveOnlinePlayerFile();

// The address field's character sink, while gHostAddressTyping is set and the
// online menus are the current screen: 1 clears, 8 removes the last
// character, '-', '.', ':', digits and letters are appended up to 253
// characters; anything else is ignored. Every character shows the cursor at
// once and clears the error.
void HandleHostAddressChar(int ch);
// The text-entry dialog's confirm callback.
void SetHostAddressFromTextEntry(const std::string& text);
// The online menus are the current screen (the address field takes typing).
bool IsOnlineMenuCurrent();
