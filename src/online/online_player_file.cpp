/*
 * Keeps the address to join and carries it between runs in a small file. LoadOnlinePlayerFile also
 * decides by its argument whether later saves write anything. Typed characters edit the same
 * address in place.
 */
#include "online/online_player_file.h"

#include <cstdio>
#include <fstream>

#include "online/net_transport.h"
#include "platform/save_file.h"

std::string gHostAddress = "127.0.0.1";
bool gOnlinePlayerFileEnabled = false;
bool gHostAddressTyping = false;
float gHostAddressBlink = 0.0f;
bool gHostAddressError = false;

namespace {

constexpr size_t kReadLimit = 4096;   // a first line longer than this is no address

bool AddressCharacter(int ch) {
    return ch == '-' || ch == '.' || ch == ':' || (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') ||
           (ch >= 'a' && ch <= 'z');
}

} // namespace

// Looks at the first line only and drops a Windows line ending; an empty or invalid line keeps
// `current`.
std::string ReadOnlinePlayerAddress(const std::string& text, const std::string& current) {
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return current;
    // Cuts off a port: "a.b:70" becomes "a.b". A dot is required too, so an address made with
    // colons alone is not shortened.
    if (!IsValidHostAddress(line) && line.find('.') != std::string::npos && line.find(':') != std::string::npos)
        line.resize(line.find(':'));
    return IsValidHostAddress(line) ? line : current;
}

void LoadOnlinePlayerFile(bool enabled) {
    gOnlinePlayerFileEnabled = enabled;
    if (!enabled) return;
    std::ifstream file(kOnlinePlayerFilePath, std::ios::binary);
    if (!file) return;
    std::string text(kReadLimit, '\0');
    file.read(text.data(), std::streamsize(text.size()));
    // Trims the buffer to what was read, or padding zeros would remain in the text.
    text.resize(size_t(file.gcount()));
    gHostAddress = ReadOnlinePlayerAddress(text, gHostAddress);
}

void SaveOnlinePlayerFile() {
    if (!gOnlinePlayerFileEnabled) return;
    std::string reason;
    if (!WriteSaveFile(kOnlinePlayerFilePath, gHostAddress + "\n", SAVE_FILE_OPTIONS{}, &reason))
        std::fprintf(stderr, "Online player file not saved: %s\n", reason.c_str());
}

void HandleHostAddressChar(int ch) {
    if (!gHostAddressTyping || !IsOnlineMenuCurrent()) return;
    gHostAddressBlink = 0.0f;
    gHostAddressError = false;
    // Code 1 empties the whole address, code 8 removes the last character.
    if (ch == 1) return gHostAddress.clear();
    if (ch == 8) {
        if (!gHostAddress.empty()) gHostAddress.pop_back();
        return;
    }
    if (AddressCharacter(ch) && gHostAddress.size() < kHostAddressLimit) gHostAddress.push_back(char(ch));
}

void SetHostAddressFromTextEntry(const std::string& text) { gHostAddress = text; }
