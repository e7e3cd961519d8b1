#include "ChildProcess.h"
#include "FakeChatRooms.h"
#include "platform/sim/SimDesktop.h"
#include "platform/x11/X11Desktop.h"
#include "world/DeliveryCheck.h"
#include "world/SamplePicture.h"
#include "world/WorldPlan.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

// Last: Xlib's macros (None) would clash with names in the headers above.
#include "Openbox.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The window class the Linux QQ's windows carry.
constexpr const char* kClass = "QQ";
const std::vector<std::string> kRooms = {"好物测试群", "折扣测试群"};
constexpr std::size_t kDeals = 2;

std::string tail(const fs::path& file)
{
    std::ifstream in(file);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ",") + name;
    return list;
}

// A chat client built on Chromium, as the Linux QQ is on Electron: a real Chromium under Xvfb
// and openbox with an app window for each room of a web chat service on 127.0.0.1, whose input
// box takes pastes as such clients do. The sandbox rehearses posting the fake deals into the
// rooms, and the service's record tells what each room received.
class ChromiumChatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "home");
        ASSERT_TRUE(m_rooms.start());
        m_openbox = std::make_unique<Openbox>((m_dir / "home").string());
        ASSERT_TRUE(m_openbox->ready()) << "openbox did not start (is it installed?)";
        m_desktop = X11Desktop::open();
        ASSERT_TRUE(m_desktop);
        // One browser, a window for each room: a later start hands its window to the first.
        for (const std::string& room : kRooms) {
            m_browsers.push_back(startBrowser(room));
            ASSERT_TRUE(m_browsers.back()->started()) << "chromium is not installed";
            ASSERT_TRUE(waitUntil([&] { return roomWindow(room) != nullptr && m_rooms.ready(room); }, 120s))
                << "no window titled " << room << " with its page loaded; windows:\n"
                << windowList() << tail(m_dir / "chromium.log");
        }
    }

    void TearDown() override
    {
        m_browsers.clear();
        m_desktop.reset();
        m_openbox.reset();
        fs::remove_all(m_dir);
    }

    std::unique_ptr<ChildProcess> startBrowser(const std::string& room)
    {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{"chromium",
                                     "--no-sandbox",
                                     "--user-data-dir=" + (m_dir / "profile").string(),
                                     "--app=" + m_rooms.roomUrl(room, m_query),
                                     std::string("--class=") + kClass,
                                     "--window-size=800,600",
                                     "--ozone-platform=x11",
                                     "--password-store=basic",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--no-default-browser-check",
                                     "--disable-breakpad",
                                     "--disable-crash-reporter",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--disable-features=Translate,MediaRouter",
                                     "--disable-renderer-backgrounding",
                                     "--disable-background-timer-throttling",
                                     "--disable-backgrounding-occluded-windows"},
            std::vector<std::string>{"HOME=" + (m_dir / "home").string(),
                                     "DBUS_SESSION_BUS_ADDRESS=disabled:"},
            (m_dir / "chromium.log").string());
    }

    std::unique_ptr<WindowInfo> roomWindow(const std::string& room) const
    {
        for (const WindowInfo& w : m_desktop->windows()) {
            if (w.className == kClass && w.title == room && w.visible)
                return std::make_unique<WindowInfo>(w);
        }
        return nullptr;
    }

    // Gives the window the focus, as the user clicking into it; false when it never gets it.
    bool focusOn(WindowId window)
    {
        m_desktop->activate(window);
        return waitUntil([&] { return m_desktop->hasFocus(window); }, 30s);
    }

    std::string windowList() const
    {
        std::ostringstream out;
        for (const WindowInfo& w : m_desktop->windows())
            out << "  " << w.instanceName << "/" << w.className << " \"" << w.title << "\""
                << (m_desktop->hasFocus(w.id) ? " (focused)" : "") << "\n";
        return out.str();
    }

    // The sandbox posts kDeals deals into the rooms with the [desktop] settings given; its exit status.
    std::optional<int> rehearse(const std::vector<std::string>& settings)
    {
        std::vector<std::string> command{XD_SANDBOX,    "--desktop",
                                         "x11",         "--headless",
                                         "--deals",     std::to_string(kDeals),
                                         "--timeout",   "200",
                                         "--root",      (m_dir / "program").string(),
                                         "--qq-class",  kClass,
                                         "--qq-groups", joined(kRooms)};
        for (const std::string& setting : settings) {
            command.push_back("--desktop-setting");
            command.push_back(setting);
        }
        ChildProcess sandbox(command, {}, (m_dir / "sandbox.log").string());
        if (!sandbox.started())
            return std::nullopt;
        return sandbox.waitExit(260s);
    }

    std::vector<FakeChatRooms::Message> receivedIn(const std::string& room) const
    {
        std::vector<FakeChatRooms::Message> messages;
        for (FakeChatRooms::Message& m : m_rooms.received()) {
            if (m.room == room)
                messages.push_back(std::move(m));
        }
        return messages;
    }

    // The messages of the room whose text holds piece.
    std::vector<FakeChatRooms::Message> holding(const std::string& room, const std::string& piece) const
    {
        std::vector<FakeChatRooms::Message> found;
        for (FakeChatRooms::Message& m : receivedIn(room)) {
            if (m.text.find(piece) != std::string::npos)
                found.push_back(std::move(m));
        }
        return found;
    }

    bool showsDeal(const std::string& png, const SampleDeal& deal)
    {
        const fs::path file = m_dir / ("picture-" + std::to_string(m_pictures++) + ".png");
        std::ofstream(file, std::ios::binary) << png;
        return SamplePicture::shows(file.string(), deal);
    }

    std::string summary() const
    {
        std::ostringstream out;
        for (const FakeChatRooms::Message& m : m_rooms.received())
            out << m.room << ": " << m.pictures.size() << " picture(s), " << m.text.size() << " bytes of text"
                << (m.fault.empty() ? "" : " — " + m.fault) << "\n";
        return out.str();
    }

    // Every deal reached every room once, in one message with the QQ affiliate link and not the
    // product's own link, with the deal's own picture attached when pictured is set.
    void expectEveryDealInEveryRoom(bool pictured)
    {
        const WorldPlan plan = WorldPlan::make(kDeals);
        const DeliveryCheck check(plan);
        const auto arrived = [&] {
            for (const SampleDeal& deal : plan.deals) {
                for (const std::string& room : kRooms) {
                    if (holding(room, check.expectedLink(deal, SimDesktop::kQq)).empty())
                        return false;
                }
            }
            return true;
        };
        // The sandbox ends once it pressed Enter; the page's posts may still be on their way.
        ASSERT_TRUE(waitUntil(arrived, 60s)) << summary() << tail(m_dir / "sandbox.log");
        for (const FakeChatRooms::Message& m : m_rooms.received())
            EXPECT_EQ(m.fault, "") << m.room;
        for (const SampleDeal& deal : plan.deals) {
            for (const std::string& room : kRooms) {
                const std::vector<FakeChatRooms::Message> got =
                    holding(room, check.expectedLink(deal, SimDesktop::kQq));
                ASSERT_EQ(got.size(), 1u) << room << " got deal " << deal.item.title << " that often";
                EXPECT_TRUE(holding(room, deal.productLink()).empty())
                    << room << " got the product's own link";
                if (pictured) {
                    ASSERT_EQ(got.front().pictures.size(), 1u) << room << "\n" << summary();
                    EXPECT_TRUE(showsDeal(got.front().pictures.front(), deal))
                        << room << " got another picture with " << deal.item.title;
                }
            }
        }
        // Nothing else arrived: no empty or stray messages.
        EXPECT_EQ(m_rooms.received().size(), kDeals * kRooms.size()) << summary();
    }

    // How the rooms' pages are set up; set by a fixture's constructor, before the pages load.
    FakeChatRooms::Query m_query;
    fs::path m_dir = fs::temp_directory_path() / ("xd-chromium-" + std::to_string(::getpid()));
    FakeChatRooms m_rooms;
    std::unique_ptr<Openbox> m_openbox;
    std::unique_ptr<X11Desktop> m_desktop;
    std::vector<std::unique_ptr<ChildProcess>> m_browsers;
    int m_pictures = 0;
};

