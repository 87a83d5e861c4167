// The screen chain on fixture screens.
#include "frontend/menu/menu_fixture.h"

#include <string>
#include <vector>

namespace {

using menutest::gFake;

std::vector<std::string> gEvents;

// A menu screen that logs its hooks and runs a scripted step.
class CFixtureScreen final : public CUIStateEngine {
public:
    using STEP = void (*)(CFixtureScreen& self);
    constexpr explicit CFixtureScreen(const wchar_t* name) : name_(name) {}
    const wchar_t* GetName() override { return name_; }
    int32_t Process() override {
        processCalls++;
        if (step) step(*this);
        return 1;
    }
    void OnEnter() override { Log("OnEnter"); }
    void OnLeave() override { Log("OnLeave"); }
    void OnResume() override {
        Log("OnResume");
        if (resumed) resumed(*this);
    }
    void OnSuspend() override { Log("OnSuspend"); }

    STEP step = nullptr;
    STEP resumed = nullptr;
    int processCalls = 0;

private:
    void Log(const char* hook) {
        std::string name;
        for (const wchar_t* p = name_; *p; ++p) name.push_back(static_cast<char>(*p));
        gEvents.push_back(name + "." + hook);
    }
    const wchar_t* name_;
};

class CFixtureMessage final : public CShowSimpleMessage {
public:
    int32_t Process() override { return 1; }
};

// A plain screen without a status.
class CFixturePlainScreen final : public CStateEngine {
public:
    const wchar_t* GetName() override { return L"Plain"; }
    int32_t Process() override { return 1; }
};

constinit CFixtureScreen sParent{L"Parent"};
constinit CFixtureScreen sChild{L"Child"};
constinit CFixtureScreen sSecondChild{L"Second"};
constinit CFixtureScreen sNeverEntered{L"Never"};
constinit CFixtureMessage sMessage;
constinit CFixturePlainScreen sPlain;

MENU_PAGE sPageA = {.title = 40, .flags = 0x181, .x = 100.0f, .y = 150.0f};
MENU_PAGE sPageB = {.title = 41, .flags = 0x181, .x = 100.0f, .y = 150.0f};
MENU_PAGE sPageC = {.title = 42, .flags = 0x181, .x = 100.0f, .y = 150.0f};

void AddOneRow(MENU_STATE*, MENU_PAGE*) { AddMenuRowText(L"Row", 3); }

class StateEngineChain : public menutest::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        gEvents.clear();
        for (CFixtureScreen* screen : {&sParent, &sChild, &sSecondChild}) {
            screen->step = nullptr;
            screen->resumed = nullptr;
            screen->processCalls = 0;
            screen->previous = nullptr;
            screen->state = 0;
            screen->status = 0;
        }
        for (MENU_PAGE* page : {&sPageA, &sPageB, &sPageC}) {
            page->create = AddOneRow;
            page->back = nullptr;
            page->cursor = 0;
        }
    }
    // The frame loop's call of the current screen.
    void RunCurrentScreen() {
        if (gCurrentStateEngine) gCurrentStateEngine->Process();
    }
};

TEST_F(StateEngineChain, EnterPushAndLeaveMoveTheHead) {
    sPlain.state = 7;
    sPlain.Enter(nullptr);
    EXPECT_EQ(gCurrentStateEngine, &sPlain);
    EXPECT_EQ(sPlain.previous, nullptr);
    EXPECT_EQ(sPlain.state, 0);
    EXPECT_STREQ(sPlain.GetName(), L"Plain");

    sParent.Enter(nullptr);
    sParent.state = 3;
    sParent.status = 5;
    gEvents.clear();
    sParent.Push(&sChild);
    EXPECT_EQ(gCurrentStateEngine, &sChild);
    EXPECT_EQ(sChild.previous, &sParent);
    EXPECT_EQ(sParent.state, 3);  // the parent keeps its step while the child runs
    EXPECT_EQ((std::vector<std::string>{"Parent.OnSuspend", "Child.OnEnter"}), gEvents);

    gEvents.clear();
    sChild.Leave();  // the hand-back without status, camera or page
    EXPECT_EQ(gCurrentStateEngine, &sParent);
    EXPECT_EQ((std::vector<std::string>{"Child.OnLeave", "Parent.OnResume"}), gEvents);
    EXPECT_TRUE(gFake.cameraMoves.empty());
    EXPECT_EQ(sChild.status, 0);
}

TEST_F(StateEngineChain, GotoStateRunsTheStepAtOnce) {
    sParent.Enter(nullptr);
    EXPECT_EQ(sParent.GotoState(4), 1);
    EXPECT_EQ(sParent.state, 4);
    EXPECT_EQ(sParent.processCalls, 1);
}

