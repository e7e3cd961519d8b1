/*
 * Checks how pictures are recognised, converted and measured, using small inputs built in memory.
 * Common formats are encoded by Qt from a gradient, while rarer ones consist of a few leading
 * bytes. Converted pictures are recognised, measured and decoded again, so each step is checked
 * through the others.
 */
#include "ImagesTestSupport.h"
#include "compose/images/ImageTools.h"
#include "settings/FileUtil.h"

#include <gtest/gtest.h>

#include <string>

using namespace images_test;
using namespace std::string_literals;

namespace {

std::string bytesOf(std::initializer_list<unsigned char> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TEST(PictureType, SignatureTableInOrder)
{
    // The s suffix on literals keeps their embedded zero bytes. Unknown content is reported as the
    // prefix plus its first ten bytes in hex, so "hello, world" shows only "hello, wor"; empty
    // input gives the prefix alone.
    const struct {
        std::string bytes;
        std::string type;
    } cases[] = {
        {toBytes(gradient(4, 4), "PNG"), "png"},
        {toBytes(gradient(4, 4), "JPG"), "jpg"},
        {toBytes(gradient(4, 4), "BMP"), "bmp"},
        {"GIF87a\x01\x00\x01\x00", "gif"},
        {"GIF89a\x01\x00\x01\x00", "gif"},
        {"II*\0\x08\0\0\0"s, "tiff"},
        {bytesOf({0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00}), "tga"},
        // A cursor starts like a TGA up to its fifth byte; the TGA prefix must not take it.
        {bytesOf({0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x20, 0x20}), "cur"},
        {bytesOf({0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x20, 0x20}), "ico"},
        {"RIFF\x10\0\0\0ACON"s, "ani"},
        {"FORM\0\0\0\0"s, "iff"},
        {"\x0A\x05\x01\x08"s, "pcx"},
        {"hello, world\n", std::string(PictureCodec::kUnknownType) + "68656C6C6F2C20776F72"},
        {"", std::string(PictureCodec::kUnknownType)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImageTools::pictureType(c.bytes), c.type) << c.type;
    }
}

TEST(Convert, EveryFormatReadsBack)
{
    // The sides differ, so swapped dimensions would show. A row of 37 pixels at 24 bits takes 111
    // bytes, not a multiple of four, so wrong row padding would show too.
    const QImage source = gradient(37, 23);
    const std::string png = toBytes(source, "PNG");
    const struct {
        int format;
        std::string type;
        // Largest difference allowed per colour channel. Zero demands exact pixels; JPEG
        // compression and the GIF palette need room.
        int tolerance;
    } cases[] = {{1, "bmp", 0}, {2, "jpg", 40}, {3, "gif", 24}, {4, "tiff", 0}, {5, "png", 0}};
    TempDir dir;
    for (const auto& c : cases) {
        const auto out = dir.path() / ("out." + c.type);
        const std::optional<std::string> bytes = ImageTools::convert(png, c.format, out);
        ASSERT_TRUE(bytes) << c.type;
        EXPECT_EQ(ImageTools::pictureType(*bytes), c.type);
        EXPECT_EQ(FileUtil::readFile(out), bytes) << c.type;
        EXPECT_EQ(ImageTools::pictureWidth(*bytes), 37) << c.type;
        EXPECT_EQ(ImageTools::pictureHeight(*bytes), 23) << c.type;
        const QImage back = PictureCodec::decode(*bytes);
        // First corner, middle and opposite corner, so a flipped or shifted picture is noticed.
        for (const QPoint p : {QPoint(0, 0), QPoint(18, 11), QPoint(36, 22)}) {
            EXPECT_TRUE(near(back.pixelColor(p), source.pixelColor(p), c.tolerance))
                << c.type << " at " << p.x() << "," << p.y();
        }
    }
}

TEST(Convert, FailsOnWhatItCannotRead)
{
    const std::string png = toBytes(gradient(8, 8), "PNG");
    // The BMP signature alone is not enough: there is no picture data behind it.
    EXPECT_FALSE(ImageTools::convert("BM", 5));
    EXPECT_FALSE(ImageTools::convert("not a picture at all", 2));
    // Valid format numbers run from 1 to 5; these two lie just outside.
    EXPECT_FALSE(ImageTools::convert(png, 0));
    EXPECT_FALSE(ImageTools::convert(png, 6));
    EXPECT_EQ(ImageTools::pictureWidth("not a picture at all"), 0);
    EXPECT_EQ(ImageTools::pictureHeight(""), 0);
    // A folder in the way of the output file.
    TempDir dir;
    EXPECT_FALSE(ImageTools::convert(png, 5, dir.path()));
}

TEST(Convert, TransparencyBecomesWhiteWhereTheFormatHasNone)
{
    QImage clear(6, 6, QImage::Format_ARGB32);
    // Qt::transparent is black with zero alpha, so merely dropping the alpha would give black and
    // fail below.
    clear.fill(Qt::transparent);
    const std::string png = toBytes(clear, "PNG");
    for (const int format : {1, 2, 3}) {
        const QImage back = PictureCodec::decode(ImageTools::convert(png, format).value_or(""));
        EXPECT_TRUE(near(back.pixelColor(3, 3), Qt::white, 4)) << format;
    }
}

TEST(PictureSize, BmpHeaderIsReadDirectly)
{
    // A top-down BMP stores its height negated; only the header is needed.
    std::string header(54, '\0');
    header[0] = 'B';
    header[1] = 'M';
    // Writes v as four bytes, lowest first. Going through unsigned makes the shifts well defined
    // for negative values: -480 is 0xFFFFFE20 and is stored as 20 FE FF FF.
    const auto put = [&](std::size_t at, std::int32_t v) {
        for (int i = 0; i < 4; ++i) {
            header[at + i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
        }
    };
    // In a BMP header the width is at byte 18 and the height at byte 22.
    put(18, 640);
    put(22, -480);
    EXPECT_EQ(ImageTools::pictureWidth(header), 640);
    EXPECT_EQ(ImageTools::pictureHeight(header), 480);
    // The data ends before the size fields, so the result must be 0 and not a read past the end.
    EXPECT_EQ(ImageTools::pictureWidth("BM"), 0);
}

} // namespace
