/*
 * Checks NetTransport over real UDP sockets on the loopback address: connecting, delivery, size
 * limits, closing, time-outs, simulated lag and loss, and host names. A typical case opens a Link,
 * sends through one end and waits on the other end's EventLog until a number of events has come
 * in. ReceiveEvents hands events over once, so the log keeps the history and its counts run from
 * the start of the case. RawPeer plays a remote side that uses ENet directly. Cases that listen do
 * so inside KS_IN_PRIVATE_NETWORK, and a case that swaps the global gNetTransport has to put it
 * back.
 */
#include "online/net_transport.h"

#include <enet/enet.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sched.h>
#include <sys/mount.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "online/packet_codec.h"
#include "online/private_network.h"
#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// Turns a thrown runtime_error into its text so a case can compare the exact message. Other
// exception types pass through, and a body that returns normally gives "(no error)", which lets
// the same comparison assert success.
std::string ErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(no error)";
}

// Collects a transport's events until a condition holds or the time is up.
struct EventLog {
    // Holds a reference, so the watched transport must outlive the log. Events that arrive before
    // the log is made are not lost: they wait in the transport until the first ReceiveEvents.
    explicit EventLog(NetTransport& watched) : transport(watched) {}
    NetTransport& transport;
    std::vector<NetEvent> events;

