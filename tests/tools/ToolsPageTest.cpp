#include "app/Application.h"
#include "app/GuiMessageDialog.h"
#include "app/GuiTestSupport.h"
#include "app/HomePage.h"
#include "app/MainSession.h"
#include "app/MainWindow.h"
#include "app/TestPlatform.h"
#include "channels/ClipboardMessage.h"
#include "fakes/ConversionFakes.h"
#include "pool/PoolEntry.h"
#include "settings/FileUtil.h"
#include "text/PosixIo.h"
#include "text/TextUtil.h"
#include "tools/EditorHtml.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QTextImageFormat>

#include <gmock/gmock.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace fs = std::filesystem;

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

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

// The files of the pictures a document shows, and whether each could be loaded.
struct ShownPicture {
    std::string file;
    bool loaded = false;
};
std::vector<ShownPicture> shownPictures(QTextDocument& document)
{
    std::vector<ShownPicture> pictures;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) {
                const QUrl url(format.toImageFormat().name());
                const QPixmap shown =
                    qvariant_cast<QPixmap>(document.resource(QTextDocument::ImageResource, url));
                pictures.push_back({url.toLocalFile().toStdString(), shown.width() > 1});
            }
        }
    }
    return pictures;
}

// Whether the document holds the picture of that file, under any name the view looks it up by
// (its file URL, or its path as the view's picture handler asks for it).
bool pictureRead(QTextDocument& document, const fs::path& file)
{
    const QString path = QString::fromStdString(file.string());
    for (const QUrl& name : {QUrl::fromLocalFile(path), QUrl::fromEncoded(path.toUtf8())}) {
        if (qvariant_cast<QPixmap>(document.resource(QTextDocument::ImageResource, name)).width() > 1)
            return true;
    }
    return false;
}

// A FIFO whose writer hands a picture to whoever opens it for reading, so a reader never hangs
// on it. release() lets the writer go when nobody did.
class PictureFifo {
public:
    PictureFifo(fs::path path, std::string picture) : m_path(std::move(path))
    {
        EXPECT_EQ(::mkfifo(m_path.c_str(), 0600), 0);
        m_writer = std::thread([this, picture = std::move(picture)] {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr); // a reader that only looked and closed
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd >= 0) {
                PosixIo::writeAll(fd, picture);
                ::close(fd);
            }
        });
    }
    ~PictureFifo() { release(); }
    void release()
    {
        if (!m_writer.joinable())
            return;
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_writer.join();
        if (fd >= 0)
            ::close(fd);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
    std::thread m_writer;
};

// The program on a folder whose services are the loopback fakes, logged in and authorised.
class ToolsPageTest : public ::testing::Test {
protected:
    ToolsPageTest() { ensureApplication(); }

    void SetUp() override
    {
        ASSERT_TRUE(fakes.start());
        fakes.addFile("main.jpg", jpeg(400, 400));
        item.picture = fakes.fileUrl("main.jpg");
        fakes.addProduct(item);
        ServiceConfig services;
        fakes.configure(services);
        services.qrServiceBase = fakes.server().baseUrl(); // answers no picture: the code is drawn
        ASSERT_TRUE(FileUtil::writeFileAtomic(root() / "config/services.ini", services.fileText()));
        m_platform = std::make_unique<TestPlatform>(fs::path(m_dir.path().toStdString()));
        m_app = std::make_unique<Application>(AppPaths(root()), *m_platform, m_dialog, "/nonexistent", 0);
        bool loaded = false;
        m_app->setLoadedHandler([&] { loaded = true; });
        ASSERT_TRUE(m_app->start());
        m_app->openMainWindow();
        ASSERT_TRUE(pumpUntil([&] { return loaded; }));
        session().settings().update([](Settings& s) {
            s.编辑框_联盟账号 = "账号";
            s.编辑框_联盟密码 = "密码";
            s.编辑框_ccess_token = "fake-session-value";
            s.组合框_pidQQ群 = "QQ群推广(mm_12_34_56)";
            s.组合框_pid日记 = "日记推广(mm_12_34_99)";
            s.选择框_开启短连接 = false;
        });
    }

    void TearDown() override { m_app.reset(); }

