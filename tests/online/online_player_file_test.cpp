// The host address of the join menus: its field, fed one character at a time
// while the online menus are current, and the online-player file that keeps
// the last confirmed address (read and written only when the game started
// without arguments), in a scratch data folder.
#include "online/online_player_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "frontend/frontend_services.h"
#include "frontend/state_engine.h"
#include "online/lobby_operations.h"
#include "online/net_transport.h"
#include "online/online_engine.h"
#include "online/online_services.h"
#include "test_support.h"

namespace {

// Two fixtures share the global gHostAddress, so each saves it in SetUp and puts it back in
// TearDown. The first opens the field by making gOnlineEngine the current state engine and setting
// gHostAddressTyping, feeds text in and reads the global back. The second makes a scratch folder
// the current directory and moves the address between the global and saves/online-player.cfg with
// LoadOnlinePlayerFile and SaveOnlinePlayerFile. The field takes more than a valid address may
// hold, so typing and validation are checked separately.
class OnlineAddress : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = gHostAddress;
        savedEngine_ = gCurrentStateEngine;
        gCurrentStateEngine = &gOnlineEngine;
        gHostAddressTyping = true;
        gHostAddress.clear();
    }
    void TearDown() override {
        gHostAddress = saved_;
        gHostAddressTyping = false;
        gHostAddressError = false;
        gCurrentStateEngine = savedEngine_;
    }
    // The step through uint8_t keeps a char above 0x7F from being sign-extended into a huge code
    // where char is signed.
    static void Type(const std::string& text) {
        for (char c : text) TextEntryChar(uint32_t(uint8_t(c)));
    }
    std::string saved_;
    CStateEngine* savedEngine_ = nullptr;
};

TEST_F(OnlineAddress, APortIsTypedButNotAValidAddress) {
    Type("192.168.0.5:1997");
    EXPECT_EQ(gHostAddress, "192.168.0.5:1997");
    // The colon passes the field, so a port is caught only here, by the validation and by the
    // join.
    EXPECT_FALSE(IsValidHostAddress(gHostAddress));
    EXPECT_THROW(JoinOnlineSession(gHostAddress), std::runtime_error);
    // EXPECT_THROW does not show the message, so a second call catches the exception to compare
    // its text.
    try {
        JoinOnlineSession(gHostAddress);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Enter a valid IP address or hostname without a port");
    }
}

TEST_F(OnlineAddress, CharactersTheFieldTakesAndRefuses) {
    struct Case {
        const char* name;
        std::string before;
        std::string typed;   // as character codes
        std::string after;
    } cases[] = {
        {"letters, digits, '-', '.' and ':'", "", "Host-1.lan:9", "Host-1.lan:9"},
        {"anything else", "a", " _/@\x7F\t", "a"},
        {"backspace", "abc", "\b", "ab"},
        {"backspace on empty", "", "\b", ""},
        {"clear", "abc", "\x01", ""},
        {"clear on empty", "", "\x01", ""},
        {"the 253rd character fits", std::string(252, 'a'), "b", std::string(252, 'a') + "b"},
        {"the 254th is refused", std::string(253, 'a'), "b", std::string(253, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gHostAddress = c.before;
        // Error and blink start at values typing must change, so even a refused character or a
        // backspace on an empty field has to reset both.
        gHostAddressError = true;
        gHostAddressBlink = 0.7f;
        Type(c.typed);
        EXPECT_EQ(gHostAddress, c.after);
        EXPECT_FALSE(gHostAddressError) << "typing clears the error";
        EXPECT_EQ(gHostAddressBlink, 0.0f) << "the cursor shows at once";
    }
}

TEST_F(OnlineAddress, TypingGoesElsewhereWhenTheFieldIsClosed) {
    gHostAddress = "10.0.0.1";
    gHostAddressTyping = false;
    // The flag and the current engine are two separate gates, closed one at a time here. If either
    // let the character through, the address would become 10.0.0.19.
    HandleHostAddressChar('9');
    EXPECT_EQ(gHostAddress, "10.0.0.1");
    gHostAddressTyping = true;
    gCurrentStateEngine = nullptr;
    HandleHostAddressChar('9');
    EXPECT_EQ(gHostAddress, "10.0.0.1");
    EXPECT_FALSE(IsTextInputWanted());
    gCurrentStateEngine = &gOnlineEngine;
    EXPECT_TRUE(IsTextInputWanted());
    // The text replaces the whole address; it is not appended to 10.0.0.1.
    SetHostAddressFromTextEntry("myhost");
    EXPECT_EQ(gHostAddress, "myhost");
}

class OnlinePlayerFile : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = gHostAddress;
        gHostAddress = "127.0.0.1";
    }
    void TearDown() override {
        gHostAddress = saved_;
        gOnlinePlayerFileEnabled = false;
    }
    kstest::ScratchDir dir_;
    // Must stay declared after dir_: members are initialised in declaration order and this one
    // needs the folder's path. It is also destroyed first.
    kstest::ScopedCurrentDir inside_{dir_.path()};
    std::string saved_;
};

