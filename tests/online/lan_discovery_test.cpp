/*
 * Checks LAN discovery end to end: an announcing LanDiscovery answers queries on the LAN port, and
 * a searching one turns the replies into a list of hosts. Nothing happens in the background, so a
 * test sends a datagram, waits a few milliseconds for delivery, calls Pump and then reads the
 * object's public fields. The socket tests run inside a private network, which keeps the fixed
 * port from clashing with other programs. Timer tests swap the object's clock for a shared counter
 * that must be set before the search or announcement starts, while the short sleeps still use real
 * time.
 */
#include "online/lan_discovery.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "online/private_network.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The tick clock the tests move by hand.
uint64_t gFakeTickMs = 100000;
uint64_t FakeTick() { return gFakeTickMs; }

// The tab and the two-byte UTF-8 letter are deliberate: they show what happens to text outside
// printable ASCII on its way to the searcher. The host id is not filled in here, so tests that
// need to tell hosts apart set it themselves.
LanGameInfo Room() {
    LanGameInfo info;
    info.hostName = "Ann\tB";
    info.track = "Caf\xC3\xA9 Loop";
    info.mode = "Single Race";
    info.gameVersion = "0.9.4";
    info.players = 2;
    info.maxPlayers = 8;
    info.inRace = false;
    info.joinable = true;
    return info;
}

