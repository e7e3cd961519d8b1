#include "GuiTestSupport.h"
#include "app/AppResources.h"
#include "app/Application.h"
#include "compose/images/PosterPainter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An installed program's data folder that holds only some of the files: those it holds are
// read from it, the others from the built-in copies.
TEST(DataFolderTest, ItsFilesComeFirstAndTheBuiltInCopiesFillTheGaps)
{
    ensureApplication();
    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkpath("app/header") && QDir(data.path()).mkpath("app/tutorial"));
    const QString logo = data.filePath("app/header/logo.png");
    QImage small(5, 5, QImage::Format_RGB32);
    small.fill(Qt::red);
    ASSERT_TRUE(small.save(logo, "PNG"));
    QFile page(data.filePath("app/tutorial/name.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<p>installed</p>");
    page.close();

    initAppResources();
    const QStringList builtInApp = QDir::searchPaths("app");
    const QStringList builtInPoster = QDir::searchPaths("poster");
    useDataFolder(data.path().toStdString());

    EXPECT_EQ(resolvedResource("app:header/logo.png"), logo);
    EXPECT_EQ(QPixmap("app:header/logo.png").size(), QSize(5, 5));
    EXPECT_EQ(resolvedResource("app:header/home.png"), ":/app/header/home.png");
    EXPECT_FALSE(QPixmap("app:header/home.png").isNull());
    EXPECT_EQ(resolvedResource("poster:background.png"), ":/poster/background.png");
    EXPECT_EQ(QImage("poster:background.png").size(),
              QSize(PosterPainter::kWidth, PosterPainter::kBackgroundHeight));
    EXPECT_EQ(resolvedResource("app:header/none.png"), "");

    const auto files = Application::tutorialFiles();
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].relativePath, "html/name.html");
    EXPECT_EQ(files[0].bytes, "<p>installed</p>");
    EXPECT_FALSE(files[1].bytes.empty());

    // Back to the built-in copies for the other tests of this program.
    QDir::setSearchPaths("app", builtInApp);
    QDir::setSearchPaths("poster", builtInPoster);
}

} // namespace
