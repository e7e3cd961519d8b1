// posting_bench: the QQ groups pasted into the simulated QQ client's windows (see PostingMeasure.h).
#include "PostingMeasure.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char* argv[])
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication qt(argc, argv);
    return measurePosting(false);
}
