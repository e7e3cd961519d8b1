/*
 * Drives conversions with the 转链方式_当前 setting on and checks both ends: the requests the fake
 * gateway received, and the product, message and log lines that came back. The fixture adds the
 * gateway and the setting on top of the shared conversion world, and methods() turns the recorded
 * requests into the call sequence that most conversion checks compare. Because that record grows
 * through a test, it is cleared before each part that counts calls. The last test needs no
 * fixture: it feeds answer texts straight into the refusal classifier.
 */
#include "ConversionWorld.h"

#include "affiliate/TopCurrentApi.h"
#include "compose/ChannelName.h"
#include "text/TextUtil.h"

#include <gmock/gmock.h>

#include <map>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Kind = TopRefusal::Kind;

const std::string kQq(ChannelName::kQq);
constexpr const char* kSession = "fake-session-value";

// Conversions on the methods the live platform accepts, against the fake gateway.
class CurrentConversionTest : public ConversionWorld {
protected:
    void SetUp() override
    {
        // The base set-up goes first, as it starts the fakes and configures the services that are
        // then routed through the gateway. The gateway gets the virtual clock, so its idea of the
        // time agrees with the client's timestamps.
        ConversionWorld::SetUp();
        fakes.routeThroughGateway(world.services, [this] { return world.platform.runtime.time().now(); });
        edit([](Settings& s) {
            // Both flags are written because this goes straight to the settings, with no pair of
            // radio buttons to clear one when the other is set.
            s.单选框_转链方式_文档 = false;
            s.单选框_转链方式_当前 = true;
        });
    }

    // The gateway's calls, by method, in order.
    std::vector<std::string> methods()
    {
        std::vector<std::string> out;
        for (const RecordedRequest& r : fakes.gateway().fake().requests()) {
            out.push_back(r.param("method"));
        }
        return out;
    }
    std::vector<RecordedRequest> calls() { return fakes.gateway().fake().requests(); }
    // Needs at least one logged line, since back() on an empty vector is undefined.
    std::string lastLog() const { return logTexts().back(); }
};

// The signature as the platform documents it, worked out here on its own: every parameter but
// the signature, sorted by name, name and value run together between two copies of the secret.
std::string expectedSign(const RecordedRequest& request)
{
    // The map does the sorting by name. With secret S and parameters b=2 and a=1, the hashed text
    // is "Sa1b2S", and the digest is then put in upper case.
    std::map<std::string, std::string> sorted;
    for (const auto& [name, value] : request.params) {
        if (name != "sign") {
            sorted[name] = value;
        }
    }
    std::string text = ConversionFakes::kAppSecret;
    for (const auto& [name, value] : sorted) {
        text += name + value;
    }
    return TextUtil::toUpperAscii(TextUtil::md5Hex(text + ConversionFakes::kAppSecret));
}

TEST_F(CurrentConversionTest, EachMethodSendsItsParametersSignedAsDocumented)
{
    const TopCurrentApi current(api);
    const PidParts pid{"12", "34", "56"};
    using Params = std::map<std::string, std::string>;
    // Each row holds a call and the parameters particular to it; the ones common to all methods
    // are added in the loop. The two linkConvert rows differ only in the session: an empty one
    // selects kLinkConvert without a site_id, a given one selects kServiceLinkConvert with site_id
    // 34.
    const struct {
        std::string_view method;
        std::function<std::string()> run;
        Params own; // the method's own parameters
        bool withSession;
    } cases[] = {
        {TopCurrentApi::kItemInfo, [&] { return current.itemInfo("x1Ab-9,520000000001"); },
         Params{{"item_id", "x1Ab-9,520000000001"}}, false},
        {TopCurrentApi::kLinkConvert, [&] { return current.linkConvert("x1Ab-9", pid, ""); },
         Params{{"adzone_id", "56"}, {"item_dto", R"([{"item_id":"x1Ab-9"}])"}}, false},
        {TopCurrentApi::kServiceLinkConvert, [&] { return current.linkConvert("x1Ab-9", pid, kSession); },
         Params{{"adzone_id", "56"}, {"site_id", "34"}, {"item_dto", R"([{"item_id":"x1Ab-9"}])"}}, true},
        {TopCurrentApi::kIdTransform, [&] { return current.transformIds("520000000001"); },
         Params{{"item_ids", "520000000001"}}, false},
        {TopCurrentApi::kOrderDetails,
         [&] {
             // The times, the page 2 and the position p1 come from this argument; query_type,
             // page_size, order_scene and jump_type are not passed in, so the row pins the values
             // the method supplies itself.
             return current.orderDetails({"2018-07-30 00:00:00", "2018-07-30 03:00:00", 2, "p1"}, kSession);
         },
         Params{{"query_type", "1"},
                {"start_time", "2018-07-30 00:00:00"},
                {"end_time", "2018-07-30 03:00:00"},
                {"page_no", "2"},
                {"page_size", "100"},
                {"order_scene", "1"},
                {"position_index", "p1"},
                {"jump_type", "1"}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method));
        // Leaves only this row's request in the record, which the count of one and calls().front()
        // below depend on.
        fakes.gateway().fake().clearRequests();
        const std::string answer = c.run();
        EXPECT_THAT(answer, Not(HasSubstr("Invalid signature")));
        // Fatal, because front() on an empty list is undefined.
        ASSERT_EQ(calls().size(), 1u);
        const RecordedRequest request = calls().front();
        EXPECT_EQ(request.method, "POST");
        Params expected = c.own;
        expected["method"] = std::string(c.method);
        expected["app_key"] = ConversionFakes::kAppKey;
        expected["format"] = "json";
        expected["sign_method"] = "md5";
        expected["v"] = "2.0";
        // Time is virtual and does not run on by itself, so reading it after the call still gives
        // the second the request was stamped with.
        expected["timestamp"] = TopApiClient::timestamp(world.platform.runtime.time().now());
        if (c.withSession) {
            expected["session"] = kSession;
        }
        // Worked out from the parameters as received. The comparison of the whole maps then pins
        // those parameters too, so a missing, changed or additional one fails even if it was
        // signed consistently.
        expected["sign"] = expectedSign(request);
        EXPECT_EQ(Params(request.params.begin(), request.params.end()), expected);
    }
}

