#include "app/AppResources.h"

#include "compose/images/PosterPainter.h"

#include <QDir>
#include <QFileInfo>
#include <QtCore/qglobal.h>

namespace {

// prefix: the search-path prefix, also the folder under the data folder and the built-in root.
void keepBuiltInLast(const QString& prefix)
{
    const QString builtIn = QStringLiteral(":/") + prefix;
    QStringList paths = QDir::searchPaths(prefix);
    if (paths.isEmpty() || paths.last() != builtIn) {
        paths.removeAll(builtIn);
        paths.append(builtIn);
        QDir::setSearchPaths(prefix, paths);
    }
}

} // namespace

void initAppResources()
{
    Q_INIT_RESOURCE(app);
    keepBuiltInLast(QStringLiteral("app"));
    PosterPainter::initResources();
}

void useDataFolder(const std::filesystem::path& dataDir)
{
    initAppResources();
    for (const QString& prefix : {QStringLiteral("app"), QStringLiteral("poster")}) {
        const QString folder = QString::fromStdString((dataDir / prefix.toStdString()).string());
        QDir::setSearchPaths(prefix, {folder, QStringLiteral(":/") + prefix});
    }
}

QString resolvedResource(const QString& name)
{
    const qsizetype colon = name.indexOf(u':');
    if (colon < 1) {
        return {};
    }
    const QString relative = name.mid(colon + 1);
    for (const QString& folder : QDir::searchPaths(name.left(colon))) {
        const QFileInfo file(folder + u'/' + relative);
        if (file.isFile()) {
            return file.filePath();
        }
    }
    return {};
}
