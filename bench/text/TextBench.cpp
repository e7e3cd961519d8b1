#include "text/RegexMatcher.h"
#include "text/TextUtil.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>

namespace {

constexpr std::size_t kMegabyte = 1 << 20;
const std::string kPoolUrl = R"(http(s)?://([\w-]+\.)+[\w-]+(/[\w\- ./?%:&=]*)?)";

std::string repeatToMegabyte(const std::string& piece)
{
    std::string out;
    out.reserve(kMegabyte + piece.size());
    while (out.size() < kMegabyte) {
        out += piece;
    }
    return out;
}

// Deal texts as they are pasted from deal sites and groups: Chinese copy, emoji, prices and links.
std::string dealText()
{
    const std::array<std::string, 3> deals = {
        "【今日必抢】加厚珊瑚绒毛毯 🔥 原价59.9元，券后￥19.9元包邮！\r\n"
        "领券：https://uland.taobao.com/coupon/"
        "edetail?e=kQ%2BzG3Ab&activityId=0f1e2d3c4b5a&itemId=612345678901\r\n"
        "下单：https://s.click.taobao.com/t?e=m%3D2%26s%3DabCD12EfGh&pvid=10_1.2.3.4&unid=abc\r\n"
        "复制这条信息￥AbCdEfGh12￥，打开手机淘宝即可查看\r\n\r\n",
        "天猫超市 维达抽纸3层120抽*24包 😀 券后29.9元\r\n"
        "https://detail.tmall.com/item.htm?spm=a220m.1000858.1000725.1.3b2&id=598765432109&skuId=4411 \r\n"
        "短链 https://m.tb.cn/h.fGhJkLm?sm=a1b2c3 推荐理由：囤货必备，家用实惠装。\r\n\r\n",
        "Anker charger 65W GaN, only 99 yuan today, ship with SF express, hurry up!\r\n"
        "http://item.taobao.com/item.htm?id=623456789012&ali_trackid=2:mm_111_222_333:1600000000_1\r\n\r\n",
    };
    return repeatToMegabyte(deals[0] + deals[1] + deals[2]);
}

// An item list answer as the deal sites send it, cut with markers rather than parsed.
std::string listAnswer()
{
    return repeatToMegabyte(
        R"({"item_id":"612345678901","title":" 加厚珊瑚绒毛毯 冬季保暖 ","price":"59.90",)"
        R"("coupon":"40","pic":"https://img.alicdn.com/i1/O1CN01abc.jpg"},)");
}

void poolPatternScan(benchmark::State& state)
{
    const std::string text = dealText();
    RegexMatcher re;
    for (auto _ : state) {
        re.search(kPoolUrl, text);
        benchmark::DoNotOptimize(re.count());
    }
    state.counters["matches"] = re.count();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(poolPatternScan)->Unit(benchmark::kMillisecond);

// As the send engine does it: a new matcher for every deal text.
void poolPatternScanFreshMatcher(benchmark::State& state)
{
    const std::string text = dealText();
    for (auto _ : state) {
        RegexMatcher re;
        re.search(kPoolUrl, text);
        benchmark::DoNotOptimize(re.count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(poolPatternScanFreshMatcher)->Unit(benchmark::kMillisecond);

void allBetweenAnswer(benchmark::State& state)
{
    const std::string answer = listAnswer();
    std::size_t pieces = 0;
    for (auto _ : state) {
        const auto titles = TextUtil::allBetween(answer, R"("title":")", R"(")");
        pieces = titles.size();
        benchmark::DoNotOptimize(titles.data());
    }
    state.counters["pieces"] = static_cast<double>(pieces);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(allBetweenAnswer)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
