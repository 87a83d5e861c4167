/*
 * Builds the SHA-256 digests by which peers check that they hold the same car and track data. The
 * car and track functions each produce a list of files, and one shared routine sorts it, feeds
 * every path and its contents to OpenSSL and returns hexadecimal text. The sort sits in that
 * routine because directory listings come in no fixed order, while the digest depends on the
 * order. The path that is hashed may differ from the path that is opened, so folders that differ
 * only in case still give equal digests.
 */
#include "online/content_digest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>
#include <stdexcept>

#include "level/level_queries.h"
#include "online/car_folders.h"
#include "online/online_state.h"
#include "platform/data_paths.h"
#include "platform/file_access.h"

namespace {

constexpr size_t kReadPiece = 16384;
// Part of what peers must share: a type added here changes the digest of each track that has such
// a file.
constexpr std::array<const char*, 9> kTrackExtensions = {".ncp", ".fin", ".fan", ".pan", ".fob",
                                                         ".taz", ".inf", ".fld", ".tri"};

// UTF-8 to UTF-16 code units; a malformed byte stands for itself.
std::u16string Utf16(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const uint8_t c = uint8_t(text[i]);
        uint32_t code = c;
        size_t length = 1;
        // The lead byte gives the length and its own payload bits; each continuation byte adds six
        // more. A stray byte in 0x80..0xBF matches no branch and stays a single unit.
        if (c >= 0xF0) length = 4, code = c & 0x07;
        else if (c >= 0xE0) length = 3, code = c & 0x0F;
        else if (c >= 0xC0) length = 2, code = c & 0x1F;
        if (length > 1) {
            bool ok = i + length <= text.size();
            for (size_t k = 1; ok && k < length; k++) {
                const uint8_t next = uint8_t(text[i + k]);
                ok = (next & 0xC0) == 0x80;
                code = (code << 6) | (next & 0x3F);
            }
            // Only the lead byte is used up, so a cut-off sequence does not swallow the text after
            // it.
            if (!ok) {
                length = 1;
                code = c;
            }
        }
        // Surrogate pair: for U+1F600 the remainder is 0xF600, which gives 0xD83D and 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(char16_t(0xD800 + (code >> 10)));
            out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(char16_t(code));
        }
        i += length;
    }
    return out;
}

// The parts between separators; a run of slashes counts as one.
std::vector<std::u16string> Elements(const std::string& path) {
    std::vector<std::u16string> parts;
    size_t start = 0;
    // A path that ends in a slash reaches start == size once; the empty rest is not added and the
    // loop ends.
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) parts.push_back(Utf16(path.substr(start, end - start)));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

// Owns the OpenSSL context, so each throw in HashDigestFiles still frees it. It must not be
// copied, or the context would be freed twice.
struct DigestContext {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~DigestContext() { EVP_MD_CTX_free(context); }
};

// unique_ptr skips its deleter for null, so a failed open never reaches fclose.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

bool HasTrackExtension(const std::filesystem::path& file) {
    const std::string extension = file.extension().string();
    return std::find(kTrackExtensions.begin(), kTrackExtensions.end(), extension) != kTrackExtensions.end();
}

} // namespace

// Differs from plain string order: "a/b" comes before "a-b", since element "a" is a prefix of
// "a-b", although '-' sorts before '/'. Peers must share this order or equal files give unequal
// digests.
bool DigestPathLess(const std::string& a, const std::string& b) {
    const std::vector<std::u16string> x = Elements(a);
    const std::vector<std::u16string> y = Elements(b);
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

namespace {

// Each file: the path that is hashed, and the path it is read from.
using DigestFile = std::pair<std::string, std::string>;

std::string HashDigestFiles(std::vector<DigestFile> files) {
    // Stable, because different texts such as "a//b" and "a/b" compare equal and then keep the
    // caller's order.
    std::stable_sort(files.begin(), files.end(),
                     [](const DigestFile& a, const DigestFile& b) { return DigestPathLess(a.first, b.first); });
    DigestContext digest;
    if (!digest.context) throw std::runtime_error("SHA256 unavailable");
    if (EVP_DigestInit_ex(digest.context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA256 initialization failed");
    bool unreadable = false;
    std::vector<unsigned char> piece(kReadPiece);
    for (const auto& [hashed, read] : files) {
        std::unique_ptr<FILE, FileCloser> file(OpenRegularFile(read.c_str()));
        if (!file) {
            unreadable = true;
            break;
        }
        EVP_DigestUpdate(digest.context, hashed.data(), hashed.size());
        size_t got;
        while ((got = std::fread(piece.data(), 1, piece.size(), file.get())) > 0)
            EVP_DigestUpdate(digest.context, piece.data(), got);
        // fread returns 0 both at the end and on an error; only ferror tells a short read from a
        // complete file.
        if (std::ferror(file.get())) {
            unreadable = true;
            break;
        }
    }
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(digest.context, value, &size);
    // One unreadable file fails the whole digest, so a partial hash is never returned.
    if (unreadable) throw std::runtime_error("Cannot read multiplayer content");
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; i++) {
        // High half first: byte 0xA7 becomes "a7", and 32 bytes become 64 characters.
        text.push_back(kHex[value[i] >> 4]);
        text.push_back(kHex[value[i] & 15]);
    }
    return text;
}

} // namespace

std::string HashFilesSha256(std::vector<std::string> paths) {
    std::vector<DigestFile> files;
    for (std::string& path : paths) files.emplace_back(path, path);
    return HashDigestFiles(std::move(files));
}

std::string ComputeCarDigest(const std::string& carFolder) {
    // The result is not used; the call is here for its failure on an unknown folder.
    FindCarByFolderName(carFolder);
    return HashFilesSha256({"cars/" + carFolder + "/parameters.txt"});
}

std::string ComputeTrackDigest() {
    const int32_t index = FindOnlineTrackIndex();
    const LEVEL_ENTRY* level = index >= 0 ? GetLevelEntry(index) : nullptr;
    if (!level) throw std::runtime_error("Missing track: " + gRoomRules.track);
    const std::string stored = std::string("levels/") + level->folder;
    // The folder as it exists on disk (peers whose folders differ only in
    // case agree); the hashed paths keep the level's own folder name.
    std::string onDisk = stored;
    // When the search finds nothing the stored name stays, no file is collected and the function
    // ends in the "missing" error below.
    if (!std::filesystem::is_directory(onDisk)) {
        const std::string found = FindFileIgnoringCase(stored);
        if (!found.empty()) onDisk = found;
    }
    std::vector<DigestFile> files;
    if (std::filesystem::is_directory(onDisk)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(onDisk)) {
            if (!entry.is_regular_file() || !HasTrackExtension(entry.path())) continue;
            const std::string below = std::filesystem::relative(entry.path(), onDisk).generic_string();
            // With a level folder "Oval" that is "oval" on disk, a.ncp is hashed as
            // "levels/Oval/a.ncp" but opened below "oval". Names below the level folder keep their
            // case on disk.
            files.emplace_back(stored + "/" + below, entry.path().string());
        }
    }
    if (files.empty()) throw std::runtime_error("Track physics files are missing");
    return HashDigestFiles(std::move(files));
}
