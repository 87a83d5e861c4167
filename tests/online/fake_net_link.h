// A wire for the session's tests: records what the session sends and closes,
// answers pings from a table, refuses the sends to the connections in
// `refused` and hands the session the events queued in `incoming`. Installed
// for its lifetime.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "online/net_transport.h"

namespace kstest {

class FakeNetLink : public NetTestLink {
public:
    struct Sent {
        NetConnection connection;
        std::vector<uint8_t> bytes;
        bool reliable;
        uint8_t Kind() const { return bytes.size() > 8 ? bytes[8] : 0; }
    };

    FakeNetLink() : previous_(gNetTestLink) { gNetTestLink = this; }
    ~FakeNetLink() override { gNetTestLink = previous_; }
    FakeNetLink(const FakeNetLink&) = delete;
    FakeNetLink& operator=(const FakeNetLink&) = delete;

    bool Send(NetConnection connection, const uint8_t* bytes, size_t size, bool reliable) override {
        if (refused.count(connection)) return false;
        sent.push_back({connection, std::vector<uint8_t>(bytes, bytes + size), reliable});
        return true;
    }
    void Close(NetConnection connection, const std::string& reason) override { closed[connection] = reason; }
    std::vector<NetEvent> Receive() override { return std::exchange(incoming, {}); }
    int32_t Ping(NetConnection connection) override {
        const auto found = pings.find(connection);
        return found == pings.end() ? -1 : found->second;
    }

    // The messages of one kind sent so far.
    std::vector<Sent> OfKind(uint8_t kind) const {
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if (s.Kind() == kind) out.push_back(s);
        return out;
    }

    std::vector<Sent> sent;
    std::map<NetConnection, std::string> closed;
    std::map<NetConnection, int32_t> pings;
    std::set<NetConnection> refused;
    std::vector<NetEvent> incoming;

private:
    NetTestLink* previous_;
};

} // namespace kstest
