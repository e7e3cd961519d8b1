#include "platform/qt/BrowserProcess.h"

#include <QByteArray>
#include <QCoreApplication>

#include <unistd.h>

namespace BrowserProcess {

void prepare()
{
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        for (const char* flag : {"--no-sandbox", "--disable-gpu"}) {
            if (!flags.split(' ').contains(flag)) {
                flags += flags.isEmpty() ? QByteArray(flag) : " " + QByteArray(flag);
            }
        }
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace BrowserProcess
