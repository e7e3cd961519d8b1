#pragma once

#include "affiliate/ActivityPromotion.h"
#include "affiliate/AffiliateConverter.h"
#include "affiliate/AffiliateWorld.h"
#include "affiliate/LinkResolver.h"
#include "affiliate/PoolEntryPreparer.h"
#include "affiliate/TopApiClient.h"
#include "compose/MessageComposer.h"
#include "compose/PictureService.h"
#include "fakes/ConversionFakes.h"
#include "pool/SendPool.h"
#include "pool/SendPoolRows.h"
#include "settings/FileUtil.h"

#include <gtest/gtest.h>

#include <charconv>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Pictures are the bytes "PIC <width>x<height>"; anything else is not a picture.
class FakePictures : public PictureService {
public:
    explicit FakePictures(std::filesystem::path imagesDir) : m_dir(std::move(imagesDir)) {}

    static std::string picture(int width, int height)
    {
        return "PIC " + std::to_string(width) + "x" + std::to_string(height);
    }

    std::string fetch(const std::string& url) override
    {
        // The address is recorded before the lookup, so a URL missing from web still shows in
        // fetched although its answer is empty.
        fetched.push_back(url);
        const auto it = web.find(url);
        return it == web.end() ? std::string() : it->second;
    }
    std::string type(std::string_view bytes) const override { return bytes.starts_with("PIC ") ? "jpg" : ""; }
    Size size(std::string_view bytes) const override
    {
        Size s;
        // For "PIC 400x660" the x is at index 7: characters 4 to 6 give the width 400, and those
        // from 8 on give the height 660. If a part has no digits, from_chars leaves that field as
        // Size initialised it.
        const std::size_t x = bytes.find('x');
        if (!bytes.starts_with("PIC ") || x == std::string_view::npos) {
            return s; // as a decoder that cannot read the bytes
        }
        std::from_chars(bytes.data() + 4, bytes.data() + x, s.width);
        std::from_chars(bytes.data() + x + 1, bytes.data() + bytes.size(), s.height);
        return s;
    }
    std::string makePoster(const ProductInfo& product) override
    {
        // Recorded before the path is built, so the numbering starts at 1: the first poster is
        // 主图_1.jpg. Its content is "PIC 400x660", which type() and size() above can read back.
        posters.push_back(product);
        const auto path = m_dir / ("主图_" + std::to_string(posters.size()) + ".jpg");
        FileUtil::writeFileAtomic(path, picture(400, 660));
        return path.string();
    }

    std::map<std::string, std::string> web; // url → bytes
    std::vector<std::string> fetched;
    std::vector<ProductInfo> posters;

private:
    std::filesystem::path m_dir;
};

// Hands a run the one fake above, as the engine's preparer asks for a service per run.
class BorrowedPictures : public PictureService {
public:
    explicit BorrowedPictures(PictureService& pictures) : m_pictures(pictures) {}
    static PictureServiceMaker of(PictureService& pictures)
    {
        // The maker captures the fake by reference, so the fake must outlive the maker and the
        // services it makes. Each call returns a new forwarding object, yet fetched and posters go
        // on growing in the one fake, where a test can read them after the run's own service is
        // gone.
        return [&pictures](Waiter&) { return std::make_unique<BorrowedPictures>(pictures); };
    }

    std::string fetch(const std::string& url) override { return m_pictures.fetch(url); }
    std::string type(std::string_view bytes) const override { return m_pictures.type(bytes); }
    Size size(std::string_view bytes) const override { return m_pictures.size(bytes); }
    std::string makePoster(const ProductInfo& product) override { return m_pictures.makePoster(product); }

private:
    PictureService& m_pictures;
};

// A product the fakes know, with a coupon in its high-commission answer.
inline FakeItem couponItem()
{
    // Fields not set here keep FakeItem's own defaults, and tests compare against those too, such
    // as the title and the original price.
    FakeItem item;
    item.id = "520000000001";
    item.couponInfo = "满19元减10元";
    return item;
}

// A product without a coupon: its link comes from the alliance's auction-code lookup.
inline FakeItem plainItem()
{
    FakeItem item;
    item.id = "520000000002";
    item.title = "无券商品 棉麻抱枕";
    item.tmall = false;
    // Empties the coupon text explicitly, which is what sets this product apart from couponItem().
    item.couponInfo = "";
    item.finalPrice = "35.00";
    return item;
}

inline constexpr const char* kActivity = "act0001";
inline constexpr const char* kAuctionToken = "￥AUC123￥";
inline constexpr const char* kAuctionLink = "https://s.click.taobao.com/auction2";
// The numbers in brackets are split into parts 12, 34 and 56; the tests expect 56 as the adzone_id
// of a link request and 34 as its site_id.
inline constexpr const char* kPidText = "QQ群推广(mm_12_34_56)";

// A deal text naming item (and, when activity is not empty, its coupon).
inline std::string dealText(const std::string& itemId, const std::string& activity = {})
{
    // With "act0001" the text gets a 领券 line ending in activityId=act0001 ahead of the order link;
    // with an empty activity that line is left out and only the order link carries an id.
    std::string text = "加厚保温杯 大容量\r\n保温12小时，办公室必备\r\n";
    if (!activity.empty()) {
        text += "领券：https://taoquan.taobao.com/coupon/unify_apply.htm?sellerId=1&activityId=" + activity +
                "\r\n";
    }
    return text + "下单：https://detail.tmall.com/item.htm?id=" + itemId + "\r\n";
}

