#pragma once

#include "platform/Waiter.h"

#include <QColor>
#include <QImage>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace images_test {

// Answers downloads from a script and records every request.
struct FakeWeb {
    struct Call {
        std::string url;
        int timeoutMs = 0;
    };
    std::vector<Call> calls;
    std::deque<std::string> answers; // taken in order; empty once they run out

    std::string get(const std::string& url, int timeoutMs);
};

// Records waits instead of sleeping; after stopAfter waits it reports the run as stopped.
class RecordingWaiter : public Waiter {
public:
    std::vector<std::int64_t> waits;
    int stopAfter = -1;

    bool wait(std::int64_t ms) override;
    bool stopRequested() const override;
    std::stop_token stopToken() const override { return {}; }
};

// A fresh folder under the system temp folder, removed again by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

std::string toBytes(const QImage& image, const char* format);
// A gradient picture, so that scaling and colour reduction have something to get wrong.
QImage gradient(int width, int height);
bool near(const QColor& a, const QColor& b, int tolerance);
// The QR codes zbarimg finds in the file, one text a line; empty when it finds none.
std::string scanQr(const std::filesystem::path& file);
// Saves the picture under the build folder's artifacts/images for review; returns its path.
std::filesystem::path saveArtifact(const QImage& image, const std::string& name);

} // namespace images_test
