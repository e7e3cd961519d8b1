#include "ChildProcess.h"
#include "platform/sim/SimDesktop.h"
#include "platform/x11/X11Desktop.h"
#include "world/DeliveryCheck.h"
#include "world/WorldPlan.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

// Last: Xlib's macros (None) would clash with names in the headers above.
#include "Openbox.h"

#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kQqRoom = "#qqroom";
constexpr const char* kWeChatRoom = "#wxroom";
constexpr const char* kPosterNick = "xdpost";
constexpr std::size_t kDeals = 2;
constexpr uid_t kNobody = 65534;

int freePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    close(s);
    return ntohs(address.sin_port);
}

// A plain IRC client in the rooms: it records who said what where.
class Listener {
public:
    struct Line {
        std::string nick;
        std::string room;
        std::string text;
    };

    ~Listener()
    {
        if (m_socket >= 0)
            shutdown(m_socket, SHUT_RDWR);
        if (m_reader.joinable())
            m_reader.join();
        if (m_socket >= 0)
            close(m_socket);
    }

    bool connectTo(int port)
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(m_socket);
            m_socket = -1;
            return false;
        }
        send("NICK xdlisten\r\nUSER xdlisten 0 * :listener\r\n");
        m_reader = std::thread([this] { read(); });
        return true;
    }

    // JOIN lines count as lines with the text "JOIN".
    std::vector<Line> lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

    bool joined(const std::string& nick, const std::string& room) const
    {
        for (const Line& line : lines()) {
            if (line.nick == nick && line.room == room && line.text == "JOIN")
                return true;
        }
        return false;
    }

private:
    void send(const std::string& text) { ::send(m_socket, text.data(), text.size(), MSG_NOSIGNAL); }

    void read()
    {
        std::string buffer;
        char chunk[4096];
        while (true) {
            const ssize_t got = recv(m_socket, chunk, sizeof chunk, 0);
            if (got <= 0)
                return;
            buffer.append(chunk, static_cast<std::size_t>(got));
            for (std::size_t end; (end = buffer.find("\r\n")) != std::string::npos; buffer.erase(0, end + 2))
                handle(buffer.substr(0, end));
        }
    }

    void handle(const std::string& line)
    {
        if (line.starts_with("PING ")) {
            send("PONG " + line.substr(5) + "\r\n");
            return;
        }
        // ":nick!user@host COMMAND target :text"
        const std::size_t space = line.find(' ');
        if (!line.starts_with(":") || space == std::string::npos)
            return;
        const std::string nick = line.substr(1, line.find_first_of("! ") - 1);
        const std::size_t commandEnd = line.find(' ', space + 1);
        const std::string command = line.substr(space + 1, commandEnd - space - 1);
        if (command == "001") {
            send(std::string("JOIN ") + kQqRoom + "," + kWeChatRoom + "\r\n");
            return;
        }
        if (command != "PRIVMSG" && command != "JOIN")
            return;
        std::string rest = commandEnd == std::string::npos ? std::string() : line.substr(commandEnd + 1);
        const std::size_t colon = rest.find(" :");
        std::string room = colon == std::string::npos ? rest : rest.substr(0, colon);
        std::string text = colon == std::string::npos ? std::string() : rest.substr(colon + 2);
        if (command == "JOIN") {
            room = rest.starts_with(":") ? rest.substr(1) : room;
            text = "JOIN";
        }
        std::lock_guard lock(m_mutex);
        m_lines.push_back({nick, room, text});
    }

    int m_socket = -1;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
};

std::string tail(const fs::path& file)
{
    std::ifstream in(file);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
}