// Rooms whose pages send on Ctrl+Enter, while Enter starts a new line.
class CtrlEnterChatTest : public ChromiumChatTest {
protected:
    CtrlEnterChatTest() { m_query = {{"send", "ctrl"}}; }
};

constexpr const char* kDraft = "用户草稿";

// Rooms whose input box holds a draft of the user's when the page loads.
class DraftChatTest : public ChromiumChatTest {
protected:
    DraftChatTest() { m_query = {{"draft", kDraft}}; }
};

// A window of the user's own, where they work while the program posts.
class UsersWindow {
public:
    UsersWindow() : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 400, 300, 0, 0, 0);
        std::string instance = "notes";
        std::string className = "Notes";
        XClassHint hint{instance.data(), className.data()};
        XSetClassHint(m_display, m_window, &hint);
        XStoreName(m_display, m_window, "notes");
        XSelectInput(m_display, m_window, StructureNotifyMask | KeyPressMask);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    ~UsersWindow()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    UsersWindow(const UsersWindow&) = delete;
    UsersWindow& operator=(const UsersWindow&) = delete;

    bool shown()
    {
        return m_display &&
               waitUntil(
                   [&] {
                       XEvent event;
                       while (XCheckWindowEvent(m_display, m_window, StructureNotifyMask, &event)) {
                           if (event.type == MapNotify)
                               m_mapped = true;
                       }
                       return m_mapped;
                   },
                   30s);
    }
    WindowId id() const { return static_cast<WindowId>(m_window); }

    // The keys that reached the window so far, added to keys.
    void readKeys(std::string& keys)
    {
        XSync(m_display, False);
        XEvent event;
        while (XCheckWindowEvent(m_display, m_window, KeyPressMask, &event)) {
            char text[8] = {};
            KeySym sym = 0;
            const int length = XLookupString(&event.xkey, text, sizeof text, &sym, nullptr);
            keys.append(text, static_cast<std::size_t>(std::max(length, 0)));
        }
    }