TEST_F(CurrentConversionTest, AConversionIsOneRequestThatBringsCouponShortLinkAndToken)
{
    ProductInfo product;
    const std::string message = convert(couponItem().id, kActivity, kQq, product);
    ASSERT_NE(message, "");
    // The item's details, then its link: no high-commission, short-link or token call, no relay.
    EXPECT_THAT(methods(), ElementsAre(TopCurrentApi::kItemInfo, TopCurrentApi::kServiceLinkConvert));
    // This is the server that records short-link requests in the base fixture, so a count of zero
    // shows that the short link came with the conversion's own answer.
    EXPECT_EQ(fakes.server().requests().size(), 0u);
    // The "56" is the last number of kPidText, so the expected link also proves that the position
    // reached the gateway.
    const std::string couponLong = FakeTopAnswers::couponLongUrl(couponItem(), "56");
    EXPECT_EQ(product.affiliateLink, couponLong);
    EXPECT_EQ(product.promotionLink, FakeTopAnswers::shortUrlFor(couponLong));
    EXPECT_EQ(product.taobaoToken, FakeTopAnswers::tokenFor(couponLong));
    // The item's coupon text is 满19元减10元, and the amount is kept as the bare number 10, without
    // decimals.
    EXPECT_EQ(product.couponAmount, "10");
    EXPECT_EQ(product.priceAfterCoupon, "9.9");
    EXPECT_EQ(product.commissionRate, "30.50");
    EXPECT_EQ(product.title, "加厚保温杯 大容量");
    EXPECT_EQ(product.originalPrice, "59.00");
    EXPECT_EQ(product.salesVolume, "1234");
    EXPECT_EQ(product.shopKind, "天猫");
    EXPECT_THAT(message, HasSubstr("领券下单：" + product.promotionLink));
    EXPECT_EQ(lastLog(), "QQ群—商品ID：520000000001，推广链接转换完成，佣金比例：30.50 优惠券价格：10");

    // Without a session the application's own positions convert it; without a coupon the plain
    // link comes, and the alliance is not asked for an auction code.
    fakes.gateway().fake().clearRequests();
    ProductInfo plain;
    // The last argument replaces the default session with an empty one, which is what moves the
    // call from kServiceLinkConvert to kLinkConvert.
    ASSERT_NE(convert(plainItem().id, "", kQq, plain, ""), "");
    EXPECT_THAT(methods(), ElementsAre(TopCurrentApi::kItemInfo, TopCurrentApi::kLinkConvert));
    EXPECT_EQ(plain.affiliateLink, FakeTopAnswers::cpsLongUrl(plainItem(), "56"));
    EXPECT_EQ(plain.taobaoToken, FakeTopAnswers::tokenFor(plain.affiliateLink));
    EXPECT_EQ(plain.couponAmount, "0");
    EXPECT_EQ(fakes.allianceCount(ConversionFakes::kAuctionCodePath), 0u);
}

