// Verification scenario of local input with the keyboard and two virtual
// gamepads, and the virtual gamepad it drives.
#pragma once
#include <cstdint>

struct _SDL_GameController;

// A virtual joystick of gamepad type (6 axes, 26 buttons) opened as a
// gamepad, by default named "Kestrune input test" with no vendor; a name and
// USB vendor and product ids make it pass for a pad of a prompt family.
// Needs SDL's game controller subsystem. Throws
// std::runtime_error(SDL_GetError()) when it cannot be made.
class VirtualTestGamepad {
public:
    explicit VirtualTestGamepad(const char* name = "Kestrune input test", uint16_t vendor = 0, uint16_t product = 0);
    ~VirtualTestGamepad();
    VirtualTestGamepad(const VirtualTestGamepad&) = delete;
    VirtualTestGamepad& operator=(const VirtualTestGamepad&) = delete;

    _SDL_GameController* gamepad() const { return gamepad_; }
    int32_t instanceId() const { return instanceId_; }
    uint32_t padId() const;  // the game's id of this pad (never 0)

    // Set a button, or an axis in gamepad terms (sticks -32768..32767,
    // triggers 0..32767); SDL's gamepad state is updated at once.
    void SetButton(int32_t button, bool down);
    void SetAxis(int32_t axis, int32_t value);
    void ReleaseAll();

private:
    _SDL_GameController* gamepad_ = nullptr;
    int32_t instanceId_ = -1;
};

// Checks menu and driving input with the keyboard and two virtual pads,
// split-screen joining and device identity, against the bindings in force.
// Prints "PASS split input: ..." and "PASS mixed menu input: ..." or throws
// std::runtime_error with the first failed check. Makes a hidden window when
// none exists (and removes it again); leaves the input state as it found it.
void TestMixedInput();

// Photo mode's input check: a virtual pad named "Kestrune photo input test"
// holding the buttons and axes of `held` (gamepad values), read back as the
// input layer reads its pads, then let go. SDL's background-events hint is
// "1" meanwhile and put back afterwards. Throws
// std::runtime_error(SDL_GetError()) when the pad cannot be made.
struct GAMEPAD_STATE;
GAMEPAD_STATE ReadPhotoTestPad(const GAMEPAD_STATE& held);

// While a replay plays back (else throws "Replay input test requires
// playback"): Left, Right, Return and Escape, each pressed alone after an
// empty frame, give the menu actions 2, 3, 6 and 7 ("Replay keyboard uses
// driving bindings" otherwise); prints "PASS replay keyboard: ...". The
// records and the binding choice are put back afterwards.
void TestReplayKeyboardBindings();
