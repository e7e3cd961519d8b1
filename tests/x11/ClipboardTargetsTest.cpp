#include "ChildProcess.h"
#include "TinyPicture.h"
#include "channels/ClipboardMessage.h"
#include "channels/QqGroupChannel.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtRuntime.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// What another X client reads from the clipboard: xclip, run as its own process while this
// one serves the selection from its event loop.
class ClipboardTargetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string read(const std::string& target)
    {
        const fs::path out = m_dir / "xclip.out";
        fs::remove(out);
        ChildProcess xclip({"xclip", "-selection", "clipboard", "-t", target, "-o"}, {}, out.string());
        EXPECT_TRUE(xclip.started()) << "xclip is not installed";
        std::optional<int> status;
        waitUntil(
            [&] {
                QCoreApplication::processEvents();
                status = xclip.waitExit(0ms);
                return status.has_value();
            },
            20s);
        EXPECT_EQ(status, 0) << target;
        std::ifstream in(out, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::vector<std::string> targets()
    {
        std::istringstream lines(read("TARGETS"));
        std::vector<std::string> names;
        for (std::string line; std::getline(lines, line);)
            names.push_back(line);
        return names;
    }

    std::string picture()
    {
        const fs::path path = m_dir / "图 1.png";
        std::ofstream(path, std::ios::binary) << tinyPng();
        return path.string();
    }

    QtRuntime runtime;
    QtClipboard clipboard{runtime.uiThread()};

private:
    fs::path m_dir = fs::temp_directory_path() / ("xd-clipboard-" + std::to_string(::getpid()));
};

TEST_F(ClipboardTargetsTest, AQqMessageOffersTheStandardTargets)
{
    const std::string pic = picture();
    ASSERT_TRUE(clipboard.set(QqGroupChannel::clipboardContent("{img" + pic + "img}\r\n好物推荐\r\n第二行")));

    const std::vector<std::string> offered = targets();
    EXPECT_THAT(offered, Contains("UTF8_STRING"));
    EXPECT_THAT(offered, Contains("text/html"));
    EXPECT_THAT(offered, Contains("application/x-qt-windows-mime;value=\"QQ_RichEdit_Format\""));
    EXPECT_EQ(read("UTF8_STRING"), "好物推荐\n第二行");
    EXPECT_THAT(read("text/html"),
                HasSubstr("<img src=\"" + ClipboardMessage::fileUrl(pic) + "\"><br>好物推荐"));
}

TEST_F(ClipboardTargetsTest, APictureIsOfferedAsPngAndAFailedWriteKeepsWhatWasThere)
{
    const std::string pic = picture();
    ASSERT_TRUE(clipboard.set(ClipboardMessage::picture(pic)));
    EXPECT_THAT(targets(), Contains("image/png"));
    const std::string png = read("image/png");
    EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(png), "PNG").size(), QSize(1, 1));

    ASSERT_TRUE(clipboard.setText("用户的文字"));
    const fs::path broken = fs::path(pic).replace_filename("broken.png");
    std::ofstream(broken, std::ios::binary) << tinyPng().substr(0, 30);
    EXPECT_FALSE(clipboard.set(ClipboardMessage::picture(broken.string())));
    EXPECT_EQ(read("UTF8_STRING"), "用户的文字");
}

// A paste is read when the pasting program asks for a target's content: listing the targets is
// no read, and this program's own reads do not count.
TEST_F(ClipboardTargetsTest, CountsTheContentReadsOfOtherProgramsSinceTheLastSet)
{
    ASSERT_TRUE(clipboard.setText("第一条"));
    EXPECT_EQ(clipboard.readsSinceSet(), 0u);
    targets();
    EXPECT_EQ(clipboard.text(), "第一条");
    EXPECT_EQ(clipboard.readsSinceSet(), 0u);

    EXPECT_EQ(read("UTF8_STRING"), "第一条");
    EXPECT_EQ(clipboard.readsSinceSet(), 1u);

    ASSERT_TRUE(clipboard.setText("第二条"));
    EXPECT_EQ(clipboard.readsSinceSet(), 0u);
}

} // namespace
