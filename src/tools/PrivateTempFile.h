#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// A file that lives only as long as this object: created under a new random name that only this
// user may read, removed again whatever happens to the work that needed it.
class PrivateTempFile {
public:
    // A new file in folder, named prefix + six random characters + suffix, holding bytes;
    // nullopt (and nothing left behind) when it cannot be written whole.
    static std::optional<PrivateTempFile> create(const std::filesystem::path& folder, std::string_view prefix,
                                                 std::string_view suffix, std::string_view bytes);

    // The system's folder for temporary files ($TMPDIR, else /tmp).
    static std::filesystem::path systemFolder();

    ~PrivateTempFile();
    PrivateTempFile(PrivateTempFile&& other) noexcept;
    PrivateTempFile& operator=(PrivateTempFile&& other) noexcept;
    PrivateTempFile(const PrivateTempFile&) = delete;
    PrivateTempFile& operator=(const PrivateTempFile&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    explicit PrivateTempFile(std::filesystem::path path) : m_path(std::move(path)) {}
    void remove();

    std::filesystem::path m_path;
};
