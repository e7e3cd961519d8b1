// xuediao-login: the alliance and mobile-Taobao logins in a browser window. The program starts
// it under the names services.ini gives the two login helpers (links in its helper folder), with
// the start word first; the answer goes back through the program's mailbox.
#include "helpers/login/LoginStart.h"
#include "helpers/login/LoginText.h"
#include "helpers/login/LoginWindow.h"
#include "platform/qt/BrowserProcess.h"
#include "platform/qt/QtMailboxTransport.h"
#include "settings/AppPaths.h"
#include "settings/FileUtil.h"
#include "settings/ServiceConfig.h"
#include "text/TextUtil.h"

#include <QApplication>

#include <cctype>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kNoAnswer = 1;
constexpr int kRefused = 2;

// The helper only reads the configuration: the program writes it.
ServiceConfig readServices(const AppPaths& paths)
{
    return ServiceConfig::parse(FileUtil::readFile(paths.services()).value_or(std::string()));
}

bool isDecimal(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::filesystem::path started = std::filesystem::absolute(argc > 0 ? argv[0] : "");
    const std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
    const AppPaths paths(LoginStart::programFolder(started));
    const ServiceConfig services = readServices(paths);
    auto decision = LoginStart::decide(started, words, services);
    if (const auto* reason = std::get_if<std::string>(&decision)) {
        std::cerr << "xuediao-login: " << *reason << "\n";
        return kRefused;
    }
    const LoginStart start = std::get<LoginStart>(std::move(decision));
    // The program writes its window's handle before each start; without it nobody waits.
    std::string handle = FileUtil::readFile(paths.helpers() / start.site.handleFile).value_or("");
    while (!handle.empty() && std::isspace(static_cast<unsigned char>(handle.back()))) {
        handle.pop_back();
    }
    if (!isDecimal(handle)) {
        std::cerr << "xuediao-login: no handle file from the program\n";
        return kRefused;
    }
    std::optional<LoginText::Credentials> credentials;
    if (start.fillsForm) {
        credentials = LoginText::readCredentials(std::cin);
    }

    BrowserProcess::prepare();
    QApplication app(argc, argv);
    QApplication::setApplicationName("xuediao-login");
    int code = kNoAnswer;
    LoginWindow window(start.site, FormFields::from(services), std::move(credentials),
                       [&](std::optional<std::string> payload) {
                           if (payload) {
                               QtMailboxTransport mailbox;
                               if (mailbox.send(start.site.mailbox, TextUtil::utf8ToGbk(*payload))) {
                                   code = 0;
                               } else {
                                   std::cerr << "xuediao-login: the program's mailbox did not answer\n";
                               }
                           }
                           QCoreApplication::quit();
                       });
    window.open();
    QApplication::exec();
    return code;
}
