// The results flow after a championship round, run once per drawn frame:
// the "continue" message, the round recorded into the standings, the points
// counted up on the standings panel, the retry question or game over, and
// the hand-over to the pause page.
#include <algorithm>
#include <cwchar>
#include <iterator>

#include "audio/audio_services.h"
#include "audio/music.h"
#include "audio/sound_events.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/question_dialog.h"
#include "frontend/menu/text_table.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/text_format.h"
#include "race/championship.h"
#include "race/hud_view.h"
#include "race/race_message.h"
#include "race/race_overlays.h"
#include "race/race_services.h"

float gResultsTickTimer = 0.0f;

namespace {

constexpr int32_t kTextContinue = 327;
constexpr int32_t kTextYes = 76;
constexpr int32_t kTextNo = 77;
constexpr int32_t kTextOneTryLeft = 224;
constexpr int32_t kTextTriesLeft = 225;
constexpr int32_t kTextGameOver = 271;
constexpr int32_t kTextTryAgain = 280;

constexpr int32_t kSoundPointCounted = 18;
constexpr int32_t kSoundResultsShown = 19;
constexpr int32_t kSoundResultsDone = 20;

constexpr int32_t kTopPriority = 0x7FFFFFFF;
constexpr float kMessageSeconds = 3600.0f;
constexpr float kFirstTickSeconds = 2.0f;
constexpr float kTickSeconds = 0.2f;

int32_t CurrentRound() { return std::clamp(gChampionship.round, 0, CUP_MAX_ROUNDS - 1); }

int32_t EntrantCount() { return std::clamp(gRaceSetup.entryCount, 0, CUP_ENTRANTS); }

// The finishing place of an entrant's player slot, -1 without one.
int32_t SlotPlace(int32_t slot)
{
    return slot >= 0 && slot < PLAYER_SLOT_COUNT ? gPlayerSlots[slot].finishPlace : -1;
}

void BlankRaceMessage() { PostRaceMessage(L"", L"", 0, 0, kTopPriority, kMessageSeconds); }

// The menu starts afresh with the question page, with no page to return to.
void ShowQuestionPage()
{
    InitMenu(gMenu);
    gQuestionPage.back = nullptr;
    ShowMenu(gMenu, &gQuestionPage);
}

void AskToRetry()
{
    const CHAMPIONSHIP_STATE& c = gChampionship;
    wchar_t tries[64];
    if (c.triesLeft == 1) {
        std::wcsncpy(tries, HudTableText(kTextOneTryLeft), std::size(tries) - 1);
        tries[std::size(tries) - 1] = L'\0';
    } else {
        const TEXT_ARG count = TEXT_ARG::Int(c.triesLeft);
        FormatWideText(tries, std::size(tries), HudTableText(kTextTriesLeft), &count, 1);
    }
    wchar_t question[128];
    const TEXT_ARG parts[2] = {TEXT_ARG::Wide(tries), TEXT_ARG::Wide(HudTableText(kTextTryAgain))};
    FormatWideText(question, std::size(question), L"%s %s", parts, 2);
    SetQuestionTexts(question, HudTableText(kTextYes), HudTableText(kTextNo), QUESTION_FIRST);
    ShowQuestionPage();
}

// The podium after a game over: from the standings (an abandoned round) or
// from this round's top three.
void SetGameOverPodium(bool abandoned)
{
    const CHAMPIONSHIP_STATE& c = gChampionship;
    const int32_t round = CurrentRound();
    if (abandoned) {
        for (int32_t i = 0; i < 3; i++) gPodiumInfo.cars[i] = c.standings[i + 1].car;
        gPodiumInfo.playerPlace = CUP_ENTRANTS;
    } else {
        for (int32_t k = 0; k < CUP_ENTRANTS; k++) {
            const int32_t place = c.standings[k].place[round];
            if (place >= 0 && place < 3) gPodiumInfo.cars[place] = c.standings[k].car;
        }
        gPodiumInfo.playerPlace = c.standings[0].place[round] + 1;
    }
    gPodiumInfo.cupFinished = 0;
    gPodiumInfo.playerCar = c.standings[0].car;
    gPodiumPending = true;
}

// States 1 and 2 after the key: the round goes into the standings, then the
// points count up, or the retry question or game over follows.
void RecordRound(bool abandoned)
{
    CHAMPIONSHIP_STATE& c = gChampionship;
    const int32_t round = CurrentRound();
    gSession.paused = 1;
    gResultsTickTimer = kFirstTickSeconds;
    for (CHAMP_STANDING& s : c.standings) {
        const int32_t place = SlotPlace(s.slot);
        s.place[round] = place;
        s.timeMs[round] = s.slot >= 0 && s.slot < PLAYER_SLOT_COUNT ? gPlayerSlots[s.slot].finishTimeMs : 0;
        s.pending = GetCupPlacePoints(place);
    }
    PauseAllSounds();
    ResumeTrackMusic();
    PlaySoundEvent(kSoundResultsShown, 0, nullptr, 44100, 127);

    if (c.cup == CUP_CUSTOM || uint32_t(gPlayerSlots[0].finishPlace) < 3u) {
        c.nextAction = CUP_NEXT_ROUND;
        c.raceEndState = CUP_RESULTS_COUNTING;
        SortChampionshipStandings();
        return;
    }
    if (c.triesLeft == 0) {
        SetQuestionTexts(HudTableText(kTextGameOver), L"", L"", QUESTION_FIRST);
        c.nextAction = CUP_NEXT_NOTHING;
        SetGameOverPodium(abandoned);
        ShowQuestionPage();
        c.raceEndState = CUP_RESULTS_QUESTION;
        return;
    }
    if (abandoned) gQuestionAnswer = QUESTION_FIRST;
    else AskToRetry();
    BlankRaceMessage();
    c.nextAction = CUP_NEXT_RETRY;
    c.raceEndState = CUP_RESULTS_QUESTION;
}

// The pause page takes over once the results are done.
void FinishResults()
{
    InitMenu(gMenu);
    BlankRaceMessage();
    gChampionship.raceEndState = CUP_RESULTS_DONE;
}

void UpdateQuestion(bool anyKey)
{
    CHAMPIONSHIP_STATE& c = gChampionship;
    const bool gameOver = c.nextAction == CUP_NEXT_NOTHING;
    if (gameOver && anyKey && gMenu.currentPage == &gQuestionPage) ShowMenu(gMenu, gQuestionPage.back);
    if (gMenu.slideState != MENU_SLIDE_OPEN) return;
    if (gQuestionAnswer == QUESTION_SECOND) c.nextAction = CUP_NEXT_NOTHING;
    FinishResults();
}

void CountPoints(bool anyKey)
{
    CHAMPIONSHIP_STATE& c = gChampionship;
    gResultsTickTimer -= gFrameDt;
    if (gResultsTickTimer < 0.0f) {
        gResultsTickTimer = kTickSeconds;
        bool moved = false;
        for (CHAMP_STANDING& s : c.standings) {
            if (s.pending == 0) continue;
            s.pending -= 1;
            s.points += 1;
            moved = true;
        }
        if (moved) PlaySoundEvent(kSoundPointCounted, 0, nullptr, 22050, 127);
    }
    if (anyKey && !gStandingsShown) {
        bool left = false;
        for (CHAMP_STANDING& s : c.standings) {
            if (s.pending == 0) continue;
            s.points += s.pending;
            s.pending = 0;
            left = true;
        }
        if (!left) gStandingsShown = 1;
    }
    SortChampionshipStandings();
    if (gStandingsShown && gStandingsAnimTime <= 0.0f) {
        PlaySoundEvent(kSoundResultsDone, 0, nullptr, 44100, 127);
        FinishResults();
    }
}

} // namespace

