#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

// A self-signed certificate for 127.0.0.1, written as PEM files into a fresh folder: what a
// machine in the middle could present without any authority's signature.
class SelfSignedCertificate {
public:
    SelfSignedCertificate()
        : m_dir(std::filesystem::temp_directory_path() /
                ("xd-tls-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++)))
    {
        std::filesystem::create_directories(m_dir);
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
    ~SelfSignedCertificate() { std::filesystem::remove_all(m_dir); }

    std::string certFile() const { return (m_dir / "cert.pem").string(); }
    std::string keyFile() const { return (m_dir / "key.pem").string(); }

private:
    static std::atomic<int>& counter()
    {
        static std::atomic<int> count{0};
        return count;
    }
    template <typename Write> static void write(const std::string& path, Write body)
    {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        body(f);
        std::fclose(f);
    }

    std::filesystem::path m_dir;
};
