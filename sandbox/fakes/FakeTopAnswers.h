#pragma once

#include <string>
#include <string_view>

// A product the open-platform fakes know.
struct FakeItem {
    std::string id = "520000000001";
    std::string title = "测试商品 加厚保温杯";
    std::string picture = "https://img.alicdn.com/bao/uploaded/i1/test.jpg";
    std::string reservePrice = "59.00";
    std::string finalPrice = "19.90";
    bool tmall = true;
    std::string volume = "1234";
    std::string couponInfo = "满19元减10元";
    std::string commissionRate = "30.50";
};

// The open-platform answers as the gateway and the relay give them: JSON with escaped slashes,
// or XML, each with the method's member names.
namespace FakeTopAnswers {

std::string itemInfoJson(const FakeItem& item);
std::string privilegeJson(const FakeItem& item, std::string_view adzoneId);
std::string spreadJson(std::string_view shortUrl);
std::string spreadXml(std::string_view shortUrl);
std::string tpwdJson(std::string_view model);
std::string tpwdXml(std::string_view model);
std::string errorJson(int code, std::string_view msg, std::string_view subCode = {},
                      std::string_view subMsg = {});
std::string errorXml(int code, std::string_view msg, std::string_view subCode = {},
                     std::string_view subMsg = {});

// The short link and token the fakes make for a URL: stable, so tests can expect them.
std::string shortUrlFor(std::string_view longUrl);
std::string tokenFor(std::string_view url);
// "\/" for every "/", as JSON encoders on the open platform write URLs.
std::string escapeSlashes(std::string_view text);

} // namespace FakeTopAnswers