// A real chat client nobody here wrote (HexChat) under Xvfb and openbox, with its chat server
// (ngIRCd) on 127.0.0.1; the sandbox rehearses posting the fake deals into two of its rooms,
// one as the QQ channel and one as the WeChat channel, and an IRC client in the rooms checks
// what arrived.
class ChatClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_dir / "home");
        // HexChat refuses to run as root, so it runs as nobody, who must reach its files.
        fs::permissions(m_dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        m_port = freePort();
        writeServerConfig();
        m_server = std::make_unique<ChildProcess>(
            std::vector<std::string>{"ngircd", "--nodaemon", "--config", (m_dir / "ngircd.conf").string()},
            std::vector<std::string>{}, (m_dir / "ngircd.log").string());
        ASSERT_TRUE(m_server->started()) << "ngircd is not installed";
        ASSERT_TRUE(waitUntil([&] { return m_listener.connectTo(m_port); }, 20s))
            << tail(m_dir / "ngircd.log");
        ASSERT_TRUE(waitUntil([&] { return m_listener.joined("xdlisten", kWeChatRoom); }, 20s));

        m_openbox = std::make_unique<Openbox>((m_dir / "home").string());
        ASSERT_TRUE(m_openbox->ready()) << "openbox did not start (is it installed?)";
        startClient();
        ASSERT_TRUE(waitUntil(
            [&] {
                return m_listener.joined(kPosterNick, kQqRoom) && m_listener.joined(kPosterNick, kWeChatRoom);
            },
            60s))
            << tail(m_dir / "hexchat.log");
        const std::unique_ptr<X11Desktop> desktop = X11Desktop::open();
        ASSERT_TRUE(desktop);
        ASSERT_TRUE(waitUntil([&] { return roomWindowsOpen(*desktop); }, 30s));
    }

    void writeServerConfig()
    {
        std::ofstream(m_dir / "ngircd.conf") << "[Global]\n"
                                             << "Name = irc.xuediao.test\n"
                                             << "Info = test server\n"
                                             << "Listen = 127.0.0.1\n"
                                             << "Ports = " << m_port << "\n"
                                             << "MotdPhrase = \"hello\"\n"
                                             << "PidFile = " << (m_dir / "ngircd.pid").string() << "\n"
                                             << "[Limits]\n"
                                             << "MaxPenaltyTime = 0\n"
                                             << "MaxNickLength = 30\n"
                                             << "[Options]\n"
                                             << "PAM = no\nDNS = no\nIdent = no\n";
    }

    void startClient()
    {
        const fs::path config = m_dir / "hexchat";
        const fs::path home = m_dir / "hexchat-home";
        fs::create_directories(config);
        fs::create_directories(home);
        std::ofstream(config / "hexchat.conf")
            << "version = 2.16.1\nirc_nick1 = " << kPosterNick
            << "\nirc_nick2 = xdpost_\nirc_nick3 = xdpost__\n"
            << "irc_user_name = xdpost\nirc_real_name = xdpost\ngui_slist_skip = 1\ngui_tab_chans = 0\n"
            << "gui_tab_server = 0\ngui_tab_dialogs = 0\ngui_tab_utils = 0\ngui_join_dialog = 0\n"
            << "gui_quit_dialog = 0\ngui_tray = 0\nnet_throttle = 0\ngui_win_save = 0\ntext_replay = 0\n";
        std::ofstream(config / "servlist.conf")
            << "v=2.16.1\n\nN=Sandbox\nE=UTF-8 (Unicode)\nF=10\nD=0\nS=127.0.0.1/" << m_port
            << "\nJ=" << kQqRoom << "\nJ=" << kWeChatRoom << "\n\n";
        std::vector<std::string> command{"hexchat", "-d", config.string(), "--no-plugins"};
        std::vector<std::string> env{"HOME=" + home.string(), "DBUS_SESSION_BUS_ADDRESS=disabled:"};
        if (getuid() == 0) {
            for (const fs::path& p : {config, home, config / "hexchat.conf", config / "servlist.conf"})
                ASSERT_EQ(chown(p.c_str(), kNobody, kNobody), 0);
            if (const char* xauthority = std::getenv("XAUTHORITY")) {
                const fs::path copy = m_dir / "xauthority";
                fs::copy_file(xauthority, copy, fs::copy_options::overwrite_existing);
                ASSERT_EQ(chown(copy.c_str(), kNobody, kNobody), 0);
                env.push_back("XAUTHORITY=" + copy.string());
            }
            command.insert(command.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        }
        m_client = std::make_unique<ChildProcess>(command, env, (m_dir / "hexchat.log").string());
        ASSERT_TRUE(m_client->started());
    }

    static bool roomWindowsOpen(const X11Desktop& desktop)
    {
        int open = 0;
        for (const WindowInfo& w : desktop.windows()) {
            if (w.instanceName == "hexchat" && (w.title.find(kQqRoom) != std::string::npos ||
                                                w.title.find(kWeChatRoom) != std::string::npos))
                ++open;
        }
        return open == 2;
    }

    // What the poster said in the room.
    std::vector<std::string> said(const std::string& room) const
    {
        std::vector<std::string> texts;
        for (const Listener::Line& line : m_listener.lines()) {
            if (line.nick == kPosterNick && line.room == room && line.text != "JOIN")
                texts.push_back(line.text);
        }
        return texts;
    }

    static bool anyHolds(const std::vector<std::string>& texts, const std::string& piece)
    {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& t) { return t.find(piece) != std::string::npos; });
    }

    fs::path m_dir = fs::temp_directory_path() / ("xd-chat-" + std::to_string(::getpid()));
    int m_port = 0;
    Listener m_listener;
    std::unique_ptr<ChildProcess> m_server;
    std::unique_ptr<Openbox> m_openbox;
    std::unique_ptr<ChildProcess> m_client;

    void TearDown() override
    {
        m_client.reset();
        m_openbox.reset();
        m_server.reset();
        fs::remove_all(m_dir);
    }
};

