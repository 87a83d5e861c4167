#include "online/ip_lookup.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "online/private_network.h"
#include "test_support.h"

// POSIX leaves this declaration to the program. RunProgram passes it on so that the child gets the
// same environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Finds the program through PATH and waits for it to end. Returns its exit code, or -1 when it
// could not be started or was ended by a signal.
int RunProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // posix_spawnp takes non-const pointers but does not write through them. They point into the
    // strings of arguments, and the list must end with a null.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A stand-in address-echo service on 127.0.0.1: every connection gets the
// same canned response (or none at all, or a TLS handshake with a
// certificate nobody trusts).
class StandInServer {
public:
    enum Mode { PLAIN, SILENT, UNTRUSTED_TLS };

    // The socket is listening before the constructor returns, so a client may connect at once,
    // even if the thread has not reached accept yet. The thread starts last because it uses the
    // socket and the TLS context.
    StandInServer(std::string response, Mode mode = PLAIN) : response_(std::move(response)), mode_(mode) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
        bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at);
        listen(fd_, 8);
        // The port was left at 0, so bind picked a free one. It is read back here for Url, and
        // several servers can run side by side.
        socklen_t size = sizeof at;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size);
        port_ = ntohs(at.sin_port);
        if (mode_ == UNTRUSTED_TLS) MakeTls();
        thread_ = std::thread([this] { Serve(); });
    }
    // The thread uses the socket and the TLS context until it ends, so it is joined before either
    // is released.
    ~StandInServer() {
        stop_ = true;
        thread_.join();
        close(fd_);
        if (tls_) SSL_CTX_free(tls_);
    }
    std::string Url(const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + "/ip";
    }
    // Counts accepted connections, before a request or handshake is read, so a client that breaks
    // off early is counted too.
    int Requests() const { return requests_.load(); }

private:
    void MakeTls() {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        // The field counts from zero: 2 means an X.509 version 3 certificate.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from now for an hour, so the dates give no reason to refuse it. Only the missing
        // trust does.
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                                   -1, -1, 0);
        // Issuer and subject are the same and the certificate is signed with its own key, so it
        // leads to no trusted authority.
        X509_set_issuer_name(cert, name);
        X509_sign(cert, key, EVP_sha256());
        tls_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(tls_, cert);
        SSL_CTX_use_PrivateKey(tls_, key);
        // The context holds its own references to the certificate and key, so these are dropped
        // here.
        X509_free(cert);
        EVP_PKEY_free(key);
    }

    void Serve() {
        std::vector<int> held;   // SILENT keeps its connections open, unanswered
        while (!stop_) {
            pollfd wait{fd_, POLLIN, 0};
            // Waits at most 20 ms so that stop_ is looked at again. A bare accept would block with
            // no client, and the destructor's join would hang.
            if (poll(&wait, 1, 20) <= 0) continue;
            const int client = accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            requests_++;
            if (mode_ == SILENT) {
                // Closing the connection would tell the client that no answer is coming, and the
                // time-outs would not be tested.
                held.push_back(client);
                continue;
            }
            if (mode_ == UNTRUSTED_TLS) {
                SSL* ssl = SSL_new(tls_);
                SSL_set_fd(ssl, client);
                SSL_accept(ssl);   // the client refuses the certificate
                SSL_free(ssl);
                // SSL_free does not close a socket given with SSL_set_fd, so it is closed here.
                close(client);
                continue;
            }
            std::string request;
            char buffer[1024];
            // A request can arrive in pieces. The search covers all the text so far, so a blank
            // line split over two reads is still found. A closed or failed connection ends the
            // loop.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, size_t(n));
            }
            {
                // Stored before the answer is sent, so a test that has its result already finds
                // the matching request in LastRequest.
                std::lock_guard<std::mutex> lock(requestMutex_);
                lastRequest_ = request;
            }
            // Without MSG_NOSIGNAL, a client that has already gone would raise SIGPIPE and could
            // end the whole test program.
            send(client, response_.data(), response_.size(), MSG_NOSIGNAL);
            shutdown(client, SHUT_WR);
            close(client);
        }
        for (int fd : held) close(fd);
    }

    std::string response_;
    Mode mode_;
    int fd_ = -1;
    uint16_t port_ = 0;
    SSL_CTX* tls_ = nullptr;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    // Started in the constructor's body, when the mutex and string declared below it already
    // exist.
    std::thread thread_;

    std::mutex requestMutex_;
    std::string lastRequest_;