TEST_F(CurrentConversionTest, AnOldNumericIdIsRefusedThenTransformedToItsNewId)
{
    // The item is added again under its usual id, now with a new id beside it, which makes the
    // gateway treat the numeric id as an old one.
    FakeItem item = couponItem();
    item.newId = "Aq3x9-ZK2pd5BvAw7";
    fakes.addProduct(item);
    ProductInfo product;
    ASSERT_NE(convert(item.id, "", kQq, product), "");
    // Four steps: the details are refused for the numeric id, the id is transformed, the details
    // are asked again, and the link is made. Hence calls()[2] and calls()[3] below are the two
    // requests that must carry the new id.
    EXPECT_THAT(methods(), ElementsAre(TopCurrentApi::kItemInfo, TopCurrentApi::kIdTransform,
                                       TopCurrentApi::kItemInfo, TopCurrentApi::kServiceLinkConvert));
    EXPECT_EQ(calls()[2].param("item_id"), item.newId);
    EXPECT_EQ(calls()[3].param("item_dto"), R"([{"item_id":"Aq3x9-ZK2pd5BvAw7"}])");
    EXPECT_EQ(product.affiliateLink, FakeTopAnswers::couponLongUrl(item, "56"));
    EXPECT_TRUE(logged("商品ID：520000000001 是升级前的旧商品ID，已换成新商品ID：Aq3x9-ZK2pd5BvAw7"));

    // The details are kept with the id they were found under: the next conversion of the item,
    // by this converter or a new one, asks with the new id at once.
    fakes.gateway().fake().clearRequests();
    // The deal text still holds the numeric id, so a single link request means that neither the
    // details nor the transformation was asked for again.
    ASSERT_NE(convert(item.id, "", kQq, product), "");
    EXPECT_THAT(methods(), ElementsAre(TopCurrentApi::kServiceLinkConvert));
    // A second converter on the same world has none of the first one's members, so its single
    // request shows that the details are kept outside the converter object.
    AffiliateConverter another{{world.services, world.paths, world.settings, api, world.session(), composer,
                                world.log, *waiter, world.platform.runtime.random()}};
    fakes.gateway().fake().clearRequests();
    ConversionRequest request;
    // The templates and the activity are left unset here; the check needs only a message that is
    // not empty and the list of calls.
    request.dealText = dealText(item.id);
    request.itemId = item.id;
    request.pidText = kPidText;
    request.session = kSession;
    request.channel = kQq;
    ASSERT_NE(another.convert(request, product), "");
    EXPECT_THAT(methods(), ElementsAre(TopCurrentApi::kServiceLinkConvert));
}

TEST_F(CurrentConversionTest, EachRefusalSaysInPlainWordsWhatToDo)
{
    FakeItem old = plainItem();
    old.id = "520000000009";
    old.newId = "Zz9-new";
    fakes.addProduct(old);
    FakeTopGateway& gateway = fakes.gateway();
    const std::string convertMethod(TopCurrentApi::kServiceLinkConvert);
    // A row arranges one refusal, converts, and names the exact last log line. The words begin
    // with the method that was refused, so the position row, which has no session, says 万能转链
    // without 服务商授权.
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::string itemId;
        std::string session;
        std::string words;
    } cases[] = {
        {"method", [&] { gateway.setMethodAllowed(convertMethod, false); }, couponItem().id, kSession,
         "万能转链（服务商授权）被开放平台拒绝：应用没有这个接口的权限，请到淘宝开放平台为应用申请该接口的权"
         "限包，"
         "或在【联盟】页改用文档接口转链！"},
        {"scene", [&] { gateway.setRefusal(convertMethod, FakeRefusal::ScenePermission); }, couponItem().id,
         kSession,
         "万能转链（服务商授权）被开放平台拒绝：应用没有这个场景的权限，请向淘宝联盟申请场景权限，"
         "或在【联盟】页改用文档接口转链！"},
        {"position", [&] { gateway.setAdzones({"999"}); }, couponItem().id, "",
         "万能转链被开放平台拒绝：推广位不属于授权的联盟账号或推广位PID设置错误，请检查推广位PID！"},
        {"rate", [&] { gateway.setRefusal(convertMethod, FakeRefusal::RateLimited); }, couponItem().id,
         kSession,
         "万能转链（服务商授权）被开放平台拒绝：调用太频繁，已被限流，请稍后再试，或加大发送之间的等待时间"
         "！"},
        {"old id", [&] { gateway.setMethodAllowed(std::string(TopCurrentApi::kIdTransform), false); }, old.id,
         kSession,
         "商品详情（升级版）被开放平台拒绝：这是升级前的旧商品ID，且没能换成新商品ID，请改发带有新商品链接的"
         "文案！"},
        {"session", [] {}, couponItem().id, "expired-session",
         "万能转链（服务商授权）被开放平台拒绝：授权已过期或无效，请在【联盟】页点击【授权登录】重新授权！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        ProductInfo product;
        // A refused conversion returns an empty message and leaves product.message empty as well,
        // so nothing half-made can be sent on. These checks are not fatal, so the resets below
        // still run after a failed row.
        EXPECT_EQ(convert(c.itemId, "", kQq, product, c.session), "");
        EXPECT_EQ(lastLog(), c.words);
        EXPECT_EQ(product.message, "");
        // Undoes whatever the row arranged, since the gateway is shared by the rows and a refusal
        // left behind would decide the next one. The empty adzone list lifts the position row's
        // limit to 999.
        gateway.setMethodAllowed(convertMethod, true);
        gateway.setMethodAllowed(std::string(TopCurrentApi::kIdTransform), true);
        gateway.clearRefusals();
        gateway.setAdzones({});
    }
    // The transformation's own refusal was told before the old id's.
    EXPECT_TRUE(logged("旧商品ID转换被开放平台拒绝：应用没有这个接口的权限"));
}

