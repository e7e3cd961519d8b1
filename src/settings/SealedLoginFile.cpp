#include "settings/SealedLoginFile.h"

#include "log/ActivityLog.h"
#include "platform/SecretBox.h"
#include "settings/FileUtil.h"
#include "settings/SecretCodec.h"

#include <system_error>
#include <utility>

SealedLoginFile::SealedLoginFile(std::filesystem::path path, SecretBox& box, ActivityLog& log,
                                 std::string what)
    : m_path(std::move(path)), m_box(box), m_log(log), m_what(std::move(what))
{
}

std::string SealedLoginFile::plainOf(const LoginAnswer::Fields& login)
{
    return LoginAnswer::write(login.nick, login.cookies, login.token);
}

std::optional<LoginAnswer::Fields> SealedLoginFile::read()
{
    std::lock_guard lock(m_mutex);
    std::error_code ec;
    if (!std::filesystem::exists(m_path, ec)) {
        return std::nullopt;
    }
    const std::optional<std::string> stored = FileUtil::readFile(m_path);
    std::optional<std::string> plain;
    // Only a sealed file counts: a login is never taken from a file in the clear.
    if (stored && SecretCodec::isSealed(*stored)) {
        plain = SecretCodec(m_box).open(*stored);
    }
    if (!plain) {
        m_log.add("保存的" + m_what + "登录无法读取（文件损坏或不是本用户的密钥），需要重新登录：" +
                  m_path.filename().string());
        return std::nullopt;
    }
    LoginAnswer::Fields login = LoginAnswer::read(*plain);
    if (login.nick.empty() || login.cookies.empty()) {
        m_log.add("保存的" + m_what + "登录不完整，需要重新登录：" + m_path.filename().string());
        return std::nullopt;
    }
    m_written = std::move(*plain);
    return login;
}

bool SealedLoginFile::write(const LoginAnswer::Fields& login)
{
    const std::string plain = plainOf(login);
    std::lock_guard lock(m_mutex);
    if (plain == m_written) {
        return true;
    }
    const std::optional<std::string> sealed = SecretCodec(m_box).seal(plain, {});
    if (!sealed || !FileUtil::writeSecretFileAtomic(m_path, *sealed)) {
        if (!m_failureLogged) {
            m_failureLogged = true;
            m_log.add("无法保存" + m_what + "的登录，下次启动需要重新登录！");
        }
        return false;
    }
    m_failureLogged = false;
    m_written = plain;
    return true;
}

void SealedLoginFile::remove()
{
    std::lock_guard lock(m_mutex);
    std::error_code ec;
    std::filesystem::remove(m_path, ec);
    m_written.clear();
}
