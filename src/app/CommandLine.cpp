#include "app/CommandLine.h"

#include "app/AppVersion.h"

#include <algorithm>
#include <array>
#include <string_view>

static_assert(std::string_view(XD_VERSION) == AppVersion::kVersion,
              "the window titles and --version must show the package's version");

namespace {

// Qt's documented options of QGuiApplication, its X11 platform and QApplication, written without
// the leading '-'. Qt reads "--name" as "-name" too.
constexpr std::array<std::string_view, 16> kQtOptionsWithValue = {"platform",
                                                                  "platformpluginpath",
                                                                  "platformtheme",
                                                                  "plugin",
                                                                  "qwindowgeometry",
                                                                  "qwindowtitle",
                                                                  "qwindowicon",
                                                                  "session",
                                                                  "display",
                                                                  "geometry",
                                                                  "title",
                                                                  "icon",
                                                                  "name",
                                                                  "visual",
                                                                  "style",
                                                                  "stylesheet"};
constexpr std::array<std::string_view, 6> kQtFlags = {"reverse", "widgetcount", "testability",
                                                      "sync",    "nograb",      "dograb"};
// Only these also take their value as "-option=value".
constexpr std::array<std::string_view, 3> kQtJoinedOptions = {"style=", "stylesheet=", "qmljsdebugger="};

template <std::size_t N> bool contains(const std::array<std::string_view, N>& list, std::string_view word)
{
    return std::find(list.begin(), list.end(), word) != list.end();
}

// The option's name without its one or two leading dashes when it is one of Qt's; empty otherwise.
std::string_view qtOption(std::string_view arg)
{
    if (!arg.starts_with('-'))
        return {};
    std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
    return name.empty() ? std::string_view() : name;
}

CommandLine refuse(std::string error)
{
    CommandLine line;
    line.action = CommandLine::Action::Refuse;
    line.error = std::move(error);
    return line;
}

} // namespace

CommandLine CommandLine::parse(std::span<const std::string> args)
{
    CommandLine line;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            line.action = Action::Help;
            return line;
        }
        if (arg == "--version") {
            line.action = Action::Version;
            return line;
        }
        if (arg == "--check-install") {
            line.checkInstall = true;
        } else if (arg == "--service") {
            line.service = true;
        } else if (arg == "--status") {
            line.status = true;
        } else if (arg == "--root" || arg.starts_with("--root=")) {
            std::string value;
            if (arg == "--root") {
                if (i + 1 >= args.size())
                    return refuse("option --root needs a folder");
                value = args[++i];
            } else {
                value = arg.substr(7);
            }
            if (value.empty())
                return refuse("option --root needs a folder, not an empty word");
            line.root = value;
        } else if (const std::string_view name = qtOption(arg); contains(kQtOptionsWithValue, name)) {
            if (i + 1 >= args.size())
                return refuse("option " + arg + " needs a value");
            ++i; // the application object reads it
        } else if (contains(kQtFlags, name) ||
                   std::any_of(kQtJoinedOptions.begin(), kQtJoinedOptions.end(),
                               [&](std::string_view joined) { return name.starts_with(joined); })) {
            // the application object reads it
        } else if (arg.starts_with('-') && arg != "-") {
            return refuse("unknown option " + arg);
        } else {
            return refuse("unexpected argument " + arg);
        }
    }
    if (line.service + line.checkInstall + line.status > 1)
        return refuse("options --service, --status and --check-install do not go together");
    return line;
}

std::string CommandLine::usage()
{
    return "Usage: xuediao [--root DIR] [--check-install | --service | --status] [Qt options]\n"
           "Try 'xuediao --help' for more.\n";
}

std::string CommandLine::help()
{
    return "Usage: xuediao [--root DIR] [--check-install | --service | --status] [Qt options]\n"
           "Gathers deals, turns their links into your affiliate links and posts them into your groups.\n"
           "\n"
           "  --root DIR       use DIR as the program folder (default: $XUEDIAO_ROOT, else the unpacked "
           "program's own folder, else ~/.local/share/xuediao)\n"
           "  --check-install  start, lay out the program folder, print where everything was found, and "
           "exit\n"
           "  --service        run without windows: load the program folder, start sending, write the "
           "activity log to stdout; SIGTERM or SIGINT saves and exits, SIGHUP rereads the settings\n"
           "  --status         print what the service running on the program folder is doing, and exit "
           "(0: running, 3: not running)\n"
           "  -h, --help       print this help and exit\n"
           "  --version        print the version and exit\n"
           "  Qt options       -platform NAME, -display DISPLAY, -style STYLE, -qwindowgeometry GEOMETRY and "
           "Qt's other options go to Qt\n";
}

std::string CommandLine::version()
{
    return "xuediao " + std::string(AppVersion::kVersion) + "\n";
}
