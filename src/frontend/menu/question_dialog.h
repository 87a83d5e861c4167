// The yes/no question dialog: a page with one row that shows a question and
// two answers side by side; left and right choose, Select goes back to the
// page the dialog was opened from with the answer chosen, Back cancels. The
// answer is read from gQuestionAnswer (frontend/frontend_services.h) once the
// dialog has closed; the next page switch after that clears it.
#pragma once
#include <cstdint>

enum : int32_t {
    QUESTION_NO_ANSWER = 0,
    QUESTION_FIRST = 1,
    QUESTION_SECOND = 2,
    QUESTION_CANCELLED = 3,
};

// Copies the texts (at most 64, 32 and 32 characters; null reads as empty)
// and keeps the answer the dialog starts with; the caller then shows
// gQuestionPage with ShowMenu.
void SetQuestionTexts(const wchar_t* question, const wchar_t* firstAnswer, const wchar_t* secondAnswer,
                      int32_t initialAnswer);
