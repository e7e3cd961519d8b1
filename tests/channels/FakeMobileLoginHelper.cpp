// Stands in for the mobile-Taobao login helper: answers through the real mailbox as a helper
// that logged the account in would. The account names the word it was started with and the
// handle file it found beside itself; the cookies are those the test hands it.
#include "platform/qt/QtMailboxTransport.h"
#include "text/TextUtil.h"

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const char* folder = std::getenv("XD_TEST_MAILBOX");
    const char* cookies = std::getenv("XD_TEST_COOKIES");
    if (argc != 2 || folder == nullptr || cookies == nullptr)
        return 2;
    std::ifstream handleFile(std::filesystem::path(argv[0]).parent_path() / "STDL.qz", std::ios::binary);
    const std::string handle((std::istreambuf_iterator<char>(handleFile)), std::istreambuf_iterator<char>());
    const std::string payload =
        "yhm[" + std::string(argv[1]) + ":" + handle + "]yhmcookies[" + std::string(cookies) + "]cookies";
    QtMailboxTransport transport(folder);
    return transport.send("shoutaologin", TextUtil::utf8ToGbk(payload)) ? 0 : 1;
}
