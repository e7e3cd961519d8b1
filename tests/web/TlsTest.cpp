#include "web/HttpClient.h"
#include "web/SelfSignedCertificate.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

namespace {

TEST(TlsTest, AServerWithoutATrustedCertificateIsRefused)
{
    const SelfSignedCertificate certificate;
    httplib::SSLServer server(certificate.certFile().c_str(), certificate.keyFile().c_str());
    ASSERT_TRUE(server.is_valid());
    std::atomic<int> answered{0};
    server.Get("/secret", [&](const httplib::Request&, httplib::Response& res) {
        ++answered;
        res.set_content("token=abc", "text/plain");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) {
        std::this_thread::yield();
    }

    // The server itself works: a client that skips verification gets its answer.
    httplib::SSLClient lax("127.0.0.1", port);
    lax.enable_server_certificate_verification(false);
    const auto reached = lax.Get("/secret");
    ASSERT_TRUE(reached);
    EXPECT_EQ(reached->body, "token=abc");

    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/secret";
    HttpRequest request;
    request.url = url;
    const HttpResponse sent = HttpClient::send(request);
    EXPECT_FALSE(sent.ok());
    EXPECT_EQ(sent.text, "");
    const HttpResponse object = HttpClient::sendObject(url, 5);
    EXPECT_FALSE(object.ok());
    EXPECT_EQ(object.bytes, "");
    const HttpResponse resolved = HttpClient::finalUrl(url, "", 5000);
    EXPECT_EQ(resolved.finalUrl, "");
    EXPECT_EQ(answered.load(), 1);

    server.stop();
    serving.join();
}

} // namespace
