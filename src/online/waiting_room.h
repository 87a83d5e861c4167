// The waiting room: the screen the members of an online room meet on before
// every race. It lists the roster with cars and readiness, shows the room's
// track, mode and rules and offers the room's actions (start, ready, options,
// car, mode and track, addresses, leave). From it the host opens the room
// options (player limit, laps or time limit, car rating, bots) and every
// member the Show IP message. Main thread only; the address lookup behind
// Show IP runs on its own thread and is read under its mutex.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/state_engine.h"
#include "online/ip_lookup.h"

struct MENU_STATE;
struct MENU_PAGE;
struct MENU_ROW;
struct RosterEntry;

// States: 0 show the page, 1 idle, 4 the car selection is open, 5 the
// options, 6 the leave question, 7 the Show IP message.
class CWaitingRoomStateEngine : public CUIStateEngine {
public:
    constexpr CWaitingRoomStateEngine() = default;
    ~CWaitingRoomStateEngine() = default;
    const wchar_t* GetName() override;   // "WaitingRoom"
    int32_t Process() override;          // always 1
};
extern CWaitingRoomStateEngine gWaitingRoomEngine;

// States: 0 show the page, 1 idle. Without a session it hands over to the
// online menus.
class MultiplayerOptionsEngine : public CUIStateEngine {
public:
    constexpr MultiplayerOptionsEngine() = default;
    ~MultiplayerOptionsEngine() = default;
    const wchar_t* GetName() override;   // "Multiplayer Options"
    int32_t Process() override;
};
extern MultiplayerOptionsEngine gRoomOptionsEngine;

// The message with the local and the public address and the port. It keeps
// its lookup until it is opened again.
class ShowIpMessage : public CShowSimpleMessage {
public:
    std::shared_ptr<ks_online::IpLookup> lookup;
    std::wstring body;   // the message text, rebuilt every frame

    constexpr ShowIpMessage() = default;
    int32_t Process() override;
    // The text from the lookup, read under its mutex (once a frame).
    void RefreshText();
    void DrawBody(float x, float y) override;
    const wchar_t* GetTitle() override;   // "Show IP"
};
extern ShowIpMessage gShowIpMessage;

extern MENU_PAGE gWaitingRoomPage;
extern MENU_PAGE gRoomOptionsPage;
extern int32_t gWaitingRoomCursor;
extern bool gLeaveQuestionPending;   // the waiting room's leave question is open

// The item texts in order: 7 for the host, 5 for a client.
std::vector<std::wstring> WaitingRoomItems();
bool IsLocalPlayerReady();
void AskLeaveSession();
int32_t WaitingRoomPageInput(MENU_STATE* menu, int32_t action);
void DrawWaitingRoomPage(MENU_STATE* menu, MENU_PAGE* page);
void DrawWrappedStatusText(const std::string& text, float x, float width, float bottom);
void DrawRoomInfoLine(float x, float width, float y, const std::string& text);
// The room track's picture, 88 x 66 at (x, y): the texture of the page the
// track screen shows (gTrackScreenPage), nothing while that page is empty.
void DrawRoomTrackPicture(float x, float y);
// The status line the waiting room shows: routine texts are hidden, and a
// local car that does not fit the room's rating asks for another.
std::string WaitingRoomStatusLine();
// The local player's car does not fit the room ("Select Car" blinks).
bool LocalCarBreaksRoomRating();
// The roster's status column of an entry ("Rating!", "Ready", "Not ready")
// and its colour.
std::string RosterStatusText(const RosterEntry& entry, uint32_t* colour);
// The colour an item is drawn in at that tick: grey for a "Start Race" that
// cannot start, orange under the cursor, "Select Car" blinking yellow every
// other half second while the local car breaks the room's rating.
uint32_t WaitingRoomItemColour(int32_t item, uint64_t nowMs);
std::string RatingName(int32_t rating);   // "Any", "Rookie" .. "Pro"

void AddRoomOptionRows(MENU_STATE* menu, MENU_PAGE* page);
int32_t RoomOptionsPageInput(MENU_STATE* menu, int32_t action);
void DrawRoomOptionValue(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);
// The value a room-options row shows ("8", "2:30", "Pro", "On").
std::string RoomOptionValueText(int32_t row);

void OpenShowIpMessage();

// The Battle Tag star notice of an online race, drawn every race frame.
void DrawStarCaptureNotice();
// The notice's text for this frame (updating gStarNotice); empty when none
// is drawn. `holderName` is the yellow part.
std::string StarNoticeText(std::string* holderName);
