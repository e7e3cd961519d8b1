#pragma once

#include "platform/Clock.h"
#include "platform/SecretBox.h"
#include "platform/Timer.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// A reversible stand-in for the real secret box: every seal differs (a counter plays the nonce),
// and the sealed form never shows the plain bytes.
class FakeSecretBox : public SecretBox {
public:
    bool failSeal = false;
    bool failOpen = false;

    std::optional<std::string> seal(std::string_view plain) override
    {
        if (failSeal) {
            return std::nullopt;
        }
        // Appended piece by piece: gcc 12 warns falsely (-Wrestrict) on "n" + std::string.
        std::string out = "n";
        out += std::to_string(m_nonce++);
        out += ':';
        for (const unsigned char c : plain) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", c ^ 0x5A);
            out += hex;
        }
        return out;
    }

    std::optional<std::string> open(std::string_view sealed) override
    {
        const std::size_t colon = sealed.find(':');
        if (failOpen || sealed.empty() || sealed[0] != 'n' || colon == std::string_view::npos ||
            (sealed.size() - colon - 1) % 2 != 0) {
            return std::nullopt;
        }
        std::string plain;
        for (std::size_t i = colon + 1; i + 1 < sealed.size(); i += 2) {
            plain += static_cast<char>(std::stoi(std::string(sealed.substr(i, 2)), nullptr, 16) ^ 0x5A);
        }
        return plain;
    }

private:
    int m_nonce = 0;
};

class FakeTimer : public Timer {
public:
    void setPeriod(int ms) override { m_period = ms; }
    int period() const override { return m_period; }
    void onTick(std::function<void()> tick) override { m_tick = std::move(tick); }

private:
    int m_period = 0;
    std::function<void()> m_tick;
};

class FakeClock : public Clock {
public:
    std::int64_t nowMillis() const override { return 0; }
    LocalDateTime localNow() const override { return {}; }
};

// A fresh folder under the temporary directory, removed with its contents.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "xd-settings-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
