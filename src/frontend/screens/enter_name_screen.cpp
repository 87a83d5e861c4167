/*
 * Runs the text entry page, both for a player's name and as a dialog for other code. Process goes
 * from opening to waiting, handing on and storing; the input handlers edit the shared text entry,
 * and once gTextEntryDone is set Process moves on. Whether gTextEntry.callback is set decides the
 * use: a callback gets the text and the screen returns, otherwise the name goes through
 * CheckCheatName first. OpenTextEntry fills gTextEntry before it enters the screen and marks this
 * with gTextEntryOpened.
 */
#include "frontend/screens/enter_name_screen.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>

#include "audio/sound_events.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"
#include "frontend/screens/text_entry.h"
#include "platform/frame_clock.h"
#include "race/name_cheats.h"
#include "race/split_screen.h"

constinit CEnterNameStateEngine gEnterNameScreen;

namespace {

constexpr int32_t kTextEnterNickname = 12;
constexpr int32_t kTextPlayer = 196;
constexpr int32_t kNameCamera = 12;
constexpr int32_t kGridColumns = 10;
constexpr int32_t kGridRows = 3;
constexpr float kDialogBoxWidth = 430.0f;

// Values of the engine's state; Process has no case for 3.
enum : int32_t {
    NAME_STATE_OPEN = 0,
    NAME_STATE_WAIT = 1,
    NAME_STATE_HAND_ON = 2,
    NAME_STATE_STORE = 4,
};

// Turns a null text into an empty one, so the result can go straight into the %ls formats below.
const wchar_t* Text(int32_t id) {
    const wchar_t* text = GetMenuText(id);
    return text ? text : L"";
}

float TextWidth(const wchar_t* text) {
    float w = 0.0f, h = 0.0f;
    gMenuServices.GetTextExtent(text, &w, &h);
    return w;
}

// Each byte passes through unsigned char so that codes from 128 up stay positive: 0xE9 becomes
// 233. The copy ends at the length or at the first zero byte, whichever comes first.
std::wstring Widen(const char* text, int32_t length) {
    std::wstring wide;
    for (int32_t i = 0; i < length && text[i]; i++) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(text[i])));
    return wide;
}

// Ends the screen from within the input handler. It calls neither the callback nor CheckCheatName;
// the caller learns of the cancel through the status -1.
int32_t Cancel() {
    TerminateTextEntry();
    gEnterNameScreen.Return(-1);
    return 1;
}

// Grid cells, the pad's delete button and the keyboard's OK all go through the wheel. The position
// has to be set first, because EnterWheelChar takes no argument.
int32_t EnterPosition(int32_t position) {
    SetTextEntryWheel(position);
    EnterWheelChar();
    return 1;
}

// The index counts row by row, so 23 is row 2, column 3. Each direction changes one of the two and
// wraps: down from 23 gives 3, and right from 9 gives 0.
int32_t HandleGridInput(int32_t action) {
    const int32_t row = gNameGridIndex / kGridColumns, column = gNameGridIndex % kGridColumns;
    switch (action) {
    case MENU_HANDLER_UP: gNameGridIndex = (row + kGridRows - 1) % kGridRows * kGridColumns + column; return 1;
    case MENU_HANDLER_DOWN: gNameGridIndex = (row + 1) % kGridRows * kGridColumns + column; return 1;
    case MENU_HANDLER_LEFT: gNameGridIndex = row * kGridColumns + (column + kGridColumns - 1) % kGridColumns; return 1;
    case MENU_HANDLER_RIGHT: gNameGridIndex = row * kGridColumns + (column + 1) % kGridColumns; return 1;
    case MENU_HANDLER_SELECT: return EnterPosition(gNameGridIndex);
    // Uses the wheel position alone, so the grid's highlight stays on its cell.
    case MENU_HANDLER_EXTRA1: return EnterPosition(NAME_WHEEL_DEL);
    case MENU_HANDLER_EXTRA2: CycleNameCharSet(); return 1;
    case MENU_HANDLER_BACK: return Cancel();
    default: return 0;
    }
}

// Left and right turn the wheel; a full text keeps it on Del or OK.
int32_t TurnWheel(int32_t direction) {
    // Adding the number of positions before the remainder keeps a left turn from 0 from going
    // negative; it lands on the last position.
    const int32_t position = (GetTextEntryWheel() + direction + NAME_WHEEL_POSITIONS) % NAME_WHEEL_POSITIONS;
    // Positions below NAME_WHEEL_DEL hold characters, which a full text cannot take. A left turn
    // then goes to Del and a right turn to OK, with the refusal sound.
    if (GetTextEntryLength() >= GetTextEntryMaxLength() && position < NAME_WHEEL_DEL) {
        SetTextEntryWheel(direction < 0 ? NAME_WHEEL_DEL : NAME_WHEEL_OK);
        PlaySoundEvent(TEXT_ENTRY_REFUSE_SOUND, 0, nullptr, 22050, 127);
        return 0;
    }
    SetTextEntryWheel(position);
    return 1;
}