    fs::path root() const { return fs::path(m_dir.path().toStdString()) / "xuediao"; }
    MainSession& session() { return *m_app->session(); }
    template <typename T> T* find(const char* name) { return control<T>(session().window(), name); }
    // As a user would: once the button can be pressed (a paste re-enables its buttons just after
    // logging that it is done).
    void click(const char* name)
    {
        auto* button = find<QAbstractButton>(name);
        ASSERT_TRUE(pumpUntil([button] { return button->isEnabled(); })) << name;
        button->click();
    }
    bool logged(const std::string& text)
    {
        const auto rows = session().log().rows();
        return std::any_of(rows.begin(), rows.end(), [&](const LogRow& row) { return row.text == text; });
    }
    std::string userPicture(const std::string& name, int width, int height)
    {
        const fs::path path = fs::path(m_dir.path().toStdString()) / "图片" / name;
        FileUtil::writeFileAtomic(path, jpeg(width, height));
        return path.string();
    }

    ConversionFakes fakes;
    FakeItem item; // with a coupon in its high-commission answer
    QTemporaryDir m_dir;
    GuiMessageDialog m_dialog;
    std::unique_ptr<TestPlatform> m_platform;
    std::unique_ptr<Application> m_app;
};

TEST_F(ToolsPageTest, DealIsPastedConvertedCopiedAndQueuedThroughThePage)
{
    click("图形按钮_工具");
    auto* editor = find<QTextEdit>("互联网浏览器_人工");
    auto* commission = find<QLabel>("标签_佣金比例");
    const std::string link = "https://detail.tmall.com/item.htm?id=" + item.id;
    const std::string picture = userPicture("商品 图.jpg", 400, 400);
    ASSERT_TRUE(m_platform->sim.clipboard.setHtml(
        "<html><body><!--StartFragment-->加厚保温杯 大容量<img src=\"" +
        ClipboardMessage::fileUrl(userPicture("smile.jpg", 24, 24)) + "\"><br><img src=\"" +
        ClipboardMessage::fileUrl(picture) + "\"><br>下单：" + link + "<!--EndFragment--></body></html>"));

    click("按钮_人工粘贴");
    ASSERT_TRUE(pumpUntil([&] { return logged("人工-粘贴数据完成！"); }));
    saveArtifact(*editor->window(), "tools-pasted");
    std::vector<ShownPicture> pictures = shownPictures(*editor->document());
    ASSERT_THAT(pictures, SizeIs(1));
    EXPECT_THAT(pictures[0].file, StartsWith((root() / "cache/images/gj-").string()));
    EXPECT_TRUE(pictures[0].loaded);
    EXPECT_THAT(editor->toPlainText().toStdString(), HasSubstr("下单：" + link));
    EXPECT_EQ(commission->text(), "佣金比例：暂无商品");

    // Queued as pasted, first in line, with its own picture.
    click("按钮_人工添加到发送池优先");
    ASSERT_TRUE(pumpUntil([&] { return logged("人工-数据添加到发送池【顶置】完成！"); }));
    ASSERT_THAT(session().pool().rows(), SizeIs(1));
    EXPECT_EQ(session().pool().rows()[0].images, pictures[0].file);
    EXPECT_EQ(session().pool().rows()[0].text, "加厚保温杯 大容量\r\n下单：" + link);

    auto* convert = find<QAbstractButton>("按钮_人工转换");
    convert->click();
    EXPECT_FALSE(convert->isEnabled());
    ASSERT_TRUE(pumpUntil([&] { return convert->isEnabled(); }));
    ASSERT_TRUE(logged("人工转换-商品转换完成，可以进行复制了！"));
    saveArtifact(*editor->window(), "tools-converted");
    const std::string shown = editor->toPlainText().toStdString();
    EXPECT_THAT(shown, HasSubstr("领券下单：https://s.click.taobao.com/t"));
    EXPECT_THAT(shown, Not(HasSubstr("detail.tmall.com")));
    pictures = shownPictures(*editor->document());
    ASSERT_THAT(pictures, SizeIs(1));
    EXPECT_THAT(fs::path(pictures[0].file).filename().string(), StartsWith("主图_"));
    EXPECT_TRUE(pictures[0].loaded);
    EXPECT_EQ(commission->text(), "佣金比例：30.50");

    // What a Linux chat client pastes: the HTML with its picture, the text, and the picture.
    click("按钮_人工QQ复制");
    EXPECT_TRUE(logged("人工-复制QQ图文完成！"));
    SimClipboard& clipboard = m_platform->sim.clipboard;
    EXPECT_THAT(clipboard.html().value_or(""),
                HasSubstr("src=\"" + ClipboardMessage::fileUrl(pictures[0].file) + "\""));
    EXPECT_THAT(clipboard.text().value_or(""), HasSubstr("领券下单：https://s.click.taobao.com/t"));
    EXPECT_EQ(clipboard.image(), FileUtil::readFile(pictures[0].file));

    find<QCheckBox>("选择框_人工微信表情淘口令")->setChecked(false);
    EXPECT_FALSE(session().settings().snapshot()->选择框_人工微信表情淘口令);
    click("按钮_人工微信复制文案");
    const std::string weChat = clipboard.text().value_or("");
    EXPECT_THAT(weChat, HasSubstr("领券下单：https://s.click.taobao.com/t"));
    EXPECT_THAT(weChat, Not(HasSubstr("<")));
    EXPECT_THAT(weChat, Not(HasSubstr("\r\n\r\n")));

    click("按钮_人工微信复制图片");
    EXPECT_TRUE(logged("人工-复制微信图片完成！"));
    EXPECT_EQ(clipboard.image(), FileUtil::readFile(pictures[0].file));

    click("按钮_人工清空");
    EXPECT_EQ(editor->toPlainText(), "");
    EXPECT_EQ(commission->text(), "佣金比例：暂无商品");
}

