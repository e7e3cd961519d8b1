#include "app/InstallCheck.h"

#include "app/AppResources.h"
#include "settings/InstallLayout.h"

#include <QDirIterator>

#include <algorithm>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string line(std::string_view key, const std::string& value)
{
    return std::string(key) + ": " + value + "\n";
}

// The programs in the helper folder. A build tree's folder also holds the program itself.
std::vector<fs::path> helperPrograms(const InstallLayout& layout)
{
    std::vector<fs::path> programs;
    std::error_code ec;
    for (fs::directory_iterator it(layout.helperDir(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& file = it->path();
        const bool executable =
            (fs::status(file, ec).permissions() & fs::perms::owner_exec) != fs::perms::none;
        if (it->is_regular_file(ec) && executable && file.filename() != "xuediao") {
            programs.push_back(file);
        }
    }
    std::sort(programs.begin(), programs.end());
    return programs;
}

// Every built-in data file, as its prefixed name: the data folder holds the same tree.
QStringList dataFiles()
{
    QStringList names;
    for (const QString& prefix : {QStringLiteral("app"), QStringLiteral("poster")}) {
        const QString root = QStringLiteral(":/") + prefix + u'/';
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            names.append(prefix + u':' + it.next().mid(root.size()));
        }
    }
    names.sort();
    return names;
}

} // namespace

namespace InstallCheck {

std::string report(const InstallLayout& layout, const fs::path& programFolder)
{
    std::string out = line("installed", layout.installed() ? "yes" : "no");
    out += line("program folder", programFolder.string());
    out += line("helpers", layout.helperDir().string());
    for (const fs::path& program : helperPrograms(layout)) {
        out += line("helper", program.string());
    }
    out += line("data", layout.dataDir().empty() ? "built in" : layout.dataDir().string());
    for (const QString& name : dataFiles()) {
        const QString file = resolvedResource(name);
        out += line("resource",
                    (name + u' ' + (file.isEmpty() ? QStringLiteral("missing") : file)).toStdString());
    }
    return out;
}

} // namespace InstallCheck