// Only the first line counts, even when it is empty. An IPv4 address loses its port, while a host
// name with a port is refused whole and the address stays as it was.
TEST_F(OnlinePlayerFile, WhatAStoredLineGives) {
    struct Case {
        const char* text;
        const char* address;
    } cases[] = {
        {"192.168.0.5:1997\n", "192.168.0.5"},
        {"myhost:1997\n", "127.0.0.1"},
        {"myhost\n", "myhost"},
        {"10.1.2.3\r\nignored\n", "10.1.2.3"},
        {"10.1.2.3", "10.1.2.3"},
        {"", "127.0.0.1"},
        {"\n10.1.2.3\n", "127.0.0.1"},
        {"not an address!\n", "127.0.0.1"},
        {"::1\n", "::1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        gHostAddress = "127.0.0.1";
        dir_.write("saves/online-player.cfg", c.text);
        LoadOnlinePlayerFile(true);
        EXPECT_EQ(gHostAddress, c.address);
    }
    // The loop leaves its last file behind, so it has to go before the missing file can be tried.
    std::filesystem::remove(dir_ / "saves/online-player.cfg");
    gHostAddress = "127.0.0.1";
    LoadOnlinePlayerFile(true);
    EXPECT_EQ(gHostAddress, "127.0.0.1") << "a missing file";
}

TEST_F(OnlinePlayerFile, OnlyARunWithoutArgumentsReadsAndWritesIt) {
    dir_.write("saves/online-player.cfg", "10.9.8.7\n");
    char program[] = "kestrune", option[] = "-window";
    char* withArgument[] = {program, option, nullptr};
    RunOnlineTest(2, withArgument);
    EXPECT_EQ(gHostAddress, "127.0.0.1");
    gHostAddress = "10.0.0.2";
    SaveOnlinePlayerFile();
    EXPECT_EQ(kstest::ReadWholeFile(dir_ / "saves/online-player.cfg"), "10.9.8.7\n");

    char* alone[] = {program, nullptr};
    RunOnlineTest(1, alone);
    EXPECT_EQ(gHostAddress, "10.9.8.7");
    gHostAddress = "lan-host.local";
    SaveOnlinePlayerFile();
    EXPECT_EQ(kstest::ReadWholeFile(dir_ / "saves/online-player.cfg"), "lan-host.local\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "saves/online-player.cfg.tmp"));
}

TEST_F(OnlinePlayerFile, AFileWhereTheSaveFolderShouldBeStopsNothing) {
    // A plain file takes the folder's name, so the save cannot create its path.
    dir_.write("saves", "a file, not a folder");
    LoadOnlinePlayerFile(true);
    gHostAddress = "10.0.0.3";
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(SaveOnlinePlayerFile());
    const std::string errors = testing::internal::GetCapturedStderr();
    // One newline means the failure is reported once, on one line. The rfind from position 0 below
    // can match only at the start, so it tests the prefix.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(errors.rfind("Online player file not saved: ", 0), 0u) << errors;
    EXPECT_EQ(kstest::ReadWholeFile(dir_ / "saves"), "a file, not a folder");
}

} // namespace
