#include "fakes/FakeDealService.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>
#include <sstream>

namespace {

constexpr const char* kJson = "application/json;charset=utf-8";

std::optional<double> number(const std::string& text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// A value as the service writes it: "/" escaped, and the two characters its format cannot carry
// inside a value replaced by their full-width forms.
std::string escaped(const std::string& value)
{
    std::string out;
    for (const char c : value) {
        if (c == '/') {
            out += "\\/";
        } else if (c == '"') {
            out += "＂";
        } else if (c == '}') {
            out += "｝";
        } else {
            out += c;
        }
    }
    return out;
}

std::string record(const FakeDeal& d, std::size_t pid)
{
    const std::pair<const char*, const std::string*> fields[] = {
        {"shangpinyuanID", &d.itemId},  {"zhubiaoti", &d.title},       {"tupiandizhi", &d.picture},
        {"zaishoujia", &d.onSale},      {"zhehoujia", &d.afterCoupon}, {"quanjia", &d.couponValue},
        {"quanlianjie", &d.couponLink}, {"tuiguangwenan", &d.copy},    {"leixing", &d.kind},
    };
    std::string out = std::string("{\"pid\": \"") + std::to_string(pid) + "\"";
    for (const auto& [key, value] : fields) {
        out += ", \"";
        out += key;
        out += "\": \"" + escaped(*value) + "\"";
    }
    return out + "}";
}

std::set<int> categories(const std::string& text)
{
    std::set<int> codes;
    std::stringstream in(text);
    for (std::string code; std::getline(in, code, ',');) {
        codes.insert(std::atoi(code.c_str()));
    }
    return codes;
}

} // namespace

FakeDealService::FakeDealService()
{
    m_fake.server().Get("/getP",
                        [this](const httplib::Request& req, httplib::Response& res) { list(req, res); });
    m_fake.server().Get("/getC",
                        [this](const httplib::Request& req, httplib::Response& res) { account(req, res); });
    m_fake.server().Get(R"(/files/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m_mutex);
        const auto it = m_files.find(req.matches[1].str());
        if (it == m_files.end()) {
            res.status = 404;
            return;
        }
        res.set_content(it->second, "image/png");
    });
}

FakeDealService::~FakeDealService()
{
    release();
    m_fake.stop();
}

void FakeDealService::hold()
{
    std::lock_guard lock(m_mutex);
    m_held = true;
}

void FakeDealService::release()
{
    std::lock_guard lock(m_mutex);
    m_held = false;
    m_released.notify_all();
}

void FakeDealService::stock(FakeDeal deal)
{
    std::lock_guard lock(m_mutex);
    m_deals.push_back(std::move(deal));
}

void FakeDealService::setAccount(const std::string& user, std::vector<std::string> itemIds)
{
    std::lock_guard lock(m_mutex);
    m_accounts[user] = std::move(itemIds);
}

void FakeDealService::addFile(const std::string& name, std::string bytes)
{
    std::lock_guard lock(m_mutex);
    m_files[name] = std::move(bytes);
}

void FakeDealService::setPageSize(std::size_t size)
{
    std::lock_guard lock(m_mutex);
    m_pageSize = std::max<std::size_t>(size, 1);
}

void FakeDealService::setEmptyAnswers(bool empty)
{
    std::lock_guard lock(m_mutex);
    m_empty = empty;
}

bool FakeDealService::answerEmpty(httplib::Response& res)
{
    std::unique_lock lock(m_mutex);
    m_released.wait(lock, [this] { return !m_held; });
    if (m_empty) {
        res.set_content("", kJson);
    }
    return m_empty;
}

void FakeDealService::list(const httplib::Request& req, httplib::Response& res)
{
    if (answerEmpty(res)) {
        return;
    }
    const auto commission = number(req.get_param_value("yongjin"));
    const auto low = number(req.get_param_value("min_price"));
    const auto high = number(req.get_param_value("max_price"));
    const bool search = req.get_param_value("stype") == "2";
    if (!commission || !low || !high || (search && !req.has_param("swords"))) {
        res.status = 400;
        res.set_content("{\"error\": \"bad parameters\"}", kJson);
        return;
    }
    const std::set<int> wanted = categories(req.get_param_value("type"));
    const std::string keyword = req.get_param_value("swords");
    std::vector<FakeDeal> matching;
    std::size_t pageSize = 0;
    {
        std::lock_guard lock(m_mutex);
        pageSize = m_pageSize;
        for (const FakeDeal& d : m_deals) {
            const double price = number(d.afterCoupon).value_or(0);
            const bool fits = d.commission >= *commission && price >= *low && price <= *high;
            const bool chosen = search ? d.title.find(keyword) != std::string::npos
                                       : wanted.empty() || wanted.contains(d.category);
            if (fits && chosen) {
                matching.push_back(d);
            }
        }
    }
    const int pages = static_cast<int>((matching.size() + pageSize - 1) / pageSize);
    const int page = req.has_param("page") ? std::atoi(req.get_param_value("page").c_str()) : 1;
    std::vector<FakeDeal> shown;
    if (page >= 1 && page <= pages) {
        const auto first = matching.begin() + static_cast<std::ptrdiff_t>((page - 1) * pageSize);
        shown.assign(first, first + static_cast<std::ptrdiff_t>(std::min(
                                        pageSize, static_cast<std::size_t>(matching.end() - first))));
    }
    res.set_content(answer(shown, pages), kJson);
}

void FakeDealService::account(const httplib::Request& req, httplib::Response& res)
{
    if (answerEmpty(res)) {
        return;
    }
    if (!req.has_param("user")) {
        res.status = 400;
        res.set_content("{\"error\": \"no user\"}", kJson);
        return;
    }
    std::vector<FakeDeal> chosen;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_accounts.find(req.get_param_value("user"));
        if (it != m_accounts.end()) {
            for (const std::string& id : it->second) {
                const auto deal = std::find_if(m_deals.begin(), m_deals.end(),
                                               [&](const FakeDeal& d) { return d.itemId == id; });
                if (deal != m_deals.end()) {
                    chosen.push_back(*deal);
                }
            }
        }
    }
    res.set_content(answer(chosen, chosen.empty() ? 0 : 1), kJson);
}

std::string FakeDealService::answer(const std::vector<FakeDeal>& deals, int totalPages)
{
    std::string out = std::string("{\"total-page\": ") + std::to_string(totalPages) + ", \"data\": [";
    for (std::size_t i = 0; i < deals.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += record(deals[i], i + 1);
    }
    return out + "]}";
}

std::vector<FakeDeal> FakeDealService::invented(std::size_t count, long long firstId, int category,
                                                const std::string& pictureBase)
{
    std::vector<FakeDeal> deals;
    for (std::size_t i = 0; i < count; ++i) {
        FakeDeal d;
        d.itemId = std::to_string(firstId + static_cast<long long>(i));
        d.title = std::string("测试好物") + std::to_string(i + 1) + "号";
        d.picture = pictureBase + "/" + d.itemId + ".png";
        d.onSale = "29.90";
        d.afterCoupon = "19.9";
        d.couponValue = "10";
        d.couponLink = std::string("https://uland.taobao.com/quan/detail?sellerId=1&activityId=a") + d.itemId;
        d.copy = "限时好价，先领券再下单";
        d.category = category;
        deals.push_back(std::move(d));
    }
    return deals;
}
