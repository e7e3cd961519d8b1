#pragma once

#include "fakes/FakeServer.h"

#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// One product of the maker's deal service.
struct FakeDeal {
    std::string itemId;
    std::string title;
    std::string picture; // the address written into the record, as the service keeps it
    std::string onSale;
    std::string afterCoupon;
    std::string couponValue;
    std::string couponLink;
    std::string copy;
    int category = 1;       // 1 to 10, the codes of the program's category list
    double commission = 30; // percent
    std::string kind = "1";
};

// The maker's deal service: "/getP" lists the stocked deals of the asked categories whose
// commission and after-coupon price fit the bounds (or, with stype=2, whose title holds the
// keyword), a page at a time with the page count under "total-page"; "/getC?user=" lists the
// deals an account pushed to itself. Records come in the service's documented layout: "pid"
// first, one space after each colon, "/" escaped as "\/". It serves its pictures too. Like the real service
// it refuses a request without its bounds or with bounds that are not numbers.
class FakeDealService {
public:
    static constexpr std::size_t kDefaultPageSize = 20;

    FakeDealService();
    ~FakeDealService();
    bool start() { return m_fake.start(); }
    FakeServer& fake() { return m_fake; }
    const FakeServer& fake() const { return m_fake; }
    std::string baseUrl() const { return m_fake.baseUrl(); }

    void stock(FakeDeal deal);
    void setAccount(const std::string& user, std::vector<std::string> itemIds);
    void setPageSize(std::size_t size);
    // A service in trouble: every answer has an empty body.
    void setEmptyAnswers(bool empty);
    // Pictures the service's records point at, served under "/files/".
    void addFile(const std::string& name, std::string bytes);
    std::string fileUrl(const std::string& name) const { return baseUrl() + "/files/" + name; }
    // While held, answers wait until release().
    void hold();
    void release();

    // count invented products with ids from firstId on, in category, with scheme-relative
    // pictures on pictureBase ("//127.0.0.1:port/files").
    static std::vector<FakeDeal> invented(std::size_t count, long long firstId, int category,
                                          const std::string& pictureBase = "//img.example.com/p");
    // A "/getP" answer with these records and that page count.
    static std::string answer(const std::vector<FakeDeal>& deals, int totalPages);

private:
    void list(const httplib::Request& req, httplib::Response& res);
    void account(const httplib::Request& req, httplib::Response& res);
    // Waits while held; true when the answer is to be empty.
    bool answerEmpty(httplib::Response& res);

    FakeServer m_fake;
    mutable std::mutex m_mutex;
    std::vector<FakeDeal> m_deals;
    std::map<std::string, std::vector<std::string>> m_accounts;
    std::map<std::string, std::string> m_files;
    std::size_t m_pageSize = kDefaultPageSize;
    bool m_empty = false;
    bool m_held = false;
    std::condition_variable m_released;
};
