// A level's properties.txt: redefines, for that level only, rows of the
// particle, trail, surface material, dust and corrugation tables. Every load
// starts from the built-in tables, so nothing leaks from one level into the
// next.
//
// File: line based; ';' and then "//" start comments. "NAME {" opens a block
// (SPARK, TRAIL, MATERIAL, DUST or CORRUGATION, any case) when no block is
// open; braces nest one per line and other names only group. Inside a block,
// at its own depth: "id N" picks the row, "name ..." is ignored, every other
// line is "key values..." (keys in any case). Closing the block applies it.
#pragma once
#include <string>
#include <vector>

enum PROPERTIES_BLOCK_TYPE {
    PROPERTIES_SPARK,
    PROPERTIES_TRAIL,
    PROPERTIES_MATERIAL,
    PROPERTIES_DUST,
    PROPERTIES_CORRUGATION,
};

// stem: levels/<folder>/<folder> or levels/<folder>/reversed/<folder>.
// Restores the five tables from their built-in copies (taken at the first
// call), switches the particle test view off, then parses the level's file
// (a reversed variant without a file of its own uses the forward level's).
void LoadLevelProperties(const char* stem);

// Parses one properties file; a file that cannot be opened changes nothing.
// Throws "Unclosed particle properties block: <path>" when the file ends
// inside a block, and the messages of ApplyPropertiesBlock.
void ParseLevelProperties(const std::string& path);

// Applies one block to row `index` of the type's table: a working copy takes
// the lines in order and is written back only when it passes its checks. An
// index outside the table (or -1, no id line) ignores the block.
void ApplyPropertiesBlock(PROPERTIES_BLOCK_TYPE type, int index, const std::vector<std::string>& lines,
                          const std::string& path);
