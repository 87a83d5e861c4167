// libFuzzer target for the trim and check of the address service's answer:
// what is accepted is an IPv4 or IPv6 address without blanks at either end,
// found inside the body, and accepted again as it stands.
//
//   build/fuzz/fuzz/ip_response_fuzz -max_len=200 corpus/
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "online/ip_lookup.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    try {
        const std::string address = ParseIpResponse(body);
        Check(!address.empty() && size <= kIpResponseLimit);
        Check(body.find(address) != std::string::npos);
        const std::string_view blanks = " \r\n\t";
        Check(blanks.find(address.front()) == std::string_view::npos);
        Check(blanks.find(address.back()) == std::string_view::npos);
        in_addr v4;
        in6_addr v6;
        Check(inet_pton(AF_INET, address.c_str(), &v4) == 1 || inet_pton(AF_INET6, address.c_str(), &v6) == 1);
        Check(ParseIpResponse(address) == address);
    } catch (const std::runtime_error& error) {
        const std::string_view message = error.what();
        Check(message == "Empty IP response" || message == "Invalid IP response");
    }
    return 0;
}
