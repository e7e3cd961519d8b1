#include "web/HttpClient.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A self-signed certificate for 127.0.0.1, written as PEM files into a fresh folder: what a
// machine in the middle could present without any authority's signature.
class SelfSignedCertificate {
public:
    SelfSignedCertificate() : m_dir(fs::temp_directory_path() / ("xd-tls-" + std::to_string(::getpid())))
    {
        fs::create_directories(m_dir);
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
        std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
        ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
        X509_set_pubkey(cert.get(), key.get());
        X509_NAME* name = X509_get_subject_name(cert.get());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert.get(), name);
        X509_sign(cert.get(), key.get(), EVP_sha256());
        write(certFile(), [&](FILE* f) { PEM_write_X509(f, cert.get()); });
        write(keyFile(),
              [&](FILE* f) { PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    }
    ~SelfSignedCertificate() { fs::remove_all(m_dir); }

    std::string certFile() const { return (m_dir / "cert.pem").string(); }
    std::string keyFile() const { return (m_dir / "key.pem").string(); }

private:
    template <typename Write> static void write(const std::string& path, Write body)
    {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        body(f);
        std::fclose(f);
    }

    fs::path m_dir;
};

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