TEST_F(CurrentConversionTest, AuthorisingTellsWhichMethodsTheApplicationMayCall)
{
    // One method is refused and the rest stay allowed, so that both kinds of report line appear in
    // a single authorisation.
    fakes.gateway().setMethodAllowed(std::string(TopCurrentApi::kOrderDetails), false);
    api.authorize();
    EXPECT_TRUE(logged("接口权限检测：商品详情（升级版）：可以调用"));
    EXPECT_TRUE(logged("接口权限检测：万能转链：可以调用"));
    EXPECT_TRUE(logged("接口权限检测：万能转链（服务商授权）：可以调用"));
    EXPECT_TRUE(logged("接口权限检测：旧商品ID转换：可以调用"));
    EXPECT_TRUE(logged("接口权限检测：订单明细被开放平台拒绝：应用没有这个接口的权限"));

    // Documented methods chosen: no probe.
    edit([](Settings& s) {
        // Both flags are turned round, for the same reason as in SetUp.
        s.单选框_转链方式_文档 = true;
        s.单选框_转链方式_当前 = false;
    });
    fakes.gateway().fake().clearRequests();
    api.authorize();
    // Counts the calls of the second authorisation only, as the record was cleared just before it.
    EXPECT_EQ(calls().size(), 0u);
}

TEST(TopRefusalTest, ErrorAnswersAreToldApartByWhatTheUserCanDo)
{
    // The top-level code alone does not settle the kind: two rows share code 15, yet the one about
    // call frequency is RateLimited and the one about a missing item is Other. In the other
    // direction, a missing session (code 26) counts as SessionExpired, since both are cured by
    // authorising again. An empty answer is NoAnswer, while text that is not JSON is Other.
    const struct {
        std::string answer;
        Kind kind;
    } cases[] = {
        {"", Kind::NoAnswer},
        {"<html>502</html>", Kind::Other},
        {R"({"tbk_item_info_upgrade_get_response":{"results":{}}})", Kind::None},
        {FakeTopAnswers::refusalJson(FakeRefusal::MethodPermission), Kind::MethodPermission},
        {FakeTopAnswers::refusalJson(FakeRefusal::ScenePermission), Kind::ScenePermission},
        {FakeTopAnswers::refusalJson(FakeRefusal::PositionPermission), Kind::PositionPermission},
        {FakeTopAnswers::refusalJson(FakeRefusal::RateLimited), Kind::RateLimited},
        {FakeTopAnswers::refusalJson(FakeRefusal::OldItemId), Kind::OldItemId},
        {FakeTopAnswers::refusalJson(FakeRefusal::SessionExpired), Kind::SessionExpired},
        {FakeTopAnswers::errorJson(26, "Missing session"), Kind::SessionExpired},
        {FakeTopAnswers::errorJson(15, "Remote service error", "50002", "调用频率高，请稍后再试"),
         Kind::RateLimited},
        {FakeTopAnswers::errorJson(15, "Remote service error", "isv.item-not-exist", "商品不存在"),
         Kind::Other},
    };
    for (const auto& c : cases) {
        // The answer is printed on failure because the rows have no names to tell them apart.
        EXPECT_EQ(TopCurrentApi::refusal(c.answer).kind, c.kind) << c.answer;
    }
    // For the kind Other there is no advice to give, so the words pass on the platform's own
    // message and sub-message, joined by a colon after the method's name.
    EXPECT_EQ(TopCurrentApi::plainWords(TopCurrentApi::refusal(FakeTopAnswers::errorJson(
                                            15, "Remote service error", "isv.item-not-exist", "商品不存在")),
                                        TopCurrentApi::kItemInfo),
              "商品详情（升级版）被开放平台拒绝：Remote service error：商品不存在");
}

} // namespace
