/*
 * Asks a question on a page with one row and leaves the result in gQuestionAnswer.
 * SetQuestionTexts copies the texts and the starting answer into file-level buffers, and
 * CreateQuestionPage turns them into the row when the page opens. The row's handlers then change
 * gQuestionAnswer, and DrawQuestionRow reads it on each draw to colour the answers.
 */
#include "frontend/menu/question_dialog.h"

#include <cwchar>
#include <iterator>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"

int32_t gQuestionAnswer = QUESTION_NO_ANSWER;

namespace {

wchar_t sQuestion[65];
wchar_t sFirstAnswer[33];
wchar_t sSecondAnswer[33];
// Held here until CreateQuestionPage copies it, so preparing a dialog does not overwrite the
// current gQuestionAnswer.
int32_t sInitialAnswer = QUESTION_NO_ANSWER;

constexpr uint32_t kChosenColour = MENU_COLOUR_VALUE;
constexpr uint32_t kOtherColour = 0xFF7D7D10u;

template <size_t N>
void CopyText(wchar_t (&to)[N], const wchar_t* from) {
    // wcsncat appends to the emptied buffer and adds the terminator itself, so N - 1 characters
    // fit: 64 in sQuestion. Longer texts are cut.
    to[0] = L'\0';
    if (from) std::wcsncat(to, from, N - 1);
}

float Length(const wchar_t* text) { return float(std::wcslen(text)); }
bool HasAnswers() { return sFirstAnswer[0] || sSecondAnswer[0]; }

void CreateQuestionPage(MENU_STATE*, MENU_PAGE* page);
void DrawQuestionRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);

int32_t ChooseFirstAnswer(MENU_STATE*, MENU_PAGE*, MENU_ROW*) {
    // Acts only when the other answer is chosen, so pressing towards the current one returns 0 and
    // changes nothing.
    if (gQuestionAnswer != QUESTION_SECOND) return 0;
    gQuestionAnswer = QUESTION_FIRST;
    return 1;
}

int32_t ChooseSecondAnswer(MENU_STATE*, MENU_PAGE*, MENU_ROW*) {
    if (gQuestionAnswer != QUESTION_FIRST) return 0;
    gQuestionAnswer = QUESTION_SECOND;
    return 1;
}

int32_t CancelQuestion(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW*) {
    // Replaces whichever answer was chosen before going back, so the opener can tell a cancel from
    // a choice.
    gQuestionAnswer = QUESTION_CANCELLED;
    ShowMenu(*menu, page->back);
    return 1;
}

MENU_ROW sQuestionRow = {
    .draw = DrawQuestionRow,
    .handlers = {MenuPrevSelectableRow, MenuNextSelectableRow, ChooseFirstAnswer, ChooseSecondAnswer, CancelQuestion,
                 MenuGoBack},
};

void CreateQuestionPage(MENU_STATE*, MENU_PAGE* page) {
    gQuestionAnswer = sInitialAnswer;
    float characters = Length(sQuestion) + Length(sFirstAnswer) + Length(sSecondAnswer);
    // Ten characters for two gaps of five, before each answer. A question of 20 with answers of 3
    // and 2 makes 35 characters, or 280 px.
    if (HasAnswers()) characters += 10.0f;
    sQuestionRow.valueWidth = 8.0f * characters;
    AddMenuRow(&sQuestionRow, ROW_SELECTABLE | ROW_ENABLED);
    // The dialog shows the title of the page it was opened from.
    page->title = page->back ? page->back->title : MENU_NO_TITLE;
    page->titleText = page->back ? page->back->titleText : nullptr;
}

void DrawQuestionRow(MENU_STATE* menu, MENU_PAGE*, MENU_ROW*, int32_t) {
    float width = 8.0f * Length(sQuestion);
    if (HasAnswers()) width += 8.0f * (Length(sFirstAnswer) + Length(sSecondAnswer) + 5.0f);
    const bool first = gQuestionAnswer == QUESTION_FIRST;
    // The same gaps place the answers: with menu->x at 100 and those lengths, the first starts at
    // 300 and the second at 364, ending at 380.
    const float firstX = menu->x + 8.0f * (Length(sQuestion) + 5.0f);
    const float secondX = firstX + 8.0f * (Length(sFirstAnswer) + 5.0f);
    gMenuServices.DrawText(menu->x, menu->y, MENU_COLOUR_HIGHLIGHT, sQuestion, TEXT_FIT, width);
    gMenuServices.DrawText(firstX, menu->y, first ? kChosenColour : kOtherColour, sFirstAnswer, TEXT_FIT, width);
    gMenuServices.DrawText(secondX, menu->y, first ? kOtherColour : kChosenColour, sSecondAnswer, TEXT_FIT, width);
}

} // namespace

MENU_PAGE gQuestionPage = {
    .flags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X | PAGE_CENTRE_Y,
    .create = CreateQuestionPage,
    .x = 150.0f,
    .y = 100.0f,
};

void SetQuestionTexts(const wchar_t* question, const wchar_t* firstAnswer, const wchar_t* secondAnswer,
                      int32_t initialAnswer) {
    CopyText(sQuestion, question);
    CopyText(sFirstAnswer, firstAnswer);
    CopyText(sSecondAnswer, secondAnswer);
    sInitialAnswer = initialAnswer;
}