public:
    std::string LastRequest() {
        std::lock_guard<std::mutex> lock(requestMutex_);
        return lastRequest_;
    }
};

// Content-Length is taken from the body. Text in extra must be whole header lines, each with its
// own CRLF, as the next header follows directly.
std::string Http(const std::string& status, const std::string& body, const std::string& extra = "") {
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n" + extra + "Connection: close\r\n\r\n" + body;
}

std::wstring LookUp(const std::string& url) {
    kstest::ScopedEnv env{{"KESTRUNE_IP_LOOKUP_URL", url}};
    ks_online::IpLookup lookup;
    ks_online::RunIpLookup(lookup);
    return lookup.publicAddress;
}

} // namespace

TEST(IpLookup, ResponseTrimAndParse) {
    // White space around the address is trimmed before it is judged. The last row passes its
    // length of 9 because a plain literal would stop at the zero byte and leave the valid 1.2.3.4.
    struct Case {
        std::string body;
        const char* result;   // or the refusal
    } cases[] = {
        {"203.0.113.7\r\n", "203.0.113.7"},
        {" \t2001:db8::1\n", "2001:db8::1"},
        {"", "Empty IP response"},
        {" \r\n", "Empty IP response"},
        {"1.2.3", "Invalid IP response"},
        {"<html>203.0.113.7</html>", "Invalid IP response"},
        {std::string(129, '1'), "Invalid IP response"},
        {std::string("1.2.3.4\0x", 9), "Invalid IP response"},
    };
    for (const Case& c : cases) {
        std::string got;
        try {
            got = ParseIpResponse(c.body);
        } catch (const std::runtime_error& error) {
            got = error.what();
        }
        EXPECT_EQ(got, c.result) << c.body;
    }
}

TEST(IpLookup, PublicAddressFromAStandInService) {
    KS_IN_PRIVATE_NETWORK([] {
        InitIpLookupLibrary();
        // One text stands for every failure, so it cannot tell the causes apart. The redirect and
        // certificate checks therefore count connections as well.
        const std::wstring failed = L"Unavailable (request failed)";
        struct Case {
            const char* what;
            std::string response;
            std::wstring shown;
        } cases[] = {
            {"address and CRLF", Http("200 OK", "203.0.113.7\r\n"), L"203.0.113.7"},
            {"IPv6", Http("200 OK", "2001:db8::1\n"), L"2001:db8::1"},
            {"200 bytes", Http("200 OK", std::string(200, '7')), failed},
            {"HTML page", Http("200 OK", "<html><body>Your address: 203.0.113.7</body></html>"), failed},
            {"status 503", Http("503 Service Unavailable", "203.0.113.7"), failed},
            {"empty body", Http("200 OK", ""), failed},
            {"1.2.3", Http("200 OK", "1.2.3"), failed},
        };
        for (const Case& c : cases) {
            StandInServer server(c.response);
            EXPECT_EQ(LookUp(server.Url()), c.shown) << c.what;
            if (std::string(c.what) == "IPv6") {
                EXPECT_NE(server.LastRequest().find("GET /ip HTTP/1.1\r\n"), std::string::npos);
                EXPECT_NE(server.LastRequest().find("User-Agent: Kestrune/1.0\r\n"), std::string::npos);
            }
        }
        // A redirect is not followed, even to a good answer.
        StandInServer good(Http("200 OK", "203.0.113.7"));
        // Following the redirect would yield a valid address and a connection to the good server,
        // and both are ruled out below.
        StandInServer redirect(Http("302 Found", "", "Location: " + good.Url() + "\r\n"));
        EXPECT_EQ(LookUp(redirect.Url()), failed);
        EXPECT_EQ(good.Requests(), 0);
        // Plain http only to this machine.
        EXPECT_EQ(LookUp("http://ifconfig.me/ip"), failed);
        EXPECT_EQ(LookUp("ftp://127.0.0.1/ip"), failed);
        // A certificate nobody vouches for fails the request.
        StandInServer untrusted("", StandInServer::UNTRUSTED_TLS);
        EXPECT_EQ(LookUp(untrusted.Url("https")), failed);
        // The one connection shows that the server was reached, so the lookup failed after
        // connecting and not before.
        EXPECT_EQ(untrusted.Requests(), 1);
    });
}