private:
    Display* m_display;
    Window m_window = 0;
    bool m_mapped = false;
};

// Chromium ignores sent events: real input on the activated window.
TEST_F(ChromiumChatTest, ForegroundPostsEachDealWithItsPictureIntoItsRoom)
{
    const std::optional<int> status = rehearse({"qq_input=foreground", "qq_pictures=separate"});
    ASSERT_EQ(status, 0) << tail(m_dir / "sandbox.log") << summary();
    expectEveryDealInEveryRoom(true);
}

// Pasted HTML names its pictures by file:// address, which a web page cannot read: the picture
// reaches such a client as the image/png offered beside the HTML.
TEST_F(ChromiumChatTest, HtmlPastePostsEachDealWithItsPicture)
{
    const std::optional<int> status = rehearse({"qq_input=foreground", "qq_pictures=html"});
    ASSERT_EQ(status, 0) << tail(m_dir / "sandbox.log") << summary();
    expectEveryDealInEveryRoom(true);
}

// Sent events reach Chromium's windows while the user works in a window of their own.
TEST_F(ChromiumChatTest, BackgroundPostsEachDealWithItsPictureIntoItsRoom)
{
    UsersWindow work;
    ASSERT_TRUE(work.shown());
    ASSERT_TRUE(focusOn(work.id())) << windowList();

    const std::optional<int> status = rehearse({"qq_input=background", "qq_pictures=separate"});
    ASSERT_EQ(status, 0) << tail(m_dir / "sandbox.log") << summary();
    expectEveryDealInEveryRoom(true);
}

TEST_F(ChromiumChatTest, BackgroundHtmlPastePostsEachDealWithItsPicture)
{
    UsersWindow work;
    ASSERT_TRUE(work.shown());
    ASSERT_TRUE(focusOn(work.id())) << windowList();

    const std::optional<int> status = rehearse({"qq_input=background", "qq_pictures=html"});
    ASSERT_EQ(status, 0) << tail(m_dir / "sandbox.log") << summary();
    expectEveryDealInEveryRoom(true);
}

TEST_F(CtrlEnterChatTest, CtrlEnterSendKeysPostEveryDeal)
{
    const std::optional<int> status =
        rehearse({"qq_input=foreground", "qq_pictures=separate", "qq_send_keys=Ctrl+Enter"});
    ASSERT_EQ(status, 0) << tail(m_dir / "sandbox.log") << summary();
    expectEveryDealInEveryRoom(true);
}

// Enter only starts new lines in these rooms, and each deal's paste replaces the box's text:
// nothing is posted.
TEST_F(CtrlEnterChatTest, EnterSendsNothingWhereCtrlEnterSends)
{
    const std::optional<int> status = rehearse({"qq_input=foreground", "qq_pictures=separate"});
    ASSERT_TRUE(status.has_value()) << tail(m_dir / "sandbox.log");
    const auto pressedEnter = [&] {
        return std::all_of(kRooms.begin(), kRooms.end(),
                           [&](const std::string& room) { return m_rooms.newlines(room) >= kDeals; });
    };
    ASSERT_TRUE(waitUntil(pressedEnter, 60s)) << tail(m_dir / "sandbox.log");
    EXPECT_TRUE(m_rooms.received().empty()) << summary();
}