    // Polls in the order drain, test, check the clock, so even a time-out of zero looks once at
    // what is already queued. The events vector may grow here, which makes pointers from an
    // earlier First or Messages invalid.
    bool WaitFor(const std::function<bool(const std::vector<NetEvent>&)>& done, int timeoutMs = 3000) {
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            for (NetEvent& event : transport.ReceiveEvents()) events.push_back(std::move(event));
            if (done(events)) return true;
            if (Clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    size_t Count(int32_t kind) const {
        size_t n = 0;
        for (const NetEvent& event : events)
            if (event.kind == kind) n++;
        return n;
    }
    // The count covers everything logged so far, not just what arrives during this call: after 200
    // messages, waiting for ten more means asking for 210.
    bool WaitForCount(int32_t kind, size_t count, int timeoutMs = 3000) {
        return WaitFor([&](const std::vector<NetEvent>&) { return Count(kind) >= count; }, timeoutMs);
    }
    // Returns the oldest event of the kind, or null when there is none. Callers wait for the kind
    // with an ASSERT first and then dereference the result without a check.
    const NetEvent* First(int32_t kind) const {
        for (const NetEvent& event : events)
            if (event.kind == kind) return &event;
        return nullptr;
    }
    // Points into events, in order of arrival, so the result is good only until the next wait on
    // this log.
    std::vector<const NetEvent*> Messages() const {
        std::vector<const NetEvent*> messages;
        for (const NetEvent& event : events)
            if (event.kind == NET_EVENT_MESSAGE) messages.push_back(&event);
        return messages;
    }
};

// A host listening on 127.0.0.1:1997 and a client connected to it, both sides
// having seen the connection come up.
struct Link {
    // The transports are declared before the logs because the logs bind references to them at
    // construction.
    NetTransport host;
    NetTransport client;
    EventLog hostLog{host};
    EventLog clientLog{client};
    // Each side has its own handle for the shared connection: atHost is used only with host and
    // atClient only with client.
    NetConnection atHost = 0;
    NetConnection atClient = 0;

    // Listens before connecting, then waits for both ends, since one side can see the connection
    // come up before the other. A false result means a wait ran out or the client's event named a
    // different connection.
    bool Open(const std::string& address = "127.0.0.1") {
        host.Open("Kestrune");
        host.Listen(kOnlinePort, "127.0.0.1");
        client.Open("Kestrune");
        // Connect returns its handle at once; the connection is usable only after the CONNECTED
        // events awaited below.
        atClient = client.Connect(address);
        if (!clientLog.WaitForCount(NET_EVENT_CONNECTED, 1) || !hostLog.WaitForCount(NET_EVENT_CONNECTED, 1))
            return false;
        atHost = hostLog.First(NET_EVENT_CONNECTED)->connection;
        return clientLog.First(NET_EVENT_CONNECTED)->connection == atClient;
    }
};

// Builds a message that can be recognised by number and by content: the first four bytes hold n,
// the rest repeat the low byte of n * 7. Numbered(3) is the number 3 followed by four bytes of 21.
// A size under four keeps only that many bytes of n, so such a message does not carry the full
// number.
std::vector<uint8_t> Numbered(uint32_t n, size_t size = 8) {
    std::vector<uint8_t> bytes(size, uint8_t(n * 7));
    std::memcpy(bytes.data(), &n, std::min<size_t>(4, size));
    return bytes;
}

// A bare ENet client, the way a faulty or hostile peer would talk: no
// control frames, no size checks, ENet's default limits.
struct RawPeer {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    RawPeer() {
        // Each enet_initialize is paired with the enet_deinitialize in the destructor, after the
        // host is gone.
        enet_initialize();
        // A null address makes this a client-only host; it has room for one peer and three
        // channels, and zero bandwidth values mean no limit.
        host = enet_host_create(nullptr, 1, 3, 0, 0);
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = kOnlinePort;
        // Only queues the connection request. Nothing goes out until Service runs, because a bare
        // ENet host has no thread of its own.
        peer = enet_host_connect(host, &address, 3, 0);
    }
    ~RawPeer() {
        enet_host_destroy(host);
        enet_deinitialize();
    }
    // Pumps the host for up to ms milliseconds. With a wanted type it returns true as soon as that
    // event appears; with the default it runs for the full time and returns false, so that result
    // says nothing about failure.
    bool Service(int ms, ENetEventType wanted = ENET_EVENT_TYPE_NONE) {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        ENetEvent event;
        while (Clock::now() < until) {
            while (enet_host_service(host, &event, 1) > 0) {
                // ENet passes ownership of a received packet to the caller, so it is freed here
                // even though its content is ignored.
                if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
                if (wanted != ENET_EVENT_TYPE_NONE && event.type == wanted) return true;
            }
        }
        return false;
    }
};

} // namespace

TEST(NetTransport, ConnectsBothSidesAndKeepsReliableOrder) {
    KS_IN_PRIVATE_NETWORK([] {
        Link link;
        ASSERT_TRUE(link.Open());
        EXPECT_EQ(link.host.ConnectionCount(), 1u);
        // Ping doubles as a check of the handle: a live connection gives zero or more, an unknown
        // one gives -1.
        EXPECT_GE(link.client.Ping(link.atClient), 0);
        EXPECT_EQ(link.client.Ping(link.atClient + 100), -1);

        for (uint32_t n = 0; n < 200; n++) {
            // Sizes run from 1 byte at n = 0 to 7364 at n = 199, about 736 KB in each direction,
            // so the order has to hold across small and fragmented messages alike.
            const std::vector<uint8_t> bytes = Numbered(n, 1 + n * 37);
            ASSERT_TRUE(link.client.Send(link.atClient, bytes.data(), bytes.size(), true));
            ASSERT_TRUE(link.host.Send(link.atHost, bytes.data(), bytes.size(), true));
        }
        for (EventLog* log : {&link.hostLog, &link.clientLog}) {
            // ASSERT rather than EXPECT, because the loop below indexes 200 messages and would
            // read past the end if fewer had come.
            ASSERT_TRUE(log->WaitForCount(NET_EVENT_MESSAGE, 200));
            const auto messages = log->Messages();
            for (uint32_t n = 0; n < 200; n++) {
                ASSERT_EQ(messages[n]->bytes.size(), 1 + n * 37u);
                // Message 0 is a single byte, too short for the four-byte number; its size alone
                // identifies it.
                if (n >= 1) {
                    uint32_t got;
                    std::memcpy(&got, messages[n]->bytes.data(), 4);
                    ASSERT_EQ(got, n);
                }
            }
        }
        // A received message names the connection by the receiver's own handle, not the sender's.
        EXPECT_EQ(link.hostLog.Messages()[1]->connection, link.atHost);
        EXPECT_EQ(link.clientLog.Count(NET_EVENT_CLOSED) + link.hostLog.Count(NET_EVENT_CLOSED), 0u);

        // Big unreliable messages, one a frame, are fragmented and arrive on
        // a clean link.
        const std::vector<uint8_t> big = Numbered(9, 60000);
        for (int i = 0; i < 10; i++) {
            ASSERT_TRUE(link.client.Send(link.atClient, big.data(), big.size(), false));
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        // The log already holds 200 reliable messages, so 210 means that all ten big ones arrived.
        EXPECT_TRUE(link.hostLog.WaitForCount(NET_EVENT_MESSAGE, 210));
        EXPECT_EQ(link.hostLog.Messages().back()->bytes, big);
    });
}

TEST(NetTransport, MessageSizeLimits) {
    KS_IN_PRIVATE_NETWORK([] {
        Link link;
        ASSERT_TRUE(link.Open());
        // Exactly at the limit must pass whole; the next size up, one byte more, must be refused
        // by Send itself.
        const std::vector<uint8_t> largest = Numbered(1, kOnlineMessageLimit);
        ASSERT_TRUE(link.client.Send(link.atClient, largest.data(), largest.size(), true));
        ASSERT_TRUE(link.hostLog.WaitForCount(NET_EVENT_MESSAGE, 1));
        EXPECT_EQ(link.hostLog.Messages()[0]->bytes, largest);

        const std::vector<uint8_t> tooBig(kOnlineMessageLimit + 1, 1);
        EXPECT_FALSE(link.client.Send(link.atClient, tooBig.data(), tooBig.size(), true));
        // A length of zero is refused as well, although the pointer is valid.
        EXPECT_FALSE(link.client.Send(link.atClient, tooBig.data(), 0, true));

        // Through the session's send: an unreliable one is dropped quietly, a
        // reliable one closes the connection on both sides.
        NetTransport* saved = gNetTransport;
        // SendOnlineMessage sends through the global transport, so the link's client takes that
        // place for the two calls. No ASSERT may stand between here and the restore: it would
        // leave the lambda with the global pointing at a destroyed Link.
        gNetTransport = &link.client;
        PacketWriter writer;
        for (size_t i = 0; i < tooBig.size(); i++) writer.PutU8(1);
        SendOnlineMessage(link.atClient, writer, false);
        // Still connected after the unreliable drop, which separates that case from the reliable
        // one that follows.
        EXPECT_EQ(link.client.ConnectionCount(), 1u);
        SendOnlineMessage(link.atClient, writer, true);
        gNetTransport = saved;
        const char* reason = "Network send queue is full or connection closed";
        ASSERT_TRUE(link.clientLog.WaitForCount(NET_EVENT_CLOSED, 1));
        EXPECT_EQ(link.clientLog.First(NET_EVENT_CLOSED)->text, reason);
        ASSERT_TRUE(link.hostLog.WaitForCount(NET_EVENT_CLOSED, 1));
        EXPECT_EQ(link.hostLog.First(NET_EVENT_CLOSED)->text, reason);
        // The one message is the largest-size one from the start; neither oversized send reached
        // the host.
        EXPECT_EQ(link.hostLog.Count(NET_EVENT_MESSAGE), 1u);
    });
}

TEST(NetTransport, EmptyMessageClosesWithInvalidPacketSize) {
    KS_IN_PRIVATE_NETWORK([] {
        Link link;
        ASSERT_TRUE(link.Open());
        const uint8_t none = 0;
        // SendRaw lets the zero length through that Send refuses, which is how the receiving
        // side's own check gets exercised. The host closes the connection and its reason comes
        // back to the client.
        ASSERT_TRUE(link.client.SendRaw(link.atClient, &none, 0, true));
        ASSERT_TRUE(link.hostLog.WaitForCount(NET_EVENT_CLOSED, 1));
        EXPECT_EQ(link.hostLog.First(NET_EVENT_CLOSED)->text, "Invalid packet size");
        EXPECT_EQ(link.hostLog.Count(NET_EVENT_MESSAGE), 0u);
        ASSERT_TRUE(link.clientLog.WaitForCount(NET_EVENT_CLOSED, 1));
        EXPECT_EQ(link.clientLog.First(NET_EVENT_CLOSED)->text, "Invalid packet size");
    });
}

TEST(NetTransport, SeventeenthConnectionIsRefused) {
    KS_IN_PRIVATE_NETWORK([] {
        NetTransport host;
        host.Open("Kestrune");
        host.Listen();
        EventLog hostLog{host};
        std::vector<std::unique_ptr<NetTransport>> clients;
        // The clients' events are never read. Their handles stay in the vector so that they remain
        // connected while the late one tries.
        for (size_t i = 0; i < kNetMaxConnections; i++) {
            clients.push_back(std::make_unique<NetTransport>());
            clients.back()->Open("Kestrune");
            clients.back()->Connect("127.0.0.1");
        }
        ASSERT_TRUE(hostLog.WaitForCount(NET_EVENT_CONNECTED, kNetMaxConnections));
        NetTransport late;
        late.Open("Kestrune");
        late.Connect("127.0.0.1");
        // Made after Connect without losing anything, as the transport queues events until they
        // are taken.
        EventLog lateLog{late};
        ASSERT_TRUE(lateLog.WaitForCount(NET_EVENT_CLOSED, 1));
        EXPECT_EQ(lateLog.First(NET_EVENT_CLOSED)->text, "Room unavailable");
        EXPECT_EQ(lateLog.Count(NET_EVENT_CONNECTED), 0u);
        // The condition is never true, so this simply collects events for 200 ms and its false
        // result is ignored. Without the wait, an unwanted event might arrive only after the check
        // below.
        hostLog.WaitFor([](const auto&) { return false; }, 200);
        EXPECT_EQ(hostLog.events.size(), kNetMaxConnections);   // the refusal made no event
        EXPECT_EQ(host.ConnectionCount(), kNetMaxConnections);
    });
}

TEST(NetTransport, CloseReasonsTravelToThePeer) {
    KS_IN_PRIVATE_NETWORK([] {
        {
            Link link;
            ASSERT_TRUE(link.Open());
            link.host.Close(link.atHost, "Car data mismatch");
            // Reads the transport directly, so this event is taken from the queue and never enters
            // hostLog.events.
            ASSERT_EQ(link.hostLog.transport.ReceiveEvents().size(), 1u);   // our own close, once
            link.host.Close(link.atHost, "Again");                          // a second close: nothing
            EXPECT_TRUE(link.host.ReceiveEvents().empty());
            ASSERT_TRUE(link.clientLog.WaitForCount(NET_EVENT_CLOSED, 1));
            EXPECT_EQ(link.clientLog.First(NET_EVENT_CLOSED)->text, "Car data mismatch");
        }
        {
            // A reason is shown on the other screen: cut to 255 bytes and
            // made printable.
            Link link;
            ASSERT_TRUE(link.Open());
            // These 11 bytes include a tab, a DEL and a two-byte UTF-8 letter. Replacement works
            // byte by byte, so the letter becomes two question marks. With 300 more bytes the
            // reason is 311 long and loses the last 56.
            std::string reason = "Bad\tname\x7F\xC3\xA9";
            reason += std::string(300, 'z');
            link.client.Close(link.atClient, reason);
            ASSERT_TRUE(link.hostLog.WaitForCount(NET_EVENT_CLOSED, 1));
            const std::string& shown = link.hostLog.First(NET_EVENT_CLOSED)->text;
            EXPECT_EQ(shown.size(), 255u);
            EXPECT_EQ(shown.substr(0, 12), "Bad?name???z");
        }
        {
            Link link;
            ASSERT_TRUE(link.Open());
            // A shutdown without an explicit close still tells the peer, with the fixed reason
            // "Leaving".
            link.client.Shutdown();
            ASSERT_TRUE(link.hostLog.WaitForCount(NET_EVENT_CLOSED, 1));
            EXPECT_EQ(link.hostLog.First(NET_EVENT_CLOSED)->text, "Leaving");
            link.host.Shutdown();
            // A transport that was shut down yields an empty list, with no close event for its own
            // shutdown.
            EXPECT_TRUE(link.host.ReceiveEvents().empty());
        }
    });
}

// A peer process killed outright sends nothing more; the connected time-out
// (10 s) ends its connection. Takes about ten seconds.
TEST(NetTransport, KilledPeerProcessIsClosedByTheTimeout) {
    KS_IN_PRIVATE_NETWORK([] {
        NetTransport host;
        host.Open("Kestrune");
        host.Listen();
        EventLog hostLog{host};
        // The peer gets a process of its own so that it can be killed without any destructor or
        // ENet disconnect running.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RawPeer peer;
            // Runs far longer than the case needs, yet bounded, so the child ends by itself if the
            // parent stops before killing it.
            peer.Service(60000);
            _exit(0);
        }
        ASSERT_TRUE(hostLog.WaitForCount(NET_EVENT_CONNECTED, 1));
        kill(child, SIGKILL);
        // Reaps the child, so the time measured from here starts when the process is really gone.
        waitpid(child, nullptr, 0);
        const auto killed = Clock::now();
        ASSERT_TRUE(hostLog.WaitForCount(NET_EVENT_CLOSED, 1, 14000));
        const double seconds = std::chrono::duration<double>(Clock::now() - killed).count();
        // The window is wide because the time-out counts from the last traffic, not from the kill.
        // The lower bound proves that the close came from waiting and not from some immediate
        // notice; the upper one stays under the 14 s wait above.
        EXPECT_LT(seconds, 13.0);
        EXPECT_GT(seconds, 5.0);
    });
}

// The service thread answers for a main thread that takes no events for 11 s
// (a race load): the link outlives the 10 s time-out. Takes eleven seconds.
TEST(NetTransport, BusyMainThreadKeepsItsPeer) {
    KS_IN_PRIVATE_NETWORK([] {
        Link link;
        ASSERT_TRUE(link.Open());
        // Neither log is polled during the sleep, so whatever keeps the link alive happens without
        // ReceiveEvents.
        std::this_thread::sleep_for(std::chrono::seconds(11));
        const std::vector<uint8_t> bytes = Numbered(3);
        ASSERT_TRUE(link.client.Send(link.atClient, bytes.data(), bytes.size(), true));
        ASSERT_TRUE(link.hostLog.WaitForCount(NET_EVENT_MESSAGE, 1));
        // WaitForCount has drained the host's log by now; a time-out on that side would show up
        // here as a close.
        EXPECT_EQ(link.hostLog.Count(NET_EVENT_CLOSED) + link.clientLog.Count(NET_EVENT_CLOSED), 0u);
    });
}

// A peer's packet past the message limit is refused before ENet reassembles
// it: nothing is delivered and no megabyte is held for it.
TEST(NetTransport, OversizedPacketIsDroppedUnassembled) {
    KS_IN_PRIVATE_NETWORK([] {
        NetTransport host;
        host.Open("Kestrune");
        host.Listen();
        EventLog hostLog{host};
        RawPeer peer;
        // The wait also does the work: the handshake advances only while the raw peer is being
        // serviced.
        ASSERT_TRUE(peer.Service(3000, ENET_EVENT_TYPE_CONNECT));
        peer.Service(100);   // acknowledges the host's side of the handshake
        ASSERT_TRUE(hostLog.WaitForCount(NET_EVENT_CONNECTED, 1));
        // Counts the whole process, in which both the host and the raw peer live. The sender's
        // queued packets are therefore part of the figure and have to be taken as a baseline.
        const auto heapInUse = [] {
            const struct mallinfo2 info = mallinfo2();
            return info.uordblks + info.hblkhd;   // large blocks are mapped apart
        };
        std::vector<uint8_t> huge(1u << 20, 0x55);
        for (int i = 0; i < 4; i++)
            enet_peer_send(peer.peer, 0, enet_packet_create(huge.data(), huge.size(), ENET_PACKET_FLAG_RELIABLE));
        // enet_packet_create copied the data, so the source can go. It is released before the
        // baseline is taken; freeing it later would lower the total by 1 MiB and could hide the
        // same amount held by the host.
        huge.clear();
        huge.shrink_to_fit();
        const size_t withSenderCopies = heapInUse();   // the raw peer's own queued packets
        size_t peak = withSenderCopies;
        const auto until = Clock::now() + std::chrono::milliseconds(1500);
        while (Clock::now() < until) {
            // The raw peer must be pumped to send its fragments, and the heap is sampled on each
            // pass so that a short-lived buffer has a chance to be seen.
            peer.Service(5);
            for (NetEvent& event : host.ReceiveEvents()) hostLog.events.push_back(std::move(event));
            peak = std::max(peak, heapInUse());
        }
        // Refused unassembled: no message, and not even the close that a
        // reassembled oversized message would have brought.
        EXPECT_EQ(hostLog.events.size(), 1u);
        EXPECT_EQ(host.ConnectionCount(), 1u);
        // The allowance is 524288 bytes, half of one message: small bookkeeping fits in it, a
        // single reassembly buffer of 1048576 does not.
        EXPECT_LT(peak, withSenderCopies + (512u << 10));
    });
}

TEST(NetTransport, IdentityLimit) {
    NetTransport transport;
    // 32 characters are one too many and 31 pass. The failed Open leaves the transport closed but
    // reusable, since the next Open is on the same object.
    EXPECT_EQ(ErrorOf([&] { transport.Open(std::string(32, 'k')); }), "Invalid network identity");
    EXPECT_FALSE(transport.IsOpen());
    EXPECT_EQ(ErrorOf([&] { transport.Open(std::string(31, 'k')); }), "(no error)");
    EXPECT_TRUE(transport.IsOpen());
    transport.Shutdown();
    EXPECT_FALSE(transport.IsOpen());
}

TEST(NetTransport, SimulatedLagAndLossAreClamped) {
    // Numbers outside the range are pulled to its nearest end, 0 to 500 ms for lag and 0 to 20
    // percent for loss. Absent or non-numeric text gives nullopt instead, which keeps "not set"
    // apart from zero.
    EXPECT_EQ(ParseNetTestLag("600"), 500);
    EXPECT_EQ(ParseNetTestLag("-5"), 0);
    EXPECT_EQ(ParseNetTestLag("120"), 120);
    EXPECT_EQ(ParseNetTestLag(nullptr), std::nullopt);
    EXPECT_EQ(ParseNetTestLag("soon"), std::nullopt);
    EXPECT_EQ(ParseNetTestLoss("35"), 20.0f);
    EXPECT_EQ(ParseNetTestLoss("-1"), 0.0f);
    EXPECT_EQ(ParseNetTestLoss("2.5"), 2.5f);
    EXPECT_EQ(ParseNetTestLoss(nullptr), std::nullopt);

    {
        // The transport is both built and opened while the variables are set, and closes before
        // they go out of scope.
        kstest::ScopedEnv env{{"KESTRUNE_NET_TEST_LAG_MS", "600"}, {"KESTRUNE_NET_TEST_LOSS_PERCENT", "35"}};
        NetTransport transport;
        transport.Open("Kestrune");
        EXPECT_EQ(transport.SimulatedLagMs(), 500);
        EXPECT_EQ(transport.SimulatedLossPercent(), 20.0f);
    }
    // Makes sure the plain transport below finds neither variable, whatever the environment held
    // before.
    unsetenv("KESTRUNE_NET_TEST_LAG_MS");
    unsetenv("KESTRUNE_NET_TEST_LOSS_PERCENT");
    NetTransport plain;
    plain.Open("Kestrune");
    EXPECT_EQ(plain.SimulatedLagMs(), 0);
    EXPECT_EQ(plain.SimulatedLossPercent(), 0.0f);
}

// Lagged and lossy datagrams still carry every reliable message, in order,
// and no sooner than the lag.
TEST(NetTransport, ReliableMessagesSurviveSimulatedLagAndLoss) {
    KS_IN_PRIVATE_NETWORK([] {
        kstest::ScopedEnv env{{"KESTRUNE_NET_TEST_LAG_MS", "80"}, {"KESTRUNE_NET_TEST_LOSS_PERCENT", "10"}};
        Link link;
        ASSERT_TRUE(link.Open());
        // Taken before the first send, so the elapsed time below can only overstate the delay,
        // never understate it.
        const auto sent = Clock::now();
        for (uint32_t n = 0; n < 50; n++) {
            const std::vector<uint8_t> bytes = Numbered(n);
            ASSERT_TRUE(link.client.Send(link.atClient, bytes.data(), bytes.size(), true));
        }
        // Stops at the first message to time it. After 3 s the condition gives up by returning
        // true, and the count check further down then reports the missing messages.
        ASSERT_TRUE(link.hostLog.WaitFor(
            [&](const auto&) {
                return link.hostLog.Count(NET_EVENT_MESSAGE) >= 1 || Clock::now() - sent > std::chrono::seconds(3);
            },
            4000));
        // 75 rather than 80 leaves a little room for timer rounding.
        EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(75));
        // The longer limit leaves time for lost datagrams to be sent again, each try delayed by
        // the lag.
        ASSERT_TRUE(link.hostLog.WaitForCount(NET_EVENT_MESSAGE, 50, 8000));
        const auto messages = link.hostLog.Messages();
        for (uint32_t n = 0; n < 50; n++) EXPECT_EQ(messages[n]->bytes, Numbered(n));
    });
}

