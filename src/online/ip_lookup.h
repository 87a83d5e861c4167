// The addresses the Show IP screen gives to friends: the local IPv4 address of
// the interface that routes outward, and the public address as an outside
// service sees it. Both are found on a detached thread; the screen polls the
// shared record, whose texts start as "Loading..." and end as an address or
// an "Unavailable" text.
//
// The public lookup shows the user's address to the service, so it runs only
// when the screen opens. Its URL is the setting KESTRUNE_IP_LOOKUP_URL
// (default https://ifconfig.me/ip; plain http only for a loopback host), and
// the route probe's address KESTRUNE_IP_ROUTE_PROBE (default 203.0.113.1; a
// UDP connect sends nothing).
#pragma once
#include <memory>
#include <mutex>
#include <string>

namespace ks_online {

struct IpLookup {
    std::mutex mutex;
    std::wstring localAddress = L"Loading...";
    std::wstring publicAddress = L"Loading...";
};

// A new record and a detached thread that fills it; a thread that cannot be
// made raises std::system_error.
std::shared_ptr<IpLookup> StartIpLookup();
void RunIpLookup(IpLookup& lookup);

} // namespace ks_online

constexpr size_t kIpResponseLimit = 128;

// "Unavailable" when no interface that is up has an IPv4 address.
std::wstring FindLocalIpv4Address();
// The service's answer, trimmed and checked to be an IPv4 or IPv6 address;
// raises std::runtime_error otherwise.
std::string FetchPublicIpAddress();
// The trim and check of a response body ("Empty IP response", "Invalid IP
// response").
std::string ParseIpResponse(const std::string& body);
// libcurl's global set-up: once, on the main thread, at start-up. There is no
// global clean-up, since a detached lookup may still be inside libcurl at exit.
void InitIpLookupLibrary();
