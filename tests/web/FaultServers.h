#pragma once

#include "web/RawServer.h"
#include "web/SelfSignedCertificate.h"

#include <httplib.h>

#include <string>
#include <thread>
#include <vector>

// A server that answers every request, over TLS, with a certificate nobody signed.
class UntrustedServer {
public:
    UntrustedServer() : m_server(m_certificate.certFile().c_str(), m_certificate.keyFile().c_str())
    {
        m_server.Get(".*", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("ok", "text/plain");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) {
            std::this_thread::yield();
        }
    }
    ~UntrustedServer()
    {
        m_server.stop();
        m_thread.join();
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(m_port) + "/"; }

private:
    SelfSignedCertificate m_certificate;
    httplib::SSLServer m_server;
    int m_port = 0;
    std::thread m_thread;
};

// The faults a remote service can show, each at its own address.
struct FaultServers {
    RawServer hang{""};
    RawServer reset{RawServer::Resetting{}};
    RawServer garbage{"NONSENSE \x01\x02\r\n\r\n", true};
    // More than any answer may hold: the transfer is cut at the cap.
    RawServer huge{"HTTP/1.1 200 OK\r\nContent-Length: 80000000\r\n\r\n" + std::string(70'000'000, 'x'),
                   true};
    RawServer loop{"HTTP/1.1 302 Found\r\nLocation: /\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
                   true};
    UntrustedServer untrusted;

    struct Case {
        const char* name;
        std::string url; // ends with "/"
    };
    std::vector<Case> cases() const
    {
        return {{"hangs", hang.url()},
                {"resets the connection", reset.url()},
                {"answers garbage", garbage.url()},
                {"answers a huge body", huge.url()},
                {"redirects in a loop", loop.url()},
                {"bad certificate", untrusted.url()}};
    }
};