TEST(NetTransport, HostAddressValidation) {
    // The pairs sit on either side of a rule: a label of 63 bytes passes and 64 fails, one
    // trailing dot passes and two fail. A bare IPv6 address is valid here even though connecting
    // to it is refused later. The name with a zero byte is built with an explicit length of 9, or
    // the string would end at "nul".
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"192.168.1.20", true},
        {"::1", true},
        {"fe80::1", true},
        {"kestrune.example.org.", true},
        {"a-b.example", true},
        {"localhost", true},
        {std::string(63, 'a') + ".org", true},
        {"1.2.3", false},
        {"256.1.1.1", false},
        {"-bad.example", false},
        {"bad-.example", false},
        {"two..dots", false},
        {"example.org:1997", false},
        {"192.168.1.20:1997", false},
        {std::string(64, 'a') + ".org", false},
        {"", false},
        {".", false},
        {"example.org..", false},
        {"under_score.org", false},
        {"sp ace.org", false},
        {std::string("nul\0l.org", 9), false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidHostAddress(c.text), c.valid) << c.text;
    // A 253-byte name of 63-byte labels is the longest allowed.
    std::string longest = std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
                          std::string(61, 'd');
    // 63 + 1 + 63 + 1 + 63 + 1 + 61 = 253.
    ASSERT_EQ(longest.size(), 253u);
    EXPECT_TRUE(IsValidHostAddress(longest));
    // The extra byte makes the last label 62 long, still within 63, so only the total length can
    // be what fails.
    EXPECT_FALSE(IsValidHostAddress(longest + "e"));
}

