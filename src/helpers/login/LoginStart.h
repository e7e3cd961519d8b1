#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct ServiceConfig;

// Which of the two logins this run of the helper is, and what it needs, all decided from how
// the program started it: the name it was started under (a link in the helper folder named as
// services.ini names the helper), its first word and the program folder above that folder.
struct LoginSite {
    enum class Kind { Alliance, MobileTaobao };

    Kind kind = Kind::Alliance;
    std::string title;      // the window's
    std::string mailbox;    // the program's mailbox this login answers through
    std::string handleFile; // in the helper folder, written by the program before the start
    std::string page;
    std::vector<std::string> cookieHosts;
    std::vector<std::string> sessionCookies;
    std::string nickPage;
    std::string nickStart;
    std::string nickEnd;
    std::string nickCookie;
    std::string userAgent; // the browser's; empty: the engine's own

    // The alliance answers its anti-forgery token as well.
    bool sendsToken() const { return kind == Kind::Alliance; }
};

// The form the automatic login fills in, as CSS selectors.
struct FormFields {
    std::string account;
    std::string password;
    std::string submit;
    std::string captchaAccount;
    std::string captchaPassword;

    static FormFields from(const ServiceConfig& services);
};

struct LoginStart {
    LoginSite site;
    // The alliance login with 自动登录: account and passwords come on standard input and the
    // form is filled in; otherwise the user types them.
    bool fillsForm = false;

    // started: the path the program started (argv[0]); words: the command line after it. A
    // text saying why, when this is no start the program made.
    static std::variant<LoginStart, std::string> decide(const std::filesystem::path& started,
                                                        const std::vector<std::string>& words,
                                                        const ServiceConfig& services);
    // The program folder: the helper is started from a link in its helper folder.
    static std::filesystem::path programFolder(const std::filesystem::path& started);
};

// Space-separated words of a configuration value.
std::vector<std::string> splitWords(std::string_view text);
