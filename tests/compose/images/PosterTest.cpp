/*
 * Tests posters in two stages: layout and line wrapping as plain numbers, then painted pictures.
 * In the fixture, input() writes a source picture and fills in the texts, and make() produces the
 * poster, checks its file name, type and QR text and returns it decoded. The tests then probe
 * sizes and colours at chosen places. Downloads always answer with an empty string, so pictures
 * can come only from local files.
 */
#include "ImagesTestSupport.h"
#include "compose/images/ImageTools.h"
#include "compose/images/PosterPainter.h"
#include "settings/FileUtil.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace images_test;
namespace fs = std::filesystem;

namespace {

// Expected colours: kBandOrange belongs to the background, kTeal to full recommendation lines and
// kPartialOrange to an unfinished last line.
const QColor kBandOrange(255, 100, 8);
const QColor kTeal(0, 128, 128);
const QColor kPartialOrange(255, 128, 0);

// The piece may be a multi-byte character: 13 times 好 is 13 characters but 39 bytes in UTF-8.
std::string repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// Whether any pixel in the rows [top, bottom) and columns [left, right) is near colour.
bool hasColour(const QImage& image, QRect area, const QColor& colour, int tolerance)
{
    // Clipping keeps the loops inside the picture; an area wholly outside becomes empty and gives
    // false. QRect's bottom and right are inclusive, hence the <= below: top 444 with height 22
    // ends at row 465.
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (near(image.pixelColor(x, y), colour, tolerance)) {
                return true;
            }
        }
    }
    return false;
}

TEST(PosterLayout, PictureScaledTo400WideAndBackgroundFollowsIt)
{
    const struct {
        int w, h;
        // The picture height is 400 * h / w, the offset is that height minus 400, and the poster
        // adds 260. For 750x1000 this gives 533, 133 and 793. The height is capped at 4000, so the
        // tallest poster here is 4260.
        int pictureHeight, offset, posterHeight;
    } cases[] = {
        {800, 800, 400, 0, 660},
        {800, 400, 200, -200, 460},
        {750, 1000, 533, 133, 793},
        {3, 3, 400, 0, 660},
        {0, 0, 400, 0, 660},            // undecodable: a square placeholder
        {10, 200000, 4000, 3600, 4260}, // cut instead of a poster kilometres high
    };
    for (const auto& c : cases) {
        const PosterLayout layout = PosterPainter::layoutFor(c.w, c.h);
        EXPECT_EQ(layout.pictureHeight, c.pictureHeight) << c.w << "x" << c.h;
        EXPECT_EQ(layout.offset, c.offset) << c.w << "x" << c.h;
        EXPECT_EQ(layout.posterWidth, 400);
        EXPECT_EQ(layout.posterHeight, c.posterHeight) << c.w << "x" << c.h;
    }
}

TEST(PosterLayout, RecommendationWrapsThirteenCharactersAtMostThreeLines)
{
    using Lines = std::vector<RecommendationLine>;
    const auto line = [](const std::string& text, int y, bool partial) {
        return RecommendationLine{text, y, partial};
    };
    const std::string a13 = repeat("好", 13);
    // Lines are 22 pixels apart. A single line sits at 466, two start at 444, and a third goes to
    // 488. Only a line with fewer than 13 characters is partial, and the 40th character is
    // dropped.
    const struct {
        std::string text;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"超值好物", {line("超值好物", 466, true)}},
        {repeat("好", 26), {line(a13, 444, false), line(a13, 466, false)}},
        {repeat("好", 26) + "a😀和b",
         {line(a13, 444, false), line(a13, 466, false), line("a😀和b", 488, true)}},
        {repeat("好", 39) + "丢", {line(a13, 444, false), line(a13, 466, false), line(a13, 488, false)}},
    };
    for (const auto& c : cases) {
        const Lines got = PosterPainter::wrapRecommendation(c.text);
        // Must be an assertion that ends the test, since the loop indexes both vectors with the
        // same i.
        ASSERT_EQ(got.size(), c.lines.size()) << c.text;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].text, c.lines[i].text) << c.text;
            EXPECT_EQ(got[i].y, c.lines[i].y) << c.text;
            EXPECT_EQ(got[i].partial, c.lines[i].partial) << c.text;
        }
    }
}

class PosterTest : public testing::Test {
protected:
    PosterTest()
    {
        ImageToolsConfig config;
        config.programDir = m_dir.path();
        // Only the path is set here; the folder is not created, so ImageTools has to provide it
        // before a poster can be saved.
        config.imagesDir = m_dir.path() / "cache" / "images";
        m_tools = std::make_unique<ImageTools>([](const std::string&, int) { return std::string(); },
                                               m_waiter, config);
    }

    PosterInput input(const QImage& picture, const std::string& name, std::string recommendation) const
    {
        // The file holds JPEG data under another extension, so reading it must not depend on the
        // name.
        const fs::path file = m_dir.path() / (name + ".qz");
        EXPECT_TRUE(FileUtil::writeFileAtomic(file, toBytes(picture, "JPG")));
        // The link contains percent escapes and an ampersand, which have to reach the QR code
        // unchanged; make() compares the scanned text with it.
        return PosterInput{.posterImage = file.string(),
                           .channelLink = "https://s.click.taobao.com/t?e=m%3D2%26s%3DqK7&pid=mm_12_34_56",
                           .title = "夏季新款纯棉短袖T恤男宽松潮流",
                           .recommendation = std::move(recommendation),
                           .couponAmount = "20",
                           .finalPrice = "59.9",
                           .priceAfterCoupon = "39.9"};
    }