// The box is emptied before each deal: the user's draft is not posted with it.
TEST_F(DraftChatTest, DraftInTheBoxIsNotPostedWithTheDeals)
{
    const std::optional<int> status = rehearse({"qq_input=foreground", "qq_pictures=separate"});
    ASSERT_EQ(status, 0) << tail(m_dir / "sandbox.log") << summary();
    expectEveryDealInEveryRoom(true);
    for (const std::string& room : kRooms)
        EXPECT_TRUE(holding(room, kDraft).empty()) << room << " got the draft:\n" << summary();
}

// Chromium's windows ask the window manager for the focus on the sent input; the user's window
// has it again once the rehearsal is over. The program's own window must not take it meanwhile
// (its logins restore it), or the window manager hands the focus to the last room's window when
// the program ends.
TEST_F(ChromiumChatTest, BackgroundGivesTheFocusBackToTheUsersWindow)
{
    UsersWindow work;
    ASSERT_TRUE(work.shown());
    ASSERT_TRUE(focusOn(work.id())) << windowList();

    const std::optional<int> status = rehearse({"qq_input=background", "qq_pictures=separate"});
    ASSERT_EQ(status, 0) << tail(m_dir / "sandbox.log") << summary();
    expectEveryDealInEveryRoom(true);
    EXPECT_TRUE(m_desktop->hasFocus(work.id())) << "the focus is not back with the user's window:\n"
                                                << windowList();
}

// The user types on while the deals are posted: none of their keys reaches a room, and the
// keys held while a room had the keyboard reach the user's window.
TEST_F(ChromiumChatTest, KeysTypedWhilePostingInTheBackgroundStayWithTheUser)
{
    // Keys whose characters no deal's text or link holds, in the order the keysyms give.
    const std::string letters = "`\\;";
    const std::vector<KeySym> keySyms = {XK_grave, XK_backslash, XK_semicolon};
    const WorldPlan plan = WorldPlan::make(kDeals);
    const DeliveryCheck check(plan);
    for (const SampleDeal& deal : plan.deals) {
        const std::string texts = deal.dealText() + check.expectedLink(deal, SimDesktop::kQq);
        ASSERT_EQ(texts.find_first_of(letters), std::string::npos) << texts;
    }

    UsersWindow work;
    ASSERT_TRUE(work.shown());
    ASSERT_TRUE(focusOn(work.id())) << windowList();

    // The user's keyboard: XTest on a connection of its own.
    const std::unique_ptr<Display, decltype(&XCloseDisplay)> keyboard(XOpenDisplay(nullptr), &XCloseDisplay);
    ASSERT_NE(keyboard, nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(keyboard.get(), &event, &error, &major, &minor));
    std::atomic<bool> rehearsed = false;
    std::size_t typed = 0;
    std::thread user([&] {
        while (!rehearsed) {
            const KeyCode code = XKeysymToKeycode(keyboard.get(), keySyms[typed++ % keySyms.size()]);
            XTestFakeKeyEvent(keyboard.get(), code, True, CurrentTime);
            XTestFakeKeyEvent(keyboard.get(), code, False, CurrentTime);
            XSync(keyboard.get(), False);
            std::this_thread::sleep_for(30ms);
        }
    });
    const std::optional<int> status = rehearse({"qq_input=background", "qq_pictures=separate"});
    rehearsed = true;
    user.join();
    ASSERT_EQ(status, 0) << tail(m_dir / "sandbox.log") << summary();

    expectEveryDealInEveryRoom(true);
    for (const FakeChatRooms::Message& m : m_rooms.received())
        EXPECT_EQ(m.text.find_first_of(letters), std::string::npos) << m.room << " got the user's keys:\n"
                                                                    << m.text;
    EXPECT_TRUE(m_desktop->hasFocus(work.id())) << "the focus is not back with the user's window:\n"
                                                << windowList();
    std::string keys;
    work.readKeys(keys);
    EXPECT_FALSE(keys.empty()) << "none of the " << typed << " keys typed reached the user's window";
    EXPECT_EQ(keys.find_first_not_of(letters), std::string::npos) << keys;
}

} // namespace