// The program around a conversion: the simulated platform, a temporary program folder, the
// alliance logged in, the open-platform client on the relay fakes, and a send pool. Build it
// on the test's thread (the UI thread); waits run on virtual time.
class ConversionWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here leaves SetUp at once, and the test body is then not run against
        // fakes that never started.
        ASSERT_TRUE(fakes.start());
        fakes.configure(world.services);
        fakes.addProduct(couponItem());
        fakes.addProduct(plainItem());
        // Only couponItem() gets a coupon under kActivity, and only plainItem() gets an auction
        // code, so the two items lead a conversion down different routes.
        fakes.setCoupon(couponItem().id, kActivity, "10.00", true);
        fakes.setAuctionCode(plainItem().id, kAuctionToken, kAuctionLink);
        world.session().onLoginResult(fakes.alliance().loginPayload());
        edit([](Settings& s) {
            s.编辑框_ccess_token = "fake-session-value";
            s.组合框_pidQQ群 = kPidText;
            s.组合框_pid微信群 = "微信群推广(mm_12_34_78)";
        });
        // Must stay last: it drops waits recorded during the set-up, so that waits() counts only
        // what the test itself caused.
        world.platform.runtime.time().clearWaits();
    }

    void edit(const std::function<void(Settings&)>& change) { world.settings.update(change); }
    std::vector<std::string> logTexts() const { return world.logTexts(); }
    bool logged(std::string_view text) const
    {
        // Looks for the text as a part of any line, whatever its position. A line logged earlier
        // in the same test also matches, so this cannot prove order.
        for (const std::string& line : logTexts()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // The virtual waits so far, in ms.
    std::vector<std::int64_t> waits()
    {
        std::vector<std::int64_t> out;
        for (const SimWait& w : world.platform.runtime.time().waits()) {
            out.push_back(w.ms);
        }
        return out;
    }
    // The long URLs the short-link services were asked to shorten, in order.
    std::vector<std::string> shortened()
    {
        std::vector<std::string> out;
        for (const RecordedRequest& r : fakes.server().requests()) {
            // The server records other requests as well, so they are filtered by the end of the
            // path before the long URL is read.
            if (r.path.ends_with(ConversionFakes::kSinaPath)) {
                out.push_back(r.param("url_long"));
            }
        }
        return out;
    }
    std::string convert(const std::string& itemId, const std::string& activity, const std::string& channel,
                        ProductInfo& product, const std::string& session = "fake-session-value")
    {
        // The deal text and the separate id fields are made from the same arguments, so they
        // cannot disagree. The product is the caller's and is filled by the converter; the
        // returned message is empty when the conversion is refused.
        ConversionRequest request;
        request.dealText = dealText(itemId, activity);
        request.itemId = itemId;
        request.activityId = activity;
        request.pidText = kPidText;
        request.session = session;
        request.plainTemplate = "#宝贝标题#\r\n抢：#下单连接#\r\n#淘口令#";
        request.couponTemplate =
            "#宝贝标题#\r\n券#优惠券价格#元，券后#券后价格#\r\n领：#下单连接#\r\n#淘口令#";
        request.channel = channel;
        // Read from the fixture's member at the time of the call, so a test that wants the other
        // value sets customText first.
        request.customText = customText;
        return converter.convert(request, product);
    }

    // The order of these members matters: C++ initialises them as declared, and the later ones
    // take the earlier ones in their initialisers. Moving world, waiter or api below their users
    // would hand over objects not yet constructed. Destruction runs in reverse, so the users go
    // first.
    AffiliateWorld world;
    ConversionFakes fakes;
    std::unique_ptr<Waiter> waiter = world.platform.runtime.createWaiter();
    TopApiClient api{world.services,  world.platform.runtime.clock(), world.settings,
                     world.session(), world.platform.dialog,          world.log};
    MessageComposer composer{world.platform.clipboard, world.platform.runtime.clock(),
                             world.platform.runtime.random()};
    AffiliateConverter converter{{world.services, world.paths, world.settings, api, world.session(), composer,
                                  world.log, *waiter, world.platform.runtime.random()}};
    bool customText = false;

    // The send pool and what preparing its entries needs.
    StatusLine statusLine;
    CoordinationFlags flags;
    // Declared ahead of poolFile, which is given this mutex in its constructor.
    std::mutex poolFileMutex;
    PoolFile poolFile{world.paths.pool(), poolFileMutex};
    PoolMemory memory{world.paths.cacheMemory()};
    SendPool pool{
        {poolFile, memory, world.log, statusLine, world.platform.dialog, flags, world.paths.cache()}};
    SendPoolRows rows{pool};
    LinkResolver links{world.services, world.paths, world.log, *waiter};
    // The preparer below gets this fake directly, so a test can fill web beforehand and inspect
    // fetched and posters afterwards.
    FakePictures pictures{world.paths.cacheImages()};
    ActivityPromotion promotion{world.paths.config()};
    PoolEntryPreparer preparer{{world.services, world.paths, world.settings, rows, links, converter, pictures,
                                promotion, world.log, *waiter, world.platform.runtime.random()}};
};