// WeChat's main window: HexChat has none of its own, and the main window shares the chat
// windows' class, told from them by its whole title.
class StandInMainWindow {
public:
    explicit StandInMainWindow(const std::string& title) : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        const Window w =
            XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 300, 200, 0, 0, 0);
        std::string instance = "hexchat";
        std::string className = "Hexchat";
        XClassHint hint{instance.data(), className.data()};
        XSetClassHint(m_display, w, &hint);
        XChangeProperty(m_display, w, XInternAtom(m_display, "_NET_WM_NAME", False),
                        XInternAtom(m_display, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
        XMapWindow(m_display, w);
        XSync(m_display, False);
    }
    ~StandInMainWindow()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    StandInMainWindow(const StandInMainWindow&) = delete;
    StandInMainWindow& operator=(const StandInMainWindow&) = delete;

private:
    Display* m_display;
};

TEST_F(ChatClientTest, TheSandboxsDealsReachTheRoomsConverted)
{
    const StandInMainWindow main("HexChat");
    // HexChat takes pasted text and Enter but ignores sent events, so its input is real input; its
    // input line runs along the bottom of each room's window.
    ChildProcess sandbox({XD_SANDBOX,
                          "--desktop",
                          "x11",
                          "--headless",
                          "--deals",
                          std::to_string(kDeals),
                          "--timeout",
                          "200",
                          "--root",
                          (m_dir / "program").string(),
                          "--qq-class",
                          "hexchat",
                          "--qq-groups",
                          kQqRoom,
                          "--wechat-class",
                          "hexchat",
                          "--wechat-groups",
                          kWeChatRoom,
                          "--desktop-setting",
                          "qq_input=foreground",
                          "--desktop-setting",
                          "wechat_input=foreground",
                          "--desktop-setting",
                          "qq_input_box=200,18",
                          "--desktop-setting",
                          "wechat_input_box=200,18",
                          "--desktop-setting",
                          "wechat_send_button=200,18",
                          "--desktop-setting",
                          "wechat_main_title=HexChat"},
                         {}, (m_dir / "sandbox.log").string());
    ASSERT_TRUE(sandbox.started());
    const std::optional<int> status = sandbox.waitExit(240s);
    ASSERT_EQ(status, 0) << tail(m_dir / "sandbox.log");

    const WorldPlan plan = WorldPlan::make(kDeals);
    const DeliveryCheck check(plan);
    const auto arrived = [&] {
        for (const SampleDeal& deal : plan.deals) {
            if (!anyHolds(said(kQqRoom), check.expectedLink(deal, SimDesktop::kQq)) ||
                !anyHolds(said(kWeChatRoom), check.expectedLink(deal, SimDesktop::kWeChat)))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(waitUntil(arrived, 60s))
        << "#qqroom got " << said(kQqRoom).size() << " lines, #wxroom " << said(kWeChatRoom).size() << "\n"
        << tail(m_dir / "sandbox.log");
    for (const SampleDeal& deal : plan.deals) {
        for (const char* room : {kQqRoom, kWeChatRoom}) {
            EXPECT_FALSE(anyHolds(said(room), deal.productLink())) << room << " got the product's own link";
        }
        // Each room got its own channel's link, not the other's.
        EXPECT_FALSE(anyHolds(said(kWeChatRoom), check.expectedLink(deal, SimDesktop::kQq)));
        EXPECT_FALSE(anyHolds(said(kQqRoom), check.expectedLink(deal, SimDesktop::kWeChat)));
    }
}

} // namespace
