// Names of the content catalogue: display-name ordering and the conversion of
// names read from content files (UTF-8) to wide text.
#pragma once
#include <string>

// True when (nameA, pathA) sorts before (nameB, pathB): the display names are
// compared ignoring letter case with our own fixed case folding, so the order
// is the same under every locale; equal names are ordered by an unsigned byte
// comparison of the paths.
bool CompareCatalogueNames(const wchar_t* nameA, const char* pathA, const wchar_t* nameB, const char* pathB);

// The simple lower-case form of one character (ASCII, Latin-1, Latin Extended-A,
// Greek and Cyrillic capitals); other characters are returned unchanged.
wchar_t FoldCatalogueChar(wchar_t c);

// UTF-8 text to wide text. Bytes that do not form valid UTF-8 stand for the
// Latin-1 character of the same value, so names written in an old code page
// still read as something sensible.
std::wstring CodePageToWide(const std::string& text);