TEST_F(ToolsPageTest, PictureCopiedAloneIsPastedAsALocalCopy)
{
    click("图形按钮_工具");
    auto* editor = find<QTextEdit>("互联网浏览器_人工");
    const std::string screenshot = userPicture("截图.jpg", 320, 200);
    ASSERT_TRUE(m_platform->sim.clipboard.setImageFile(screenshot));
    click("按钮_人工粘贴");
    ASSERT_TRUE(pumpUntil([&] { return logged("人工-粘贴数据完成！"); }));
    saveArtifact(*editor, "tools-pasted-picture");
    const std::vector<ShownPicture> pictures = shownPictures(*editor->document());
    ASSERT_THAT(pictures, SizeIs(1));
    EXPECT_THAT(pictures[0].file, StartsWith((root() / "cache/images/gj-").string()));
    EXPECT_EQ(FileUtil::readFile(pictures[0].file), m_platform->sim.clipboard.image());
    EXPECT_TRUE(pictures[0].loaded);
}

// A pasted page may name any local file; the editor reads only a picture's worth of a regular one.
TEST_F(ToolsPageTest, PastedHtmlNamingAFifoOrAHugeFileGetsNothingReadForIt)
{
    click("图形按钮_工具");
    auto* editor = find<QTextEdit>("互联网浏览器_人工");
    const fs::path huge = userPicture("大图.jpg", 400, 400);
    fs::resize_file(huge, (std::uintmax_t{20} << 20) + 1);
    PictureFifo fifo(fs::path(m_dir.path().toStdString()) / "管道.jpg", jpeg(400, 400));
    const std::string kept = userPicture("商品.jpg", 400, 400);
    ASSERT_TRUE(m_platform->sim.clipboard.setHtml(
        "<html><body>抢购<img src=\"" + ClipboardMessage::fileUrl(huge.string()) + "\"><img src=\"" +
        ClipboardMessage::fileUrl(fifo.path().string()) + "\"><img src=\"" + ClipboardMessage::fileUrl(kept) +
        "\"></body></html>"));
    click("按钮_人工粘贴");
    editor->grab(); // laid out and drawn with whatever the paste named
    ASSERT_TRUE(pumpUntil([&] { return logged("人工-粘贴数据完成！"); }));
    editor->grab();

    QTextDocument& document = *editor->document();
    EXPECT_FALSE(pictureRead(document, huge));
    EXPECT_FALSE(pictureRead(document, fifo.path()));
    const std::vector<ShownPicture> pictures = shownPictures(document);
    ASSERT_THAT(pictures, SizeIs(1));
    EXPECT_TRUE(pictures[0].loaded);
}

TEST_F(ToolsPageTest, DiaryPageWritesTheDiaryAndShowsItsProgress)
{
    session().pool().append("",
                            "加厚保温杯\r\n下单：https://detail.tmall.com/item.htm?id=" + item.id + "\r\n",
                            "云端数据", std::string(PoolEntry::kLinked));
    click("图形按钮_数据");
    click("超级按钮_生成日记");
    auto* start = find<QAbstractButton>("按钮_生成日记");
    EXPECT_EQ(start->text(), "开始生成日记");
    m_dialog.setNextAnswer(MessageDialog::kOk);
    start->click();
    EXPECT_EQ(start->text(), "停止生成日记");
    ASSERT_TRUE(pumpUntil([&] { return start->text() == "开始生成日记"; }));
    ASSERT_FALSE(m_dialog.questions().empty());
    EXPECT_EQ(m_dialog.questions().back().text, "生成日记完成！");
    const fs::path file = root() / "Qzone/QQ日记_1.txt";
    EXPECT_TRUE(fs::exists(file));
    EXPECT_THAT(find<QPlainTextEdit>("编辑框_日志提示")->toPlainText().toStdString(),
                HasSubstr("第 1 篇日记，生成完成！\n保存地址：" + file.string()));
    saveArtifact(session().window(), "tools-diary");

    click("按钮_日记保存目录");
    ASSERT_FALSE(m_platform->sim.shell.opened().empty());
    EXPECT_EQ(m_platform->sim.shell.opened().back().target, (root() / "Qzone").string());
}

