#include "GuiTestSupport.h"
#include "TestPlatform.h"
#include "app/ActivityPromotionWindow.h"
#include "app/Application.h"
#include "app/GuiMessageDialog.h"
#include "app/MainSession.h"
#include "app/MainWindow.h"
#include "engine/ScheduledPlan.h"
#include "fakes/ConversionFakes.h"
#include "fakes/FakeMakerServices.h"
#include "pool/PoolEntry.h"
#include "settings/FileUtil.h"
#include "text/TextUtil.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <gmock/gmock.h>

#include <atomic>
#include <cstdio>

namespace fs = std::filesystem;

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kGroup = "群A";

std::string jpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes.toStdString();
}

std::string timeText(int hour, int minute)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", hour % 24, minute);
    return text;
}

// A worker's clipboard write waits at a gate, then passes through the UI thread as the desktop
// clipboard's does: the test decides when a worker is inside a call that needs the UI thread.
class GatedClipboard : public Clipboard {
public:
    GatedClipboard(Clipboard& inner, UiThread& ui) : m_inner(inner), m_ui(ui) {}

    bool set(const ClipboardContent& content) override { return pass() && m_inner.set(content); }
    bool setText(const std::string& text) override { return pass() && m_inner.setText(text); }
    bool setUnicodeText(const std::string& text) override { return pass() && m_inner.setUnicodeText(text); }
    bool setImageFile(const std::string& path) override { return pass() && m_inner.setImageFile(path); }
    bool setCustom(const std::string& format, const std::string& bytes) override
    {
        return pass() && m_inner.setCustom(format, bytes);
    }
    bool setHtml(const std::string& html, const std::string& imagePath) override
    {
        return pass() && m_inner.setHtml(html, imagePath);
    }
    std::optional<std::string> text() const override { return m_inner.text(); }
    std::optional<std::string> html() const override { return m_inner.html(); }
    std::optional<std::string> image() const override { return m_inner.image(); }
    std::optional<std::string> custom(const std::string& format) const override
    {
        return m_inner.custom(format);
    }
    std::size_t readsSinceSet() const override { return m_inner.readsSinceSet(); }

    bool entered() const { return m_entered; }
    void open()
    {
        m_open = true;
        m_open.notify_all();
    }

private:
    bool pass()
    {
        if (!m_ui.isUiThread()) {
            m_entered = true;
            m_open.wait(false);
            m_ui.invokeAndWait([] {});
        }
        return true;
    }

    Clipboard& m_inner;
    UiThread& m_ui;
    std::atomic<bool> m_entered{false};
    std::atomic<bool> m_open{false};
};

// The program on a folder whose services are the loopback fakes, logged in to the open
// platform, with QQ group 群A open on the simulated desktop and a deal waiting in the pool.
class RunningProgramTest : public ::testing::Test {
protected:
    RunningProgramTest() { ensureApplication(); }

    void SetUp() override
    {
        ASSERT_TRUE(fakes.start());
        item.picture = fakes.fileUrl("main.jpg");
        fakes.addFile("main.jpg", jpeg(400, 400));
        fakes.addProduct(item);
        ServiceConfig services;
        fakes.configure(services);
        services.qrServiceBase = fakes.server().baseUrl(); // answers no picture: the code is drawn
        services.eventLink = "https://event.example/hongbao?pid=mm_0_0_0";
        ASSERT_TRUE(FileUtil::writeFileAtomic(root() / "config/services.ini", services.fileText()));
        m_platform = std::make_unique<TestPlatform>(fs::path(m_dir.path().toStdString()));
    }

    void startProgram()
    {
        m_app = std::make_unique<Application>(AppPaths(root()), *m_platform, m_dialog, "/nonexistent", 0);
        bool loaded = false;
        m_app->setLoadedHandler([&] { loaded = true; });
        m_app->setQuitHandler([this] { ++m_quits; });
        ASSERT_TRUE(m_app->start());
        m_app->openMainWindow();
        ASSERT_TRUE(pumpUntil([&] { return loaded; }));

        session().settings().update([](Settings& s) {
            s.编辑框_联盟账号 = "账号";
            s.编辑框_联盟密码 = "密码";
            s.编辑框_ccess_token = "fake-session-value";
            s.组合框_pidQQ群 = "QQ群推广(mm_12_34_56)";
            s.选择框_QQ = true;
            s.选择框_开启短连接 = false;
            s.选择框_QQ二维码主图 = true;
        });
        session().groupLists().qq().append(kGroup);
        m_platform->sim.desktop.openQqChat(kGroup);
    }

