#include "affiliate/LinkResolver.h"

#include <gtest/gtest.h>

namespace {

using Keys = LinkResolver::IdKeys;

TEST(LinkResolver, ItemIdFromItemUrl)
{
    const struct {
        const char* url;
        std::size_t minDigits;
        Keys keys;
        const char* id;
    } cases[] = {
        // The listed keys go first, so the last "id=" left is the item's own.
        {"https://item.taobao.com/item.htm?spm=a1z10.1&id=123456789012&pvid=abc-9", 10, Keys::Scan,
         "123456789012"},
        {"https://detail.tmall.com/item.htm?id=543210987654&skuId=3456789012345", 10, Keys::Scan,
         "543210987654"},
        {"https://a.m.taobao.com/i.htm?id=556677889900&ttid=700145@taobao&shareid=123", 10, Keys::Scan,
         "556677889900"},
        {"https://item.taobao.com/item.htm?id=556677889900&tbkShareId=1234567890", 10, Keys::Scan,
         "556677889900"},
        // The pool's shorter list keeps ttid, so its digits count there.
        {"https://item.taobao.com/item.htm?id=556677889900&ttid=1234567890", 9, Keys::Pool, "1234567890"},
        {"https://item.taobao.com/item.htm?id=556677889900&ttid=1234567890", 9, Keys::Scan, "556677889900"},
        // Fewer digits than asked for.
        {"https://item.taobao.com/item.htm?id=123456789", 10, Keys::Scan, ""},
        {"https://item.taobao.com/item.htm?id=123456789", 9, Keys::Pool, "123456789"},
        // Only the first 13 characters after "id=" count, so glued parameters add no digits.
        {"https://item.taobao.com/item.htm?id=5566778899001122&x=1", 10, Keys::Scan, "5566778899001"},
        {"https://item.taobao.com/item.htm?id=12345678901&a=99", 10, Keys::Scan, "12345678901"},
        {"https://item.taobao.com/item.htm?id=1234567&a=999", 10, Keys::Scan, "1234567999"},
        {"https://item.taobao.com/item.htm?id=1234567&ab=999", 10, Keys::Scan, ""},
        // Characters, not bytes: the Chinese character is one of the 13.
        {"id=12345中67890123456", 9, Keys::Pool, "123456789012"},
        // Upgraded ids are taken whole, old numeric ones as before.
        {"https://uland.taobao.com/item/edetail?id=Aq3x9-ZK2pd5BvAw7&spm=1", 10, Keys::Scan,
         "Aq3x9-ZK2pd5BvAw7"},
        {"https://item.taobao.com/item.htm?id=y387e49cRt262Ozub0TvtA-dAeOMBinqPdm6Wxu0", 9, Keys::Pool,
         "y387e49cRt262Ozub0TvtA-dAeOMBinqPdm6Wxu0"},
        {"https://item.taobao.com/item.htm?id=ab12&x=1", 10, Keys::Scan, ""},
        {"https://item.taobao.com/item.htm?id=abcdefghijkl", 10, Keys::Scan, ""},
        // No "id=" at all, or only inside removed keys.
        {"https://s.click.taobao.com/t?e=m%3D2", 9, Keys::Pool, ""},
        {"https://item.taobao.com/item.htm?pid=mm_1_2_3&skuId=1234567890123", 9, Keys::Pool, ""},
        {"", 0, Keys::Scan, ""},
        // The pool applies the rule to a whole deal text.
        {"好物推荐\r\n券后 9.9 元\r\nhttps://item.taobao.com/item.htm?id=601234567890\r\n抢购", 9, Keys::Pool,
         "601234567890"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LinkResolver::itemIdFromItemUrl(c.url, c.minDigits, c.keys), c.id) << c.url;
    }
}

} // namespace
