// qqbot_posting_bench: the QQ groups posted through the QQ bot, the program's QqBotChannel against
// the sandbox's OneBot v11 bot on 127.0.0.1 (see PostingMeasure.h).
#include "PostingMeasure.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char* argv[])
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication qt(argc, argv);
    return measurePosting(true);
}