    void TearDown() override { m_app.reset(); }

    fs::path root() const { return fs::path(m_dir.path().toStdString()) / "xuediao"; }
    MainSession& session() { return *m_app->session(); }
    template <typename T> T* find(const char* name) { return control<T>(session().window(), name); }

    // What the relay was asked to shorten, in order.
    std::vector<std::string> shortened()
    {
        std::vector<std::string> out;
        for (const RecordedRequest& r : fakes.server().requests()) {
            if (r.path.ends_with(FakeMakerServices::kShortLinkPage)) {
                out.push_back(r.param("requests"));
            }
        }
        return out;
    }

    // 按钮_活动推广 on the templates page.
    ActivityPromotionWindow* openPromotion()
    {
        find<QAbstractButton>("图形按钮_文案")->click();
        find<QAbstractButton>("按钮_活动推广")->click();
        auto* window = session().window().findChild<ActivityPromotionWindow*>();
        EXPECT_TRUE(window != nullptr && window->isVisible());
        return window;
    }

    // The confirmed close, as the window's close button ends in it.
    void closeProgram()
    {
        m_dialog.setNextAnswer(MessageDialog::kOk);
        EXPECT_TRUE(session().window().close());
    }

    ConversionFakes fakes;
    FakeItem item; // with a coupon in its high-commission answer
    QTemporaryDir m_dir;
    GuiMessageDialog m_dialog;
    std::unique_ptr<TestPlatform> m_platform;
    std::unique_ptr<GatedClipboard> m_gate;
    std::unique_ptr<Application> m_app;
    int m_quits = 0;
};

TEST_F(RunningProgramTest, StartPostsTheConvertedDealWithItsPosterAndCloseEndsTheRun)
{
    startProgram();
    session().pool().append(
        "", "加厚保温杯 大容量\r\n下单：https://detail.tmall.com/item.htm?id=" + item.id + "\r\n", "云端数据",
        std::string(PoolEntry::kLinked));
    ActivityPromotionWindow* promotion = openPromotion();
    ASSERT_NE(promotion, nullptr);
    control<QPlainTextEdit>(*promotion, "编辑框_活动文案")->setPlainText("红包天天领");
    control<QAbstractButton>(*promotion, "按钮_开启关闭")->click();
    find<QAbstractButton>("按钮_开始发送")->click();
    ASSERT_TRUE(pumpUntil([&] { return !m_platform->sim.desktop.delivered(kGroup).empty(); }));

    const SimMessage posted = m_platform->sim.desktop.delivered(kGroup).front();
    EXPECT_THAT(posted.text, HasSubstr("加厚保温杯 大容量"));
    EXPECT_THAT(posted.text, HasSubstr("https://s.click.taobao.com/t"));
    EXPECT_THAT(posted.text, Not(HasSubstr("detail.tmall.com")));
    // The promotion's text and event link, made with the group's position, end the message.
    EXPECT_THAT(posted.text, HasSubstr("红包天天领"));
    EXPECT_THAT(shortened(), Contains(HasSubstr("event.example/hongbao?pid=mm_12_34_56")));
    // The price poster, drawn on the engine's worker with a locally drawn QR code.
    ASSERT_EQ(posted.pictures.size(), 1u);
    EXPECT_THAT(fs::path(posted.pictures[0]).filename().string(), HasSubstr("主图_"));
    EXPECT_FALSE(QImage(QString::fromStdString(posted.pictures[0])).isNull());
    EXPECT_EQ(fakes.count("/share/qrcode"), 1u);
    EXPECT_EQ(find<QAbstractButton>("按钮_开始发送")->text(), "停止发送");

    // The run waits in its pauses; closing ends it.
    closeProgram();
    EXPECT_EQ(m_quits, 1);
    EXPECT_EQ(session().engine().state(), SendEngine::RunState::Idle);
    EXPECT_TRUE(session().engine().allWorkersEnded());
    EXPECT_EQ(m_platform->sim.desktop.delivered(kGroup).size(), 1u);
}

