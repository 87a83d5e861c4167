// The Show IP message: the local and the public address and the port, read
// from the running lookup once a frame.
#include <mutex>

#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "online/net_transport.h"
#include "online/online_text.h"
#include "online/waiting_room.h"

ShowIpMessage gShowIpMessage;   // its std::wstring keeps clang from constant-initialising it

namespace {

constexpr uint32_t kNormal = 0xffebebebu, kYellow = 0xffebeb10u;
constexpr int32_t kTextContinue = 528, kTextBack = 530;

const wchar_t* Text(int32_t id, const wchar_t* fallback) {
    const wchar_t* text = GetMenuText(id);
    return text ? text : fallback;
}

// Each line has its label up to the first colon, which is where DrawBody changes colour.
std::wstring Body(const std::wstring& publicText, const std::wstring& localText) {
    return L"Public IP: " + publicText + L"\nLocal IP: " + localText + L"\nPort: " + std::to_wstring(kOnlinePort);
}

} // namespace

void OpenShowIpMessage() {
    // Replaces the lookup kept from the last opening. Both addresses read "Loading..." until the
    // first RefreshText.
    gShowIpMessage.lookup = ks_online::StartIpLookup();
    gShowIpMessage.body = Body(L"Loading...", L"Loading...");
    gShowIpMessage.Show(nullptr, gShowIpMessage.body.c_str(), Text(kTextContinue, L"\u0080 Continue"),
                        Text(kTextBack, L"\u0081 Back"));
}

const wchar_t* ShowIpMessage::GetTitle() { return L"Show IP"; }

void ShowIpMessage::RefreshText() {
    if (lookup) {
        // Held only while the two addresses are copied into body; drawing then works from body
        // without the lock.
        const std::lock_guard<std::mutex> hold(lookup->mutex);
        body = Body(lookup->publicAddress, lookup->localAddress);
    }
    // Assigning body may move its buffer, so the pointer is taken anew each time.
    text = body.c_str();
}

int32_t ShowIpMessage::Process() {
    RefreshText();
    return CShowSimpleMessage::Process();
}

void ShowIpMessage::DrawBody(float x, float y) {
    const float pitch = float(gMenuFont->nominalHeight) * gMenuFont->scaleY;
    size_t start = 0;
    // The last line has end equal to the size, so start becomes size + 1 and the loop stops. An
    // empty body still gives one pass.
    while (start <= body.size()) {
        const size_t end = std::min(body.find(L'\n', start), body.size());
        const std::wstring line = body.substr(start, end - start);
        const size_t colon = line.find(L':');
        // Only the first colon splits, so an address with colons of its own stays whole in the
        // second part.
        const std::wstring label = colon == std::wstring::npos ? std::wstring() : line.substr(0, colon + 1);
        const std::wstring rest = colon == std::wstring::npos ? line : line.substr(colon + 1);
        // Label and rest are centred on x as one line; the rest starts where the label ends.
        const float left = x - OnlineTextWidth(line) / 2.0f;
        if (!label.empty()) DrawText(left, y, kYellow, label.c_str(), 0, 0.0f);
        DrawText(left + OnlineTextWidth(label), y, kNormal, rest.c_str(), 0, 0.0f);
        y += pitch;
        start = end + 1;
    }
}