TEST(NetTransport, SessionTransportConnectsByName) {
    KS_IN_PRIVATE_NETWORK([] {
        NetTransport host;
        host.Open("Kestrune");
        host.Listen();
        EventLog hostLog{host};

        InitNetTransport("Kestrune");
        EXPECT_EQ(ErrorOf([] { ConnectNetTransport("localhost:1997"); }),
                  "Enter a valid IP address or hostname without a port");
        // Passes the address syntax check but is refused afterwards, hence a different message
        // from the one for the port.
        EXPECT_EQ(ErrorOf([] { ConnectNetTransport("::1"); }), "IPv6 hosts are not supported: ::1");
        // The .invalid top-level domain is reserved and never resolves, so the failure does not
        // depend on a name server.
        EXPECT_EQ(ErrorOf([] { ConnectNetTransport("no-such-host.invalid"); }),
                  "Could not resolve hostname: no-such-host.invalid");
        const NetConnection connection = ConnectNetTransport("localhost");
        EventLog clientLog{*gNetTransport};
        ASSERT_TRUE(clientLog.WaitForCount(NET_EVENT_CONNECTED, 1));
        EXPECT_EQ(clientLog.First(NET_EVENT_CONNECTED)->connection, connection);
        EXPECT_TRUE(hostLog.WaitForCount(NET_EVENT_CONNECTED, 1));

        // The session's transport is the only one of its kind.
        NetTransport other;
        NetTransport* saved = gNetTransport;
        // Any non-null global must make a second InitNetTransport throw. The pointer is restored
        // right after, because ShutdownNetTransport has to act on the connected transport and not
        // on this local.
        gNetTransport = &other;
        EXPECT_EQ(ErrorOf([] { InitNetTransport("Kestrune"); }), "Only one transport per process is supported");
        gNetTransport = saved;

        ShutdownNetTransport();
        // Taking events after the shutdown is allowed and gives none.
        EXPECT_TRUE(ReceiveNetEvents().empty());
        ASSERT_TRUE(hostLog.WaitForCount(NET_EVENT_CLOSED, 1));
        EXPECT_EQ(hostLog.First(NET_EVENT_CLOSED)->text, "Leaving");
    });
}

