/*
 * Finds the machine's local IPv4 address and its public address for a screen that polls a shared
 * record. A detached thread fills in the local address first, since that needs no outside answer,
 * and then makes one HTTP request for the public one. The helpers report failure by exception or
 * by a fallback text, and the thread turns each exception into text. The record's mutex is held
 * only while a result is stored. The request's URL is checked before libcurl fetches it, and the
 * reply is limited in size and must parse as an address.
 */
#include "online/ip_lookup.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace {

constexpr const char* kDefaultLookupUrl = "https://ifconfig.me/ip";
constexpr const char* kDefaultRouteProbe = "203.0.113.1";
// Also used in whole seconds below, so it must stay at 1000 or more: a low-speed time of 0
// switches that check off in libcurl.
constexpr long kPhaseTimeoutMs = 4000;

// A variable that is set but empty counts as unset.
std::string Setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// Widens byte by byte, which suits the ASCII texts passed here.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The local address the system picks to reach the probe address: a connected
// UDP socket, which sends nothing. 0 when there is no route.
uint32_t RouteSourceAddress() {
    in_addr probe{};
    if (inet_pton(AF_INET, Setting("KESTRUNE_IP_ROUTE_PROBE", kDefaultRouteProbe).c_str(), &probe) != 1) return 0;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(53);
    to.sin_addr = probe;
    // Kept in network byte order, as FindLocalIpv4Address compares it with an unconverted s_addr.
    uint32_t source = 0;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        sockaddr_in local{};
        socklen_t size = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0) source = local.sin_addr.s_addr;
    }
    close(fd);
    return source;
}

bool IsLoopbackHost(const std::string& host) {
    // The bracketed form is how a URL writes an IPv6 host. For IPv4, every address whose first
    // octet is 127 counts.
    if (host == "localhost" || host == "[::1]" || host == "::1") return true;
    in_addr v4{};
    return inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

// Only https, or http to this machine.
bool IsAllowedUrl(const std::string& url) {
    CURLU* parsed = curl_url();
    if (!parsed) return false;
    bool allowed = false;
    char* scheme = nullptr;
    char* host = nullptr;
    // The chain stops at the first failure, so both strings are set when the body reads them. They
    // belong to libcurl's allocator and go back through curl_free, which accepts null.
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        const std::string s = scheme;
        allowed = s == "https" || (s == "http" && IsLoopbackHost(host));
    }
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(parsed);
    return allowed;
}

struct Body {
    std::string bytes;
    bool tooLong = false;
};

size_t TakeBody(char* data, size_t size, size_t count, void* user) {
    Body& body = *static_cast<Body*>(user);
    const size_t n = size * count;
    // Checked before the append, so the buffer never passes the limit: a total of 128 bytes is
    // kept, 129 stops the transfer. The flag lets the caller tell this stop from a network
    // failure.
    if (body.bytes.size() + n > kIpResponseLimit) {
        body.tooLong = true;
        return 0;   // stops the transfer
    }
    body.bytes.append(data, n);
    return n;
}

} // namespace

void InitIpLookupLibrary() {
    // The static initialiser runs once; later calls do nothing.
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)done;
}

std::wstring FindLocalIpv4Address() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return L"Unavailable";
    const uint32_t routed = RouteSourceAddress();
    std::string first;
    std::string chosen;
    // Stops at the address the route probe returned. Without a match, the first IPv4 address of an
    // interface that is up and not loopback is used.
    for (const ifaddrs* entry = list; entry && chosen.empty(); entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
        const in_addr address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        char text[INET_ADDRSTRLEN] = {};
        if (!inet_ntop(AF_INET, &address, text, sizeof text)) continue;
        if (routed != 0 && address.s_addr == routed) chosen = text;
        else if (first.empty()) first = text;
    }
    // The texts are copies by now, so the list can go.
    freeifaddrs(list);
    if (!chosen.empty()) return Widen(chosen);
    return first.empty() ? L"Unavailable" : Widen(first);
}

std::string ParseIpResponse(const std::string& body) {
    // Measured before trimming, so blanks count towards the limit.
    if (body.size() > kIpResponseLimit) throw std::runtime_error("Invalid IP response");
    const char* blanks = " \r\n\t";
    const size_t start = body.find_first_not_of(blanks);
    if (start == std::string::npos) throw std::runtime_error("Empty IP response");
    // For "  abc\n" the start is 2 and the last non-blank is 4, which gives 3 characters.
    const std::string text = body.substr(start, body.find_last_not_of(blanks) - start + 1);
    in_addr v4{};
    in6_addr v6{};
    // inet_pton stops at a NUL, so without this test text after one would go unchecked into the
    // result.
    if (text.find('\0') != std::string::npos ||
        (inet_pton(AF_INET, text.c_str(), &v4) != 1 && inet_pton(AF_INET6, text.c_str(), &v6) != 1))
        throw std::runtime_error("Invalid IP response");
    return text;
}

std::string FetchPublicIpAddress() {
    const std::string url = Setting("KESTRUNE_IP_LOOKUP_URL", kDefaultLookupUrl);
    if (!IsAllowedUrl(url)) throw std::runtime_error("HTTP handle failed");
    CURL* curl = curl_easy_init();
    if (!curl) throw std::runtime_error("HTTP handle failed");
    Body body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Kestrune/1.0");
    // The request runs on a worker thread, where libcurl must not use signals for its timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A redirect could lead to a URL that IsAllowedUrl never saw. It ends as a status other than
    // 200 instead.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
    // Each phase (resolve and connect, then every wait for data) has 4 s;
    // the whole request at most four of them.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kPhaseTimeoutMs);
    // Less than 1 byte per second for 4 seconds ends the transfer.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kPhaseTimeoutMs / 1000);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 4 * kPhaseTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, TakeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // Must come first: stopping in TakeBody also makes the result differ from CURLE_OK, which
    // would hide the real cause.
    if (body.tooLong) throw std::runtime_error("Invalid IP response");
    if (result != CURLE_OK) throw std::runtime_error("IP request failed");
    if (status != 200) throw std::runtime_error("IP service unavailable");
    return ParseIpResponse(body.bytes);
}

namespace ks_online {

void RunIpLookup(IpLookup& lookup) {
    std::wstring local;
    try {
        local = FindLocalIpv4Address();
    } catch (...) {
        local = L"Unavailable";
    }
    {
        std::lock_guard<std::mutex> lock(lookup.mutex);
        lookup.localAddress = local;
    }
    // Fetched without the lock, so the polling screen does not wait up to 16 seconds for the
    // network.
    std::wstring found;
    try {
        found = Widen(FetchPublicIpAddress());
    } catch (...) {
        found = L"Unavailable (request failed)";
    }
    std::lock_guard<std::mutex> lock(lookup.mutex);
    lookup.publicAddress = found;
}

std::shared_ptr<IpLookup> StartIpLookup() {
    auto lookup = std::make_shared<IpLookup>();
    // The thread holds its own reference, so the record outlives a screen that closes before the
    // lookup ends.
    std::thread([held = lookup] { RunIpLookup(*held); }).detach();
    return lookup;
}

} // namespace ks_online