// Runs a program (no shell) and gives its exit status.
int RunProgram(const std::vector<std::string>& arguments) {
    // posix_spawnp wants an array of mutable pointers ended by a null one. The pointers refer to
    // the strings in arguments, which outlive the call.
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    // A failed start is reported by a nonzero return value. It becomes -1, as does a child ended
    // by a signal below, so callers only need to compare with 0.
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

uint32_t Ipv4(const char* text) {
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    return ntohl(address.s_addr);
}

// A plain UDP socket bound to an address and port, for playing a peer.
struct RawSocket {
    int fd = -1;
    // Port 0 lets the kernel choose a free port. When bind fails the descriptor is closed and fd
    // goes back to -1, which the tests check before relying on the socket. The socket has to be
    // non-blocking because Receive reads until nothing is left.
    explicit RawSocket(const char* address = "127.0.0.1", uint16_t port = 0) {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        inet_pton(AF_INET, address, &at.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~RawSocket() {
        if (fd >= 0) close(fd);
    }
    void SendTo(const std::vector<uint8_t>& bytes, const char* address, uint16_t port) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, address, &to.sin_addr);
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // Datagrams waiting now (after a short settle).
    std::vector<std::vector<uint8_t>> Receive() const {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::vector<std::vector<uint8_t>> got;
        // Larger than the longest datagram used here, 513 bytes, so nothing is cut short.
        uint8_t buffer[2048];
        // recv gives -1 once the queue is empty, which ends the loop. A size of 0 is a valid empty
        // datagram and is kept.
        ssize_t size;
        while ((size = recv(fd, buffer, sizeof buffer, 0)) >= 0) got.emplace_back(buffer, buffer + size);
        return got;
    }
};

// Asks the kernel for the port actually bound, which is how a fake host learns where to send its
// replies.
uint16_t PortOf(int fd) {
    sockaddr_in at{};
    socklen_t size = sizeof at;
    getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
    return ntohs(at.sin_port);
}

// Pumps every side in turn about every 2 ms of real time. An empty done means the full time is
// used; otherwise the loop ends after the first round in which it holds. Running out of time is
// not reported, so the caller has to check the result itself.
void PumpFor(const std::vector<LanDiscovery*>& sides, int ms, const std::function<bool()>& done = nullptr) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        for (LanDiscovery* side : sides) side->Pump();
        if (done && done()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Lists the subnets afresh on each call, so it can be polled while an interface is coming up.
bool HasSubnet(uint32_t address) {
    for (const LanSubnet& subnet : ListLocalSubnets())
        if (subnet.address == address) return true;
    return false;
}

std::vector<LanSubnet> LoopbackOnly() { return {{Ipv4("127.0.0.1"), 0xFF000000u}}; }

} // namespace

TEST(LanDiscovery, SanitizeLanText) {
    // Both control characters, the tab and byte 127, become spaces.
    EXPECT_EQ(SanitizeLanText("Ann\tB\x7F", 64), "Ann B ");
    // Replacement goes byte by byte: the accented letter is two bytes in UTF-8 and so becomes two
    // question marks.
    EXPECT_EQ(SanitizeLanText("Caf\xC3\xA9", 64), "Caf??");
    EXPECT_EQ(SanitizeLanText(std::string(70, 'x'), 64), std::string(64, 'x'));
    // Space and tilde are the first and last printable ASCII characters, so both ends of the range
    // must pass unchanged.
    EXPECT_EQ(SanitizeLanText(" ~", 64), " ~");
}

TEST(LanDiscovery, HostIsFoundOverLoopback) {
    KS_IN_PRIVATE_NETWORK([] {
        LanDiscovery host, search;
        host.Announce(Room());
        ASSERT_TRUE(host.errorText.empty()) << host.errorText;
        search.StartSearch();
        ASSERT_TRUE(search.errorText.empty()) << search.errorText;
        // Returns as soon as a host is listed; the 2 seconds are only the upper limit.
        PumpFor({&host, &search}, 2000, [&] { return !search.visibleHosts.empty(); });
        ASSERT_EQ(search.visibleHosts.size(), 1u);
        const LanGameInfo& found = search.visibleHosts[0];
        EXPECT_EQ(found.hostId, host.hostId);
        EXPECT_EQ(found.address, "127.0.0.1");
        EXPECT_EQ(found.hostName, "Ann B");     // the tab went out as a space
        EXPECT_EQ(found.track, "Caf?? Loop");   // listed, not refused
        EXPECT_EQ(found.mode, "Single Race");
        EXPECT_EQ(found.gameVersion, "0.9.4");
        EXPECT_EQ(found.players, 2u);
        EXPECT_EQ(found.maxPlayers, 8u);
        EXPECT_FALSE(found.inRace);
        EXPECT_TRUE(found.joinable);

        // A second announcer cannot have the port; the first goes on.
        LanDiscovery second;
        second.Announce(Room());
        // The failure is kept as text and the socket stays negative. While that text stands,
        // another Announce does nothing, and the first host's socket is unaffected.
        EXPECT_EQ(second.errorText, "LAN discovery port 1998 is unavailable");
        EXPECT_LT(second.socket, 0);
        second.Announce(Room());   // no retry while the text stands
        EXPECT_LT(second.socket, 0);
        EXPECT_GE(host.socket, 0);

        search.StopSearch();
        EXPECT_TRUE(search.visibleHosts.empty());
        EXPECT_LT(search.socket, 0);
    });
}

// Two namespaces joined by a veth pair: the searcher's broadcast to
// 10.77.0.255 reaches the host at 10.77.0.1.
TEST(LanDiscovery, BroadcastQueryCrossesAVethPair) {
    KS_IN_PRIVATE_NETWORK([] {
        // A network namespace belongs to a thread, so the host's side is named by thread id and
        // not by process id.
        const pid_t hostTid = pid_t(syscall(SYS_gettid));
        // Each side waits for the other's step: the searcher moves 0 to 1, the host 1 to 2, the
        // searcher 2 to 3. A value of -1 means the setup failed, with setupError written before it
        // is stored.
        std::atomic<int> stage{0};   // 1 searcher's end ready, 2 host's end ready, 3 done
        std::string searcherFound;
        std::string setupError;
        std::thread searcher([&] {
            const std::string error = kstest::EnterPrivateNetwork();
            if (!error.empty()) {
                setupError = error;
                stage = -1;
                return;
            }
            // A spawned program inherits the calling thread's namespace. So kvs1 is created on the
            // searcher's side, while kvh0 is placed straight into the namespace of the host's
            // thread.
            if (RunProgram({"ip", "link", "add", "kvs1", "type", "veth", "peer", "name", "kvh0", "netns",
                     std::to_string(hostTid)}) != 0 ||
                RunProgram({"ip", "addr", "add", "10.77.0.2/24", "dev", "kvs1"}) != 0 ||
                RunProgram({"ip", "link", "set", "kvs1", "up"}) != 0) {
                setupError = "ip could not make the veth pair";
                stage = -1;
                return;
            }
            stage = 1;
            while (stage.load() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Its subnet is listed once both ends are up and running.
            const auto upBy = Clock::now() + std::chrono::seconds(3);
            while (!HasSubnet(Ipv4("10.77.0.2")) && Clock::now() < upBy)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            LanDiscovery search;
            search.StartSearch();
            // With a query every 2,000 ms, five seconds leave time for further queries should the
            // first go unanswered.
            const auto until = Clock::now() + std::chrono::seconds(5);
            while (Clock::now() < until && search.visibleHosts.empty()) {
                search.Pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            bool sawSubnet = false;
            for (const LanSubnet& subnet : search.subnets)
                if (subnet.address == Ipv4("10.77.0.2") && subnet.mask == 0xFFFFFF00u) sawSubnet = true;
            // Stays empty if either the host or the subnet is missing, so the single comparison at
            // the end covers both.
            if (!search.visibleHosts.empty() && sawSubnet) searcherFound = search.visibleHosts[0].address;
            // Set whether or not a host was found, because the host's loop has no time limit and
            // ends only on this value.
            stage = 3;
        });
        while (stage.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (stage.load() < 0) {
            // FAIL returns from the body, and destroying a std::thread that is still joinable ends
            // the process, so the join comes first.
            searcher.join();
            FAIL() << setupError;
        }
        ASSERT_EQ(RunProgram({"ip", "addr", "add", "10.77.0.1/24", "dev", "kvh0"}), 0);
        ASSERT_EQ(RunProgram({"ip", "link", "set", "kvh0", "up"}), 0);
        // Both sides list the veth subnet before they start.
        const auto upBy = Clock::now() + std::chrono::seconds(3);
        while (!HasSubnet(Ipv4("10.77.0.1")) && Clock::now() < upBy)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Kept for later instead of asserted here, so that the searcher is still released and
        // joined when the link did not come up.
        const bool linked = HasSubnet(Ipv4("10.77.0.1"));
        LanDiscovery host;
        // Announced only once the subnet is listed: a host answers only senders on subnets it
        // knows, and its next scan is 5,000 ms away, as long as the searcher's whole wait.
        host.Announce(Room());
        stage = 2;
        while (stage.load() != 3) {
            host.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        searcher.join();
        EXPECT_TRUE(linked);
        EXPECT_EQ(searcherFound, "10.77.0.1");
    });
}

// Queries from senders that are not on a local subnet, or that are a
// subnet's network or broadcast address, get no reply.
TEST(LanDiscovery, RepliesOnlyToLocalSenders) {
    KS_IN_PRIVATE_NETWORK([] {
        LanDiscovery host;
        host.listSubnets = [] { return std::vector<LanSubnet>{{Ipv4("127.0.0.0"), 0xFFFFFFF8u}}; };
        host.Announce(Room());
        struct Case {
            const char* sender;
            size_t replies;
        } cases[] = {{"127.0.0.1", 1}, {"127.0.0.6", 1}, {"127.0.0.7", 0}, {"127.0.0.0", 0}, {"127.0.0.9", 0}};
        for (const Case& c : cases) {
            // Each case sends from its own address, so the limit on replies per requester cannot
            // be what silences one.
            RawSocket peer(c.sender);
            ASSERT_GE(peer.fd, 0) << c.sender;
            peer.SendTo(WriteLanQuery(77), "127.0.0.1", kLanPort);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            host.Pump();
            EXPECT_EQ(peer.Receive().size(), c.replies) << c.sender;
        }
    });
}

// The searcher's datagram checks: each bad reply is dropped while a good one
// in the same pump is kept.
TEST(LanDiscovery, BadRepliesAreDroppedOneByOne) {
    KS_IN_PRIVATE_NETWORK([] {
        gFakeTickMs = 100000;
        LanDiscovery search;
        // The clock and subnet list are replaced before StartSearch, which already uses them. With
        // the clock standing still, no further query falls due and no host expires during the
        // cases.
        search.clock = FakeTick;
        search.listSubnets = LoopbackOnly;
        search.StartSearch();
        const uint32_t token = search.queryToken;
        RawSocket fakeHost("127.0.0.1", kLanPort);
        ASSERT_GE(fakeHost.fd, 0);
        RawSocket otherPort("127.0.0.1", 0);
        fakeHost.Receive();   // the first queries

        const auto reply = [&](const std::function<void(LanGameInfo&)>& change, uint32_t withToken) {
            LanGameInfo info = Room();
            info.hostId = 0x1111;
            change(info);
            return WriteLanReply(withToken, info);
        };
        // Overwrites four bytes of an otherwise good reply. The offsets used are 0 for the magic,
        // 4 for the LAN version and 8 for the protocol.
        const auto patched = [&](size_t offset, uint32_t value) {
            std::vector<uint8_t> bytes = reply([](LanGameInfo&) {}, token);
            std::memcpy(bytes.data() + offset, &value, 4);
            return bytes;
        };
        struct Case {
            const char* what;
            std::vector<uint8_t> bytes;
        };
        std::vector<uint8_t> trailing = WriteLanReply(token, Room());
        trailing.push_back(0);
        std::vector<uint8_t> flag2 = reply([](LanGameInfo&) {}, token);
        // The last byte of a reply is a flag, so 2 is neither false nor true.
        flag2[flag2.size() - 1] = 2;
        std::vector<uint8_t> big = reply([](LanGameInfo&) {}, token);
        big.resize(513, 0);
        std::vector<uint8_t> del = reply([](LanGameInfo& i) { i.hostName = "AnnX"; }, token);
        // Offset 35 is the X of "AnnX": 20, 8 and 4 bytes come before the text, then three
        // letters. The byte is set in the finished datagram, after the name has been written.
        del[20 + 8 + 4 + 3] = 127;
        // The row with a maximum of 0 also sets players to 0, so the player count does not exceed
        // the maximum and only the zero itself can be refused.
        const std::vector<Case> cases = {
            {"bad magic", patched(0, 0x4E4C5458u)},
            {"LAN version 2", patched(4, 2)},
            {"protocol 16", patched(8, 16)},
            {"another token", reply([](LanGameInfo&) {}, token + 1)},
            {"max players 0", reply([](LanGameInfo& i) { i.maxPlayers = 0, i.players = 0; }, token)},
            {"max players 17", reply([](LanGameInfo& i) { i.maxPlayers = 17; }, token)},
            {"players above max", reply([](LanGameInfo& i) { i.players = 9; }, token)},
            {"flag of 2", flag2},
            {"empty host", reply([](LanGameInfo& i) { i.hostName.clear(); }, token)},
            {"empty track", reply([](LanGameInfo& i) { i.track.clear(); }, token)},
            {"empty mode", reply([](LanGameInfo& i) { i.mode.clear(); }, token)},
            {"byte 127", del},
            {"trailing byte", trailing},
            {"513 bytes", big},
            {"a query", WriteLanQuery(token)},
        };
        for (const Case& c : cases) {
            // Pump rebuilds visibleHosts from foundHosts, so clearing this table forgets the good
            // host of the previous case.
            search.foundHosts.clear();
            fakeHost.SendTo(c.bytes, "127.0.0.1", PortOf(search.socket));
            LanGameInfo good = Room();
            good.hostId = 0x2222;
            // Sent after the bad one with a different id: finding 0x2222 alone shows both that the
            // bad reply was dropped and that reading went on past it.
            fakeHost.SendTo(WriteLanReply(token, good), "127.0.0.1", PortOf(search.socket));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            search.Pump();
            ASSERT_EQ(search.visibleHosts.size(), 1u) << c.what;
            EXPECT_EQ(search.visibleHosts[0].hostId, 0x2222u) << c.what;
        }

        // A good reply from a port other than 1998 is ignored.
        search.foundHosts.clear();
        // Token and contents are right, so the sender's port is the only reason to ignore it.
        otherPort.SendTo(WriteLanReply(token, Room()), "127.0.0.1", PortOf(search.socket));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        search.Pump();
        EXPECT_TRUE(search.visibleHosts.empty());
    });
}

TEST(LanDiscovery, PumpLimitsAndTables) {
    KS_IN_PRIVATE_NETWORK([] {
        gFakeTickMs = 100000;
        LanDiscovery search;
        search.clock = FakeTick;
        search.listSubnets = LoopbackOnly;
        search.StartSearch();
        RawSocket fakeHost("127.0.0.1", kLanPort);
        const uint16_t searchPort = PortOf(search.socket);

        // 100 replies of distinct hosts: 64 are read by one pump, the rest by the next.
        for (uint64_t id = 1; id <= 100; id++) {
            LanGameInfo info = Room();
            info.hostId = id;
            fakeHost.SendTo(WriteLanReply(search.queryToken, info), "127.0.0.1", searchPort);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        search.Pump();
        // The first pump stops at its limit of 64 and leaves 36 datagrams queued in the socket.
        EXPECT_EQ(search.visibleHosts.size(), 64u);
        search.Pump();
        EXPECT_EQ(search.visibleHosts.size(), 100u);
        // At most 128 hosts: the 129th is ignored, a known one still updates.
        for (uint64_t id = 101; id <= 130; id++) {
            // These 30 replies fit in one pump. Ids 101 to 128 fill the table, so 129 and 130 find
            // no room.
            LanGameInfo info = Room();
            info.hostId = id;
            fakeHost.SendTo(WriteLanReply(search.queryToken, info), "127.0.0.1", searchPort);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        search.Pump();
        EXPECT_EQ(search.foundHosts.size(), 128u);
        EXPECT_EQ(search.foundHosts.count(129), 0u);
        EXPECT_EQ(search.visibleHosts.front().hostId, 1u);   // ascending host ids
        EXPECT_EQ(search.visibleHosts.back().hostId, 128u);

        // A silent host leaves the list after 6,500 ms.
        gFakeTickMs += 6500;
        // The jump of 6,500 ms is past the 2,000 ms query timer. Moving the next query away leaves
        // expiry as the only thing this pump has to do.
        search.nextQueryMs = gFakeTickMs + 10000;
        search.Pump();
        // A host exactly 6,500 ms old is still listed; one more millisecond removes it.
        EXPECT_EQ(search.visibleHosts.size(), 128u);
        gFakeTickMs += 1;
        search.Pump();
        EXPECT_TRUE(search.visibleHosts.empty());
    });
}

TEST(LanDiscovery, TimersAndReplySpacing) {
    KS_IN_PRIVATE_NETWORK([] {
        gFakeTickMs = 100000;
        int scans = 0;
        // The lambda given to listSubnets captures nothing, so it reaches the local counter
        // through this static pointer.
        static int* sScans = nullptr;
        sScans = &scans;
        LanDiscovery host;
        host.clock = FakeTick;
        host.listSubnets = [] {
            (*sScans)++;
            return LoopbackOnly();
        };
        host.Announce(Room());
        EXPECT_EQ(scans, 1);
        gFakeTickMs += 4999;
        host.Pump();
        EXPECT_EQ(scans, 1);
        gFakeTickMs += 1;
        host.Pump();
        EXPECT_EQ(scans, 2);   // rescans every 5,000 ms

        // One reply per requester per 200 ms.
        RawSocket peer("127.0.0.1");
        // Moves the fake clock, sends one query, pumps once and counts the replies. The sleep is
        // real time and does not affect the spacing being tested.
        const auto queryAfter = [&](uint64_t ms) {
            gFakeTickMs += ms;
            peer.SendTo(WriteLanQuery(5), "127.0.0.1", kLanPort);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            host.Pump();
            return peer.Receive().size();
        };
        EXPECT_EQ(queryAfter(0), 1u);
        EXPECT_EQ(queryAfter(100), 0u);
        // The refused query at 100 ms did not restart the interval. Had it done so, only 150 of
        // the needed 200 ms would have passed here.
        EXPECT_EQ(queryAfter(150), 1u);   // 250 ms after the first reply
        // A query with one trailing byte gets nothing.
        std::vector<uint8_t> longer = WriteLanQuery(5);
        longer.push_back(0);
        // A full second clears the reply spacing, so only the extra byte can explain the silence.
        gFakeTickMs += 1000;
        peer.SendTo(longer, "127.0.0.1", kLanPort);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        host.Pump();
        // The malformed query does not count as a request either: the next good one is answered
        // with no time added.
        EXPECT_TRUE(peer.Receive().empty());
        // The reply is the query's token and the announcement.
        EXPECT_EQ(queryAfter(0), 1u);

        // The reply table empties once it holds more than 255 requesters.
        host.replyTimes.clear();
        for (uint32_t a = 0; a < 256; a++) host.replyTimes[0x0A000000u + a] = gFakeTickMs;
        gFakeTickMs += 1000;
        peer.SendTo(WriteLanQuery(5), "127.0.0.1", kLanPort);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        host.Pump();
        // The old entries are gone and only the peer just answered is left.
        EXPECT_EQ(host.replyTimes.size(), 1u);

        // The searcher queries every 2,000 ms.
        LanDiscovery search;
        search.clock = FakeTick;
        search.listSubnets = LoopbackOnly;
        search.StartSearch();
        const uint64_t first = search.nextQueryMs;
        EXPECT_EQ(first, gFakeTickMs + 2000);
        // At 1,999 ms the query is not yet due and the timer stays put; the next millisecond sends
        // it and moves the timer on by 2,000.
        gFakeTickMs += 1999;
        search.Pump();
        EXPECT_EQ(search.nextQueryMs, first);
        gFakeTickMs += 1;
        search.Pump();
        EXPECT_EQ(search.nextQueryMs, first + 2000);
    });
}
