// A helper program's side of the mailbox: sends the bytes of a file; exit 0 once received.
#include "platform/qt/QtMailboxTransport.h"

#include <QCoreApplication>

#include <fstream>
#include <iterator>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    std::ifstream in(argv[3], std::ios::binary);
    const std::string payload((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QtMailboxTransport transport(argv[1]);
    return transport.send(argv[2], payload) ? 0 : 1;
}