TEST(HomePageTest, ShowsTheAnnouncementAndOpensOnlyWebLinksInTheBrowser)
{
    ensureApplication();
    ConversionFakes fakes;
    ASSERT_TRUE(fakes.start());
    fakes.addFile("notice.html", "<html><body><h1>今日公告</h1><a href=\"news/1.html\">详情</a> "
                                 "<a href=\"file:///etc/passwd\">本地</a></body></html>");
    SimPlatform sim;
    HomePage page(fakes.fileUrl("notice.html"), sim.shell);
    auto* view = control<QTextBrowser>(page, "互联网浏览器_公告");
    ASSERT_TRUE(pumpUntil([&] { return view->toPlainText().contains("今日公告"); }));
    Q_EMIT view->anchorClicked(QUrl("news/1.html"));
    Q_EMIT view->anchorClicked(QUrl("file:///etc/passwd"));
    ASSERT_THAT(sim.shell.opened(), SizeIs(1));
    EXPECT_EQ(sim.shell.opened()[0].target, fakes.fileUrl("news/1.html"));

    // Without a page, or when it cannot be read, the program's own getting-started text.
    HomePage empty("", sim.shell);
    EXPECT_TRUE(control<QTextBrowser>(empty, "互联网浏览器_公告")->toPlainText().contains("欢迎使用"));
    HomePage missing(fakes.fileUrl("missing.html"), sim.shell);
    auto* fallback = control<QTextBrowser>(missing, "互联网浏览器_公告");
    EXPECT_TRUE(pumpUntil([&] { return fallback->toPlainText().contains("欢迎使用"); }));
}

// The announcement comes from the web: its pictures and style sheets get nothing from this
// computer, whatever they name.
TEST(HomePageTest, TheAnnouncementReadsNoLocalFile)
{
    ensureApplication();
    QTemporaryDir dir;
    const fs::path folder(dir.path().toStdString());
    const fs::path picture = folder / "local.jpg";
    ASSERT_TRUE(FileUtil::writeFileAtomic(picture, jpeg(200, 200)));
    ASSERT_TRUE(FileUtil::writeFileAtomic(folder / "style.css", "h1 { color: red; }"));
    PictureFifo fifo(folder / "fifo.jpg", jpeg(200, 200));
    const QString fileUrl = QUrl::fromLocalFile(QString::fromStdString(picture.string())).toString();
    const QString fifoUrl = QUrl::fromLocalFile(QString::fromStdString(fifo.path().string())).toString();
    const QString cssUrl =
        QUrl::fromLocalFile(QString::fromStdString((folder / "style.css").string())).toString();
    const QString named[] = {fileUrl, QString::fromStdString(picture.string()), fifoUrl};

    ConversionFakes fakes;
    ASSERT_TRUE(fakes.start());
    std::string page = "<html><head><link rel=\"stylesheet\" href=\"" + cssUrl.toStdString() +
                       "\"></head><body><h1>今日公告</h1>";
    for (const QString& name : named)
        page += "<img src=\"" + name.toStdString() + "\">";
    fakes.addFile("notice.html", page + "</body></html>");
    SimPlatform sim;
    HomePage home(fakes.fileUrl("notice.html"), sim.shell);
    auto* view = control<QTextBrowser>(home, "互联网浏览器_公告");
    ASSERT_TRUE(pumpUntil([&] { return view->toPlainText().contains("今日公告"); }));
    view->grab();

    QTextDocument& document = *view->document();
    EXPECT_FALSE(pictureRead(document, picture));
    EXPECT_FALSE(pictureRead(document, fifo.path()));
    EXPECT_FALSE(document.resource(QTextDocument::StyleSheetResource, QUrl(cssUrl)).isValid());
}

} // namespace