// A service that accepts and never answers is given up within the phase
// time-outs. Takes about four seconds.
TEST(IpLookup, SilentServiceEndsInTime) {
    KS_IN_PRIVATE_NETWORK([] {
        InitIpLookupLibrary();
        StandInServer silent("", StandInServer::SILENT);
        const auto start = Clock::now();
        EXPECT_EQ(LookUp(silent.Url()), L"Unavailable (request failed)");
        // Only an upper bound, with plenty of room for a slow machine.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    });
}

TEST(IpLookup, LocalAddressOfTheRoutedInterface) {
    KS_IN_PRIVATE_NETWORK([] {
        EXPECT_EQ(FindLocalIpv4Address(), L"Unavailable");   // only loopback is up
        // The order matters: each pair exists before it gets addresses, and kd1 has its address
        // and is up before the default route names a gateway in its subnet.
        for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
                 {"ip", "link", "add", "kd0", "type", "veth", "peer", "name", "kd0p"},
                 {"ip", "link", "add", "kd1", "type", "veth", "peer", "name", "kd1p"},
                 {"ip", "link", "set", "kd0p", "up"},
                 {"ip", "link", "set", "kd1p", "up"},
                 {"ip", "addr", "add", "10.1.0.5/24", "dev", "kd0"},
                 {"ip", "addr", "add", "10.2.0.5/24", "dev", "kd1"},
                 {"ip", "link", "set", "kd0", "up"},
                 {"ip", "link", "set", "kd1", "up"},
                 {"ip", "route", "add", "default", "via", "10.2.0.1", "dev", "kd1"}})
            ASSERT_EQ(RunProgram(command), 0) << command[1] << " " << command[2];
        // kd0 was made first and has an address too, so the answer must follow the default route
        // and not the order of the interfaces.
        EXPECT_EQ(FindLocalIpv4Address(), L"10.2.0.5");
        // The old default route goes first, as adding a second one of equal priority is refused.
        ASSERT_EQ(RunProgram({"ip", "route", "del", "default"}), 0);
        ASSERT_EQ(RunProgram({"ip", "route", "add", "default", "via", "10.1.0.1", "dev", "kd0"}), 0);
        EXPECT_EQ(FindLocalIpv4Address(), L"10.1.0.5");
    });
}

// The main thread polls the record while the lookup thread fills it (the
// thread sanitizer build checks the hand-over).
TEST(IpLookup, PolledWhileTheThreadFillsIt) {
    KS_IN_PRIVATE_NETWORK([] {
        InitIpLookupLibrary();
        StandInServer server(Http("200 OK", "198.51.100.4\n"));
        // Stays set until the end of the block, as the lookup runs on another thread and may read
        // it after StartIpLookup has returned.
        kstest::ScopedEnv env{{"KESTRUNE_IP_LOOKUP_URL", server.Url()}};
        std::shared_ptr<ks_online::IpLookup> lookup = ks_online::StartIpLookup();
        std::wstring local, found;
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < until) {
            {
                // Both texts are copied under one lock, which is released before the sleep so that
                // the lookup thread can get in to write.
                std::lock_guard<std::mutex> lock(lookup->mutex);
                local = lookup->localAddress;
                found = lookup->publicAddress;
            }
            // The public address holds this text until there is a result. The local one is copied
            // in the same pass, so it must be filled in by then.
            if (found != L"Loading...") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(local, L"Unavailable");
        EXPECT_EQ(found, L"198.51.100.4");
        // The thread lets go of its reference when it ends.
        const auto released = Clock::now() + std::chrono::seconds(2);
        while (lookup.use_count() > 1 && Clock::now() < released)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Only the test's own reference is left, so the thread is finished with the record.
        EXPECT_EQ(lookup.use_count(), 1);
    });
}
