// Stands in for the alliance login helper: reads the account values from its input and answers
// through the real mailbox as a helper that logged in would. The nick tells the first word and
// the account, the cookie the password, the token the handle file it found beside itself.
#include "platform/qt/QtMailboxTransport.h"
#include "text/TextUtil.h"

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const char* folder = std::getenv("XD_TEST_MAILBOX");
    if (argc != 2 || folder == nullptr) {
        std::cerr << "fake-login: started without its word or mailbox\n";
        return 2;
    }
    std::string account, password;
    std::getline(std::cin, account);
    std::getline(std::cin, password);
    std::ifstream handleFile(std::filesystem::path(argv[0]).parent_path() / "DL.qz", std::ios::binary);
    const std::string handle((std::istreambuf_iterator<char>(handleFile)), std::istreambuf_iterator<char>());
    const std::string payload = "yhm[" + std::string(argv[1]) + ":" + account +
                                "]yhmcookies[cookie2=" + password + "]cookiestb_token[" + handle +
                                "]tb_token";
    QtMailboxTransport transport(folder);
    return transport.send("rudozurazeza", TextUtil::utf8ToGbk(payload)) ? 0 : 1;
}
