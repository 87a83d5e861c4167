/*
 * Keeps the active text pointers, which are null until LoadDefaultTexts copies the English ones.
 */
#include "frontend/menu/text_table.h"

#include <algorithm>

const wchar_t* gTextTable[TEXT_COUNT] = {};
int32_t gLanguageIndex = 0;

void LoadDefaultTexts()
{
    // TEXT_COUNT ends the copy before the language names.
    std::copy(kEnglishTexts, kEnglishTexts + TEXT_COUNT, gTextTable);
}
