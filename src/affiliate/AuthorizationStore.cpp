#include "affiliate/AuthorizationStore.h"

#include "settings/ServiceConfig.h"
#include "text/TextUtil.h"
#include "web/HttpClient.h"

#include <charconv>
#include <cstdio>

namespace {

std::optional<int> number(std::string_view text)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long daysFromCivil(int y, int m, int d)
{
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153LL * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

} // namespace

AuthorizationStore::AuthorizationStore(const ServiceConfig& services) : m_services(services) {}

bool AuthorizationStore::configured() const
{
    return !m_services.authorizationStoreBase.empty();
}

StoredAuthorization AuthorizationStore::read(std::string_view member, std::stop_token stop) const
{
    const std::string answer = fetch("json.php?name=" + TextUtil::urlEncode(member), std::move(stop));
    return {TextUtil::between(answer, "1=>", "<br>"), TextUtil::between(answer, "2=>", "<br>"),
            TextUtil::between(answer, "3=>", "<br>")};
}

bool AuthorizationStore::write(std::string_view member, std::string_view session, std::string_view time,
                               std::stop_token stop) const
{
    const std::string answer =
        fetch("json.php?name=" + TextUtil::urlEncode(member) + "&id=" + TextUtil::urlEncode(session) +
                  "&time=" + TextUtil::urlEncode(time),
              std::move(stop));
    return answer.find("Update OK") != std::string::npos;
}

std::string AuthorizationStore::fetch(const std::string& query, std::stop_token stop) const
{
    if (!configured()) {
        return {};
    }
    HttpRequest request;
    request.url = m_services.authorizationStoreBase + query;
    request.stop = std::move(stop);
    return HttpClient::send(request).text;
}

std::string AuthorizationStore::timeText(const LocalDateTime& t)
{
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return std::to_string(t.year) + "年" + std::to_string(t.month) + "月" + std::to_string(t.day) + "日 " +
           clock;
}

std::optional<int> AuthorizationStore::ageInDays(std::string_view storedTime, const LocalDateTime& today)
{
    constexpr std::string_view kYear = "年";
    constexpr std::string_view kMonth = "月";
    const std::string date = TextUtil::beforeFirst(storedTime, "日");
    const std::size_t yearEnd = date.find(kYear);
    const std::size_t monthEnd = date.find(kMonth);
    if (yearEnd == std::string::npos || monthEnd == std::string::npos || monthEnd < yearEnd) {
        return std::nullopt;
    }
    const std::string_view text(date);
    const auto year = number(text.substr(0, yearEnd));
    const std::size_t monthStart = yearEnd + kYear.size();
    const auto month = number(text.substr(monthStart, monthEnd - monthStart));
    const auto day = number(text.substr(monthEnd + kMonth.size()));
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) {
        return std::nullopt;
    }
    return static_cast<int>(daysFromCivil(today.year, today.month, today.day) -
                            daysFromCivil(*year, *month, *day));
}