int32_t HandleWheelInput(int32_t action) {
    switch (action) {
    case MENU_HANDLER_LEFT: return TurnWheel(-1);
    case MENU_HANDLER_RIGHT: return TurnWheel(+1);
    case MENU_HANDLER_SELECT: EnterWheelChar(); return 1;
    case MENU_HANDLER_EXTRA2: CycleNameCharSet(); return 1;
    case MENU_HANDLER_BACK: return Cancel();
    default: return 0;
    }
}

// Lays the wheel's positions out as cells 48 wide and 40 high. Index 23 is column 3, row 2, so its
// corner lies at menuX - 240 + 144 = menuX - 96 and rowY + 56 + 80 = rowY + 136.
void DrawGrid(float menuX, float rowY) {
    gMenuServices.DrawBox(0, menuX - 260.0f, rowY + 51.0f, 520.0f, 140.0f, 34.0f, 0.0f);
    for (int32_t i = 0; i < NAME_WHEEL_POSITIONS; i++) {
        const float x = menuX - 240.0f + 48.0f * float(i % kGridColumns);
        const float y = rowY + 56.0f + 40.0f * float(i / kGridColumns);
        const bool current = i == gNameGridIndex;
        if (current) gMenuServices.DrawBox(0, x + 1.0f, y + 1.0f, 46.0f, 38.0f, 34.0f, 0.0f);
        wchar_t cell[4] = {};
        const char c = gNameCharSets[gNameCharSet][i];
        // OK and Del are tested before the character, so whatever the set holds at those two
        // positions is not shown.
        if (i == NAME_WHEEL_OK) std::wcscpy(cell, L"OK");
        else if (i == NAME_WHEEL_DEL) std::wcscpy(cell, L"Del");
        else if (c == ' ') std::wcscpy(cell, L"SPC");
        else cell[0] = static_cast<wchar_t>(static_cast<unsigned char>(c));
        gMenuServices.ResetTextDrawState();
        gMenuServices.DrawText(x + 24.0f, y + 20.0f, current ? MENU_COLOUR_VALUE : MENU_COLOUR_TEXT, cell,
                               TEXT_CENTRE | TEXT_CENTRE_Y | TEXT_FIT, 44.0f);
    }
}

} // namespace

MENU_PAGE gEnterNamePage = {
    .title = kTextEnterNickname,
    .create = InitEnterNamePage,
    .input = HandleEnterNameInput,
    .x = 320.0f,
    .y = 130.0f,
};

MENU_ROW gEnterNameRow = {.valueWidth = 200.0f, .data = const_cast<wchar_t*>(L""), .draw = DrawEnterNameRow};

bool IsNameGridShown() { return IsFlatTextEntryLayout() && IsPadTextEntryUser(); }

float GetEnterNameBoxWidth() {
    if (gTextEntry.callback) return kDialogBoxWidth;
    wchar_t widest[64];
    std::swprintf(widest, std::size(widest), L"%ls 4: MMMMMMMMMMMMMMMM", Text(kTextPlayer));
    return TextWidth(widest);
}

// Starts on OK with the first character set, so on the grid pressing Select at once accepts the
// text as it stands.
void InitEnterNamePage(MENU_STATE*, MENU_PAGE* page) {
    gNameGridIndex = NAME_WHEEL_OK;
    gNameCharSet = 0;
    page->flags = IsFlatTextEntryLayout() ? (PAGE_NO_FRAME | PAGE_IN_BOTTOM | PAGE_OUT_BOTTOM)
                                          : (PAGE_NO_FRAME | PAGE_OUT_BOTTOM | PAGE_IN_LEFT);
    page->title = kTextEnterNickname;
    // Points into gTextEntry.prompt, so the prompt must not change while the page uses it.
    page->titleText = gTextEntry.callback && !gTextEntry.prompt.empty() ? gTextEntry.prompt.c_str() : nullptr;
    AddMenuRow(&gEnterNameRow, ROW_LITERAL);
}

int32_t HandleEnterNameInput(MENU_STATE*, int32_t action) {
    // Once the text is finished, no further input may alter it before Process hands it on.
    if (gTextEntryDone) return 0;
    if (IsFlatTextEntryLayout()) {
        if (IsPadTextEntryUser()) return HandleGridInput(action);
        // With a keyboard in the flat layout this handler just accepts or cancels; the characters
        // do not come through here.
        if (action == MENU_HANDLER_SELECT) return EnterPosition(NAME_WHEEL_OK);
        if (action == MENU_HANDLER_BACK) return Cancel();
        return 0;
    }
    return HandleWheelInput(action);
}