void SortChampionshipStandings()
{
    CHAMPIONSHIP_STATE& c = gChampionship;
    const int32_t n = EntrantCount();
    const int32_t round = CurrentRound();
    CHAMP_STANDING* sorted = c.sortedStandings;
    std::copy(c.standings, c.standings + n, sorted);
    // Repeated adjacent-pair passes: more points first; on equal points the
    // worse place of this round first (unsigned, so an abandoned round is worst).
    auto before = [round](const CHAMP_STANDING& a, const CHAMP_STANDING& b) {
        if (a.points != b.points) return a.points > b.points;
        return uint32_t(a.place[round]) > uint32_t(b.place[round]);
    };
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int32_t i = 0; i + 1 < n; i++) {
            if (!before(sorted[i + 1], sorted[i])) continue;
            std::swap(sorted[i], sorted[i + 1]);
            swapped = true;
        }
    }
    for (int32_t i = 0; i < n; i++)
        if (sorted[i].slot == 0) gPodiumInfo.playerPlace = i + 1;
}

void UpdateChampionshipResults(bool anyKey)
{
    CHAMPIONSHIP_STATE& c = gChampionship;
    switch (c.raceEndState) {
    case CUP_RESULTS_WAITING:
        if (gViewFinishTimeMs == 0) return;
        // A message of the top priority that is still showing stays.
        PostRaceMessage(HudTableText(kTextContinue), L"", 0x10EB10, 0xEBEBEB, kTopPriority - 1, kMessageSeconds);
        c.raceEndState = CUP_RESULTS_FINISHED;
        return;
    case CUP_RESULTS_ABANDONED:
    case CUP_RESULTS_FINISHED: {
        const bool abandoned = c.raceEndState == CUP_RESULTS_ABANDONED;
        if (!anyKey && !(abandoned && gMenu.slideState == MENU_SLIDE_OPEN)) return;
        RecordRound(abandoned);
        return;
    }
    case CUP_RESULTS_QUESTION:
        UpdateQuestion(anyKey);
        return;
    case CUP_RESULTS_COUNTING:
        CountPoints(anyKey);
        return;
    default:
        return;
    }
}
