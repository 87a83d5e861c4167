// The language screen: nine language names in a box; up and down move the
// highlight (gLanguageIndex), Select reloads the text table (always the
// English texts, the only table the program has) and returns 1, Back returns
// -1. Its page has no rows and draws the list itself.
#pragma once
#include <cstdint>

#include "frontend/state_engine.h"

struct MENU_PAGE;

class CSelectLanguageStateEngine final : public CUIStateEngine {
public:
    constexpr CSelectLanguageStateEngine() = default;
    const wchar_t* GetName() override;
    int32_t Process() override;
};

extern CSelectLanguageStateEngine gSelectLanguageScreen;
extern MENU_PAGE gLanguagePage;
