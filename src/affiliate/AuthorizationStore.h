#pragma once

#include "platform/Clock.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

struct ServiceConfig;

// What the shared store holds for a member: the member id it was stored under, the session
// value and the time it was stored ("2024年1月5日 ..."). Empty fields when nothing was read.
struct StoredAuthorization {
    std::string member;
    std::string session;
    std::string time;
};

// The maker's authorisation store (json.php), through which several computers share one API
// authorisation of the same alliance account.
class AuthorizationStore {
public:
    explicit AuthorizationStore(const ServiceConfig& services);

    bool configured() const;
    StoredAuthorization read(std::string_view member, std::stop_token stop = {}) const;
    // True when the store confirmed the write.
    bool write(std::string_view member, std::string_view session, std::string_view time,
               std::stop_token stop = {}) const;

    // The time text stored with a value: the date as year年month月day日, then the time of day.
    static std::string timeText(const LocalDateTime& t);
    // Whole days from the date of a stored time text to today; nullopt when it holds no date.
    static std::optional<int> ageInDays(std::string_view storedTime, const LocalDateTime& today);

private:
    std::string fetch(const std::string& query, std::stop_token stop) const;

    const ServiceConfig& m_services;
};
