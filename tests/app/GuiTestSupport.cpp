#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "app/AuthorizationWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "gui-test";
    static char* argv[] = {name, nullptr};
    static const bool prepared = (AuthorizationWindow::prepareProcess(), true);
    (void)prepared;
    // Never destroyed: tearing Qt down among the other static objects at exit crashes it.
    static auto* app = new QApplication(argc, argv);
    (void)app;
}

void saveArtifact(QWidget& widget, const QString& name)
{
    QDir().mkpath(XD_ARTIFACTS);
    const QString path = QString(XD_ARTIFACTS) + "/" + name + ".png";
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

bool pumpUntil(const std::function<bool()>& done)
{
    return pumpUntil(
        done, [] {}, 10000);
}

bool pumpUntil(const std::function<bool()>& done, const std::function<void()>& eachTurn, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs) {
            ADD_FAILURE() << "timed out";
            return false;
        }
        eachTurn();
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
