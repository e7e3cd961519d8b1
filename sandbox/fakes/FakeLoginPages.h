#pragma once

#include "fakes/FakeServer.h"

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// A Taobao member login on a fake site. The login page offers the form (its fields drawn by
// script, as the real page does) and a QR code for the phone app; the page asks the site every
// moment whether the code was scanned. Sending the form checks the account, the password and the
// one-time token the page handed out; a confirmed scan needs nothing more. Either way the browser
// goes on to a second step that takes a one-time ticket and sets the session cookies, and then to
// the page the login was asked to return to. Like the real site, it gives every visitor a session
// cookie and a token before any login; only the second step's make a member logged in.
class FakeLoginPages {
public:
    static constexpr const char* kFormPath = "/member/login.jhtml";
    static constexpr const char* kSubmitPath = "/member/login.do";
    static constexpr const char* kSecondStepPath = "/member/login_jump.htm";
    static constexpr const char* kScanQueryPath = "/member/qrcode/query.do";
    static constexpr const char* kWrongPassword = "账号名或登录密码不正确";

    // sessionCookies: the Set-Cookie values of a logged-in session, asked for at each login.
    FakeLoginPages(FakeServer& fake, std::function<std::vector<std::string>()> sessionCookies);

    void setAccount(std::string account, std::string password);
    // The form page's address, returning to back (a path on this site) after the login.
    std::string formUrl(const std::string& back) const;

    // The user confirms on the phone every QR code shown so far.
    void confirmScans();

    // Every account and password the form received, in order.
    struct Submission {
        std::string account;
        std::string password;
    };
    std::vector<Submission> submissions() const;

private:
    void route();
    std::string formPage(const std::string& back, const std::string& error);
    std::string scanAnswer(const std::string& code);
    std::string issue(std::set<std::string>& issued);
    std::string secondStep(const std::string& back);

    FakeServer& m_fake;
    std::function<std::vector<std::string>()> m_sessionCookies;
    mutable std::mutex m_mutex;
    std::string m_account = "店主";
    std::string m_password = "pass word";
    std::set<std::string> m_formTokens;
    std::set<std::string> m_tickets;
    std::set<std::string> m_visitors;
    std::map<std::string, std::string> m_scanCodes; // code → where the page returns to
    std::set<std::string> m_confirmedScans;
    std::vector<Submission> m_submissions;
    unsigned m_counter = 0;
};