// ENet speaks IPv4 only: a name that resolves to IPv6 addresses alone is
// refused. The name is made in a private /etc/hosts, bound over the real one
// in a mount namespace of a child process.
TEST(NetTransport, NameWithOnlyIpv6AddressesIsRefused) {
    // The child reports through its exit code: 0 for the expected error, 1 for any other outcome
    // of Connect, 2 when the private hosts file could not be set up. It leaves by _exit so that it
    // does not go on to run the rest of the test program.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A new namespace still shares mount propagation with the old one. Marking the whole tree
        // private keeps the bind mount below from showing up in the parent's /etc/hosts.
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(2);
        char hosts[] = "/tmp/kestrune-hosts-XXXXXX";
        const int fd = mkstemp(hosts);
        const char text[] = "::1 only6.kestrune.test\n";
        // sizeof counts the terminating zero, which must not end up in the file.
        if (fd < 0 || write(fd, text, sizeof text - 1) != ssize_t(sizeof text - 1)) _exit(2);
        close(fd);
        const bool bound = mount(hosts, "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
        // The bind mount keeps the file's content reachable, so the name can be removed at once
        // and nothing is left in /tmp.
        unlink(hosts);
        if (!bound) _exit(2);
        NetTransport transport;
        transport.Open("Kestrune");
        const std::string error = ErrorOf([&] { transport.Connect("only6.kestrune.test"); });
        _exit(error == "Hostname has no usable IP address: only6.kestrune.test" ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // False if the child died from a signal, in which case there is no exit code to read.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) {
        // Lacking the privilege is normally a skip; where private networks are required it counts
        // as a failure, so the case cannot drop out unnoticed.
        if (kstest::PrivateNetworkRequired()) FAIL() << "no mount namespace for a private /etc/hosts";
        GTEST_SKIP() << "no mount namespace for a private /etc/hosts";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