void DrawEnterNameRow(MENU_STATE* menu, MENU_PAGE*, MENU_ROW*, int32_t index) {
    const float w = GetEnterNameBoxWidth();
    const float x0 = menu->x - w / 2.0f;
    const float y = menu->y + 20.0f * float(index);
    gMenuServices.DrawBox(0, x0 - 20.0f, y - 5.0f, w + 40.0f, 38.0f, 34.0f, 0.0f);
    gMenuServices.ResetTextDrawState();

    wchar_t label[64];
    if (gTextEntry.callback) std::swprintf(label, std::size(label), L"%ls", gTextEntry.value ? L"Address: " : L"Name: ");
    else std::swprintf(label, std::size(label), L"%ls %d: ", Text(kTextPlayer), gCurrentPlayerIndex + 1);
    gMenuServices.DrawText(x0, y, MENU_COLOUR_HIGHLIGHT, label, 0, 0.0f);
    const float labelWidth = TextWidth(label);

    std::wstring text = Widen(GetTextEntryBuffer(), GetTextEntryLength());
    // The cursor shows while bit 7 of the clock is set, so it blinks 128 ms on and 128 ms off.
    if (!gTextEntryDone && (gWallTimeMs & 0x80u)) text.push_back(L'_');
    // Applies to the dialog with a nonzero value, the one labelled "Address: ". Without a font
    // there is no scale to change.
    const bool shrink = gTextEntry.callback && gTextEntry.value != 0 && gMenuFont;
    const float room = kDialogBoxWidth - labelWidth;
    const float savedX = gMenuFont ? gMenuFont->scaleX : 1.0f, savedY = gMenuFont ? gMenuFont->scaleY : 1.0f;
    if (shrink) {
        const float width = TextWidth(text.c_str());
        // Both axes shrink by the same factor: text 400 wide with 300 of room is drawn at three
        // quarters of the saved scale.
        if (width > room && width > 0.0f) SetTextScale(savedX * room / width, savedY * room / width);
    }
    gMenuServices.DrawText(x0 + labelWidth, y, MENU_COLOUR_VALUE, text.c_str(), 0, 0.0f);
    // The scale is kept in the shared menu font, so it has to be put back before the grid and
    // later texts are drawn.
    if (shrink) SetTextScale(savedX, savedY);

    if (IsNameGridShown()) DrawGrid(menu->x, y);
}

const wchar_t* CEnterNameStateEngine::GetName() { return L"EnterName"; }

int32_t CEnterNameStateEngine::Process() {
    switch (state) {
    case NAME_STATE_OPEN:
        // OpenTextEntry has already reset and filled the entry, so its flag skips the reset here.
        // The flag is then cleared, and a later plain name entry starts from a reset again.
        if (!gTextEntryOpened) ResetTextEntry();
        gTextEntryOpened = 0;
        gTextEntryDone = 0;
        // OpenTextEntry writes the text directly, so the length is brought in line with it before
        // the page is shown.
        SyncTextEntryLength();
        SetTextEntryWheel(NAME_WHEEL_OK);
        ShowMenu(&gEnterNamePage);
        gMenuServices.MoveFrontendCamera(kNameCamera);
        state = NAME_STATE_WAIT;
        break;
    case NAME_STATE_WAIT:
        if (gTextEntryDone) state = NAME_STATE_HAND_ON;
        break;
    case NAME_STATE_HAND_ON:
        if (gTextEntry.callback) {
            gTextEntry.callback(gTextEntry.text);
            Return(1);
            break;
        }
        CheckCheatName(GetTextEntryBuffer());
        // The name path takes one more Process call to return than the callback path does.
        state = NAME_STATE_STORE;
        break;
    case NAME_STATE_STORE:
        // The name is edited in place in the local player's record.
        Return(1);
        break;
    default:
        break;
    }
    UpdateMenu(gMenu);
    return 1;
}

void OpenTextEntry(const wchar_t* prompt, const char* initial, int32_t maxLength, TEXT_ENTRY_CALLBACK callback,
                   int32_t value) {
    ResetTextEntry();
    gTextEntry.prompt = prompt ? prompt : L"";
    // Zero or a negative length selects the default; a length above TEXT_ENTRY_LIMIT is lowered to
    // it.
    gTextEntry.maxLength = maxLength > 0 ? std::min(maxLength, TEXT_ENTRY_LIMIT) : TEXT_ENTRY_DEFAULT_MAX;
    gTextEntry.value = value;
    // Cuts the initial text to the limit: with a maxLength of 5, "ABCDEFG" becomes "ABCDE". The
    // added one makes room for the terminator.
    std::snprintf(gTextEntry.text, static_cast<size_t>(gTextEntry.maxLength) + 1, "%s", initial ? initial : "");
    gTextEntry.callback = callback;
    gTextEntryOpened = 1;
    gEnterNameScreen.Enter(gCurrentStateEngine);
}