    // Makes the poster, checks its file, keeps a PNG copy for review and returns the picture.
    QImage make(const PosterInput& in, const std::string& artifact)
    {
        const std::string path = m_tools->makePoster(in);
        const std::string name = fs::path(path).filename().string();
        // std::min keeps substr from throwing when the name is shorter than the prefix. The
        // remaining stamp must be 13 digits followed by ".jpg", 17 characters in all, so the first
        // non-digit is at index 13.
        const std::string stamp = name.substr(std::min(name.size(), std::string("主图_").size()));
        EXPECT_TRUE(name.starts_with("主图_") && stamp.size() == 17 && stamp.ends_with(".jpg") &&
                    stamp.find_first_not_of("0123456789") == 13)
            << path;
        EXPECT_EQ(fs::path(path).parent_path(), m_dir.path() / "cache" / "images");
        // An unreadable file becomes an empty string, which then fails the type check instead of
        // throwing.
        const std::string bytes = FileUtil::readFile(path).value_or("");
        EXPECT_EQ(ImageTools::pictureType(bytes), "jpg");
        // Compares the whole scan result, so a second code in the picture would fail as well.
        EXPECT_EQ(scanQr(path), in.channelLink) << artifact;
        const QImage poster = PictureCodec::decode(bytes);
        saveArtifact(poster, artifact);
        return poster;
    }

    // The folder and the waiter are declared before m_tools, so they are destroyed after the
    // ImageTools that was given them.
    TempDir m_dir;
    RecordingWaiter m_waiter;
    std::unique_ptr<ImageTools> m_tools;
};

TEST_F(PosterTest, SquarePictureGivesTheFullBackground)
{
    const QImage picture = gradient(800, 800);
    const QImage poster =
        make(input(picture, "square", "纯棉面料透气吸汗，百搭款式男女同款，夏天必备"), "poster-800x800");
    ASSERT_EQ(poster.size(), QSize(400, 660));
    // The 800 pixel picture is halved, so poster pixel (200, 200) shows source pixel (400, 400).
    // The tolerance covers two JPEG encodings, one of the source and one of the poster.
    EXPECT_TRUE(near(poster.pixelColor(200, 200), picture.pixelColor(400, 400), 24));
    EXPECT_TRUE(hasColour(poster, QRect(210, 590, 20, 8), kBandOrange, 40)); // band right of the texts
}

TEST_F(PosterTest, WidePictureShiftsTheBackgroundUp)
{
    QImage picture(800, 400, QImage::Format_RGB32);
    picture.fill(QColor(30, 60, 200));
    const QImage poster = make(input(picture, "wide", repeat("好", 40)), "poster-800x400");
    ASSERT_EQ(poster.size(), QSize(400, 460));
    EXPECT_TRUE(near(poster.pixelColor(200, 100), QColor(30, 60, 200), 24));
    EXPECT_TRUE(hasColour(poster, QRect(6, 210, 4, 10), kBandOrange, 40)); // the badge
    // The same patch as on the square poster, moved by the offset of -200: 590 becomes 390.
    EXPECT_TRUE(hasColour(poster, QRect(210, 390, 20, 8), kBandOrange, 40));
}

TEST_F(PosterTest, RecommendationColoursFullAndPartialLines)
{
    const PosterPainter painter(QStringLiteral("Noto Sans CJK SC"));
    const QImage white(800, 800, QImage::Format_RGB32);
    const struct {
        int length;
        // 30 characters are 13 + 13 + 4, so the third line is partial; 40 overflow the three
        // lines, so the third is full.
        bool partialShown;
    } cases[] = {{30, true}, {40, false}};
    for (const auto& c : cases) {
        PosterInput in;
        in.recommendation = repeat("品", c.length);
        // Painting directly avoids JPEG encoding, which would alter the text colours that are
        // looked for.
        const QImage poster = painter.paint(in, white, QImage());
        saveArtifact(poster, "recommendation-" + std::to_string(c.length));
        for (const int y : {444, 466}) {
            EXPECT_TRUE(hasColour(poster, QRect(10, y, 200, 22), kTeal, 30)) << c.length << " line at " << y;
        }
        // The third line must show exactly one of the two colours, so both presence and absence
        // are checked.
        EXPECT_EQ(hasColour(poster, QRect(10, 488, 200, 22), kTeal, 30), !c.partialShown) << c.length;
        EXPECT_EQ(hasColour(poster, QRect(10, 488, 200, 22), kPartialOrange, 30), c.partialShown) << c.length;
    }
}

TEST_F(PosterTest, UnreadablePictureStillGivesAPosterWithItsQrCode)
{
    PosterInput in = input(gradient(10, 10), "broken", "图片坏了");
    // Replaces the picture with a page of text: the file exists but cannot be decoded, so the
    // square placeholder layout applies and the poster is 400x660.
    ASSERT_TRUE(FileUtil::writeFileAtomic(in.posterImage, "<html>404</html>"));
    const QImage poster = make(in, "poster-unreadable-picture");
    EXPECT_EQ(poster.size(), QSize(400, 660));

    // Now there is no file at all. Only the size is checked here, without the name and QR checks
    // of make().
    in.posterImage = (m_dir.path() / "missing.jpg").string();
    EXPECT_EQ(PictureCodec::decode(FileUtil::readFile(m_tools->makePoster(in)).value_or("")).size(),
              QSize(400, 660));
}

TEST_F(PosterTest, PostersNeverShareAFile)
{
    const PosterInput in = input(gradient(40, 40), "small", "");
    // Two calls in quick succession could arrive at the same 13-digit stamp. The names must differ
    // all the same, and the first file must survive the second call.
    const std::string first = m_tools->makePoster(in);
    const std::string second = m_tools->makePoster(in);
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
}

} // namespace
