#pragma once

#include "text/LoginAnswer.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class ActivityLog;
class SecretBox;

// A login kept between runs: the account's name, its cookie text and (for the alliance) the
// anti-forgery token, sealed with the program's secret box and written whole into one file of the
// program folder (only this user may read it). A file that cannot be opened (damaged, sealed with
// another key, or left in the clear) gives no login and one log line; it stays where it is until
// the next login replaces it. Shared by every thread.
class SealedLoginFile {
public:
    // what names the login in the log lines, e.g. "发单淘宝号".
    SealedLoginFile(std::filesystem::path path, SecretBox& box, ActivityLog& log, std::string what);

    // The kept login; nullopt when there is none or it cannot be opened.
    std::optional<LoginAnswer::Fields> read();
    // Writes the login unless the file holds it already; false when it could not be sealed or
    // written (with a log line, once until a write succeeds again).
    bool write(const LoginAnswer::Fields& login);
    // The login is gone: the file is deleted.
    void remove();

    const std::filesystem::path& path() const { return m_path; }

private:
    static std::string plainOf(const LoginAnswer::Fields& login);

    const std::filesystem::path m_path;
    SecretBox& m_box;
    ActivityLog& m_log;
    const std::string m_what;
    std::mutex m_mutex;
    std::string m_written; // the plain text the file holds, as far as this run knows
    bool m_failureLogged = false;
};