TEST_F(RunningProgramTest, PromotionWindowSwitchesThePromotionAndShowsTheSavedStateWhenReopened)
{
    startProgram();
    ActivityPromotionWindow* window = openPromotion();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "活动推广");
    auto* text = control<QPlainTextEdit>(*window, "编辑框_活动文案");
    auto* button = control<QAbstractButton>(*window, "按钮_开启关闭");
    EXPECT_EQ(text->toPlainText(), "双十二来啦，我们一起抢红包吧！");
    EXPECT_EQ(button->text(), "开启活动");
    saveArtifact(*window, "activity-promotion");

    text->setPlainText("  ");
    m_dialog.setNextAnswer(MessageDialog::kOk);
    button->click();
    ASSERT_FALSE(m_dialog.questions().empty());
    EXPECT_EQ(m_dialog.questions().back().text, "请设置双十一推广文案！");
    EXPECT_EQ(button->text(), "开启活动");
    EXPECT_FALSE(session().promotion().isOn());

    const std::size_t asked = m_dialog.questions().size();
    text->setPlainText("第一行\n第二行");
    button->click();
    EXPECT_EQ(m_dialog.questions().size(), asked);
    EXPECT_EQ(button->text(), "关闭活动");
    EXPECT_EQ(session().promotion().text(), "第一行\r\n第二行");
    // Typing changes the promotion at once; the file is written once the typing pauses, not at
    // every key.
    const auto savedText = [&] {
        return TextUtil::gbkToUtf8(FileUtil::readFile(root() / "config/huodongwenan.qz").value_or(""));
    };
    text->setPlainText("改");
    text->setPlainText("改过的活动");
    EXPECT_EQ(session().promotion().text(), "改过的活动");
    EXPECT_EQ(savedText(), "第一行\r\n第二行");
    EXPECT_TRUE(pumpUntil([&] { return savedText() == "改过的活动"; }));

    // Closing the window saves what is still waiting.
    text->setPlainText("关窗前改的");
    window->close();
    EXPECT_EQ(savedText(), "关窗前改的");
    ASSERT_EQ(openPromotion(), window);
    EXPECT_EQ(text->toPlainText(), "关窗前改的");
    EXPECT_EQ(button->text(), "关闭活动");

    button->click(); // off: the text file is emptied, so the window starts over next time
    EXPECT_FALSE(session().promotion().isOn());
    window->close();
    openPromotion();
    EXPECT_EQ(text->toPlainText(), "双十二来啦，我们一起抢红包吧！");
    EXPECT_EQ(button->text(), "开启活动");
}

TEST_F(RunningProgramTest, CloseWaitsForABroadcastInsideAClipboardCall)
{
    m_gate = std::make_unique<GatedClipboard>(m_platform->sim.clipboard, m_platform->runtime().uiThread());
    m_platform->clipboardOverride = m_gate.get();
    startProgram();
    // This minute's plan, and the next one's should the minute turn meanwhile.
    const LocalDateTime now = m_platform->runtime().clock().localNow();
    for (const int later : {0, 1}) {
        const int minute = now.minute + later;
        ScheduledPlan::add(session().settings(), timeText((now.hour + minute / 60) % 24, minute % 60),
                           ScheduledPlan::kMessage, "大家早上好");
    }
    find<QCheckBox>("选择框_定时")->click();
    ASSERT_TRUE(session().planRunner().isOn());
    ASSERT_TRUE(pumpUntil([&] { return m_gate->entered(); }));

    // The gate opens on the UI thread's next turn: only a close that keeps serving the UI thread
    // while it waits for the broadcast gets the broadcast through.
    QTimer::singleShot(0, [this] { m_gate->open(); });
    closeProgram();
    EXPECT_TRUE(session().planRunner().allWorkersEnded());
    EXPECT_EQ(m_quits, 1);

    m_gate->open();
    pumpUntil([&] { return session().planRunner().allWorkersEnded(); });
}

} // namespace