TEST_F(StateEngineChain, ReturnRestoresTheCameraAndPageOfItsEnterAfterSeveralPages) {
    gFake.cameraIndex = 14;
    sParent.Enter(nullptr);
    ShowMenu(&sPageC);
    SettleMenu();
    ShowMenu(&sPageA);  // the parent's page is requested; the old one is still sliding out
    ASSERT_EQ(gMenu.currentPage, &sPageC);

    sParent.Push(&sChild);
    EXPECT_EQ(sChild.savedCameraIndex, 14);
    EXPECT_EQ(sChild.savedPage, &sPageA);
    // The child moves the camera and shows two pages of its own.
    gMenuServices.MoveFrontendCamera(2);
    ShowMenu(&sPageB);
    SettleMenu();
    gMenuServices.MoveFrontendCamera(4);
    ShowMenu(&sPageC);
    SettleMenu();
    ASSERT_EQ(gMenu.currentPage, &sPageC);

    gEvents.clear();
    const int parentRuns = sParent.processCalls;
    sChild.Return(1);
    EXPECT_EQ(sChild.status, 1);
    EXPECT_EQ(gCurrentStateEngine, &sParent);
    EXPECT_EQ(gFake.cameraIndex, 14);
    EXPECT_EQ(gFake.cameraMoves.back(), 14);
    EXPECT_EQ(gMenu.requestedPage, &sPageA);
    EXPECT_EQ(gMenu.slideState, MENU_SLIDE_OUT);  // the child's page slides out first
    EXPECT_EQ(sParent.processCalls, parentRuns);  // the parent runs in the next frame
    EXPECT_EQ((std::vector<std::string>{"Child.OnLeave", "Parent.OnResume"}), gEvents);
    SettleMenu();
    EXPECT_EQ(gMenu.currentPage, &sPageA);
    EXPECT_EQ(sPageA.back, &sPageC);  // reopened from the child's last page
}

TEST_F(StateEngineChain, AMessageShownWhileCurrentReturnsOneAndStacksOverTheScreenBelow) {
    sParent.Enter(nullptr);
    static int32_t statusSeenByParent;
    statusSeenByParent = 0;
    sParent.resumed = [](CFixtureScreen&) { statusSeenByParent = sMessage.status; };

    sMessage.Enter(&sChild);  // the argument is ignored: it stacks over the current screen
    EXPECT_EQ(gCurrentStateEngine, &sMessage);
    EXPECT_EQ(sMessage.previous, &sParent);
    EXPECT_STREQ(sMessage.GetName(), L"ShowSimpleMessage");

    sMessage.state = 1;
    sMessage.Enter(nullptr);  // shown again while it is up
    EXPECT_EQ(statusSeenByParent, 1);
    EXPECT_EQ(gCurrentStateEngine, &sMessage);
    EXPECT_EQ(sMessage.previous, &sParent);  // not the message itself
    EXPECT_EQ(sMessage.status, 0);
    EXPECT_EQ(sMessage.state, 0);
}

TEST_F(StateEngineChain, ACancelledChildStepsBackAndTheEarlierChildIsPushedAgainInTheSameFrame) {
    // Step 0 pushes the first child; step 1 (first child back) pushes the
    // second; step 2 (second child back) steps back on -1.
    sParent.step = [](CFixtureScreen& self) {
        switch (self.state) {
        case 0:
            self.state = 1;
            self.Push(&sChild);
            break;
        case 1:
            if (sChild.status == -1) return;
            self.state = 2;
            self.Push(&sSecondChild);
            break;
        case 2:
            if (sSecondChild.status == -1) self.GotoState(0);
            break;
        }
    };
    sParent.Enter(nullptr);
    RunCurrentScreen();
    ASSERT_EQ(gCurrentStateEngine, &sChild);
    sChild.state = 5;  // the first child went on and chose
    sChild.Return(1);
    RunCurrentScreen();
    ASSERT_EQ(gCurrentStateEngine, &sSecondChild);
    sSecondChild.Return(-1);

    const int parentRuns = sParent.processCalls;
    RunCurrentScreen();  // one frame
    EXPECT_EQ(sParent.processCalls, parentRuns + 2);  // the step back ran within the frame
    EXPECT_EQ(gCurrentStateEngine, &sChild);
    EXPECT_EQ(sChild.state, 0);
    EXPECT_EQ(sChild.status, 0);
    EXPECT_EQ(sChild.previous, &sParent);
    EXPECT_EQ(sParent.state, 1);
}

TEST_F(StateEngineChain, ReturnOfARootLeavesNoCurrentScreen) {
    sParent.Enter(nullptr);
    sParent.Return(-1);
    EXPECT_EQ(gCurrentStateEngine, nullptr);
    EXPECT_EQ(sParent.status, -1);
    RunCurrentScreen();  // the frame loop then runs no screen
    EXPECT_EQ(sParent.processCalls, 0);
}

TEST_F(StateEngineChain, AChildNeverEnteredReadsStatusZero) {
    EXPECT_EQ(sNeverEntered.status, 0);
    EXPECT_EQ(sNeverEntered.state, 0);
    EXPECT_EQ(sNeverEntered.previous, nullptr);
    EXPECT_EQ(sNeverEntered.savedPage, nullptr);
}

} // namespace
