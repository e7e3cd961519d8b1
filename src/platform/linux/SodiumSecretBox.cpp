/*
 * Seals and opens short texts with one key that is read from a file and then kept in m_key. seal
 * loads the key, or creates it when loading fails, and builds nonce, tag and cipher text in a
 * single buffer before encoding it; open reverses these steps but never creates a key. Both hold
 * m_mutex throughout, since loadKey and createKey change m_key without locking. Failures come back
 * as nullopt.
 */
#include "platform/linux/SodiumSecretBox.h"

#include "text/PosixIo.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

namespace {

constexpr std::size_t kKeySize = crypto_secretbox_KEYBYTES;
constexpr std::size_t kHeader = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;

std::optional<std::string> readKeyFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    // One byte more than a key is asked for, so a file that is too long shows up as a wrong count
    // instead of passing as its first part.
    std::string key(kKeySize + 1, '\0');
    std::size_t got = 0;
    while (got < key.size()) {
        const ssize_t n = read(fd, key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    if (got != kKeySize)
        return std::nullopt;
    key.resize(kKeySize);
    return key;
}

} // namespace

// sodium_init returns 1 when the library was already set up, so only a negative result means
// failure.
SodiumSecretBox::SodiumSecretBox(std::string keyPath)
    : m_keyPath(std::move(keyPath)), m_ready(sodium_init() >= 0)
{
}

std::optional<std::string> SodiumSecretBox::loadKey()
{
    if (!m_key)
        m_key = readKeyFile(m_keyPath);
    return m_key;
}

// Writes a new key beside the final name and links it into place, so a reader never sees a
// partial key and two processes making a key at once end up sharing the first one.
std::optional<std::string> SodiumSecretBox::createKey()
{
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(m_keyPath).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
    std::string key(kKeySize, '\0');
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.data()));
    const std::string temp = m_keyPath + ".new-" + std::to_string(getpid());
    // O_EXCL refuses a temporary file that already exists, so the key is written only to a file
    // made here with mode 0600.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return std::nullopt;
    // The bytes must reach the disk before the link gives them their final name.
    bool written = PosixIo::writeAll(fd, key) && fsync(fd) == 0;
    close(fd);
    // When the link fails because the key exists, another process won the race: use its key.
    if (written && link(temp.c_str(), m_keyPath.c_str()) != 0 && errno != EEXIST)
        written = false;
    unlink(temp.c_str());
    sodium_memzero(key.data(), key.size());
    if (!written)
        return std::nullopt;
    // The key is read back from the file, as another process's key may be the one in place. An
    // existing file of the wrong size is never replaced: the read fails, and so does seal.
    m_key = readKeyFile(m_keyPath);
    return m_key;
}

std::optional<std::string> SodiumSecretBox::seal(std::string_view plain)
{
    std::lock_guard lock(m_mutex);
    if (!m_ready)
        return std::nullopt;
    auto key = loadKey();
    if (!key)
        key = createKey();
    if (!key)
        return std::nullopt;
    // A plain text of 5 bytes makes a box of 24 + 16 + 5 = 45 bytes.
    std::string box(kHeader + plain.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(box.data());
    // Each seal needs a fresh nonce under the same key, so equal texts give different results. The
    // nonce is not secret and travels in front of the box.
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), out,
                          reinterpret_cast<const unsigned char*>(key->data()));
    // The length macro counts the terminating zero: 45 bytes give 60 characters, so 61 are
    // reserved and one is cut off again.
    std::string text(sodium_base64_ENCODED_LEN(box.size(), kBase64), '\0');
    sodium_bin2base64(text.data(), text.size(), out, box.size(), kBase64);
    text.resize(text.size() - 1); // the terminating zero
    return text;
}

std::optional<std::string> SodiumSecretBox::open(std::string_view sealed)
{
    std::lock_guard lock(m_mutex);
    if (!m_ready)
        return std::nullopt;
    const auto key = loadKey();
    if (!key)
        return std::nullopt;
    // Decoded Base64 is never longer than its text, so this size is enough.
    std::string box(sealed.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(box.data()), box.size(), sealed.data(),
                          sealed.size(), nullptr, &length, nullptr, kBase64) != 0 ||
        length < kHeader)
        return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(box.data());
    std::string plain(length - kHeader, '\0');
    // The tag is checked before anything is returned, so a changed text or another key gives
    // nullopt. Of 45 bytes, the 21 after the nonce are tag and cipher text.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   in + crypto_secretbox_NONCEBYTES, length - crypto_secretbox_NONCEBYTES, in,
                                   reinterpret_cast<const unsigned char*>(key->data())) != 0)
        return std::nullopt;
    return plain;
}
