#include "fakes/FakeMakerServices.h"

#include "text/TextUtil.h"

FakeMakerServices::FakeMakerServices()
{
    relay(kItemInfoPage, &FakeMakerServices::itemInfo);
    relay(kPrivilegePage, &FakeMakerServices::privilege);
    relay(kShortLinkPage, &FakeMakerServices::shortLink);
    relay(kTokenPage, &FakeMakerServices::token);
    m_fake.server().Get(kStorePage, [this](const httplib::Request& req, httplib::Response& res) {
        res.set_content(store(req), "text/html;charset=utf-8");
    });
}

void FakeMakerServices::relay(const char* page,
                              std::string (FakeMakerServices::*answer)(const httplib::Request&) const)
{
    m_fake.server().Get(page, [this, page, answer](const httplib::Request& req, httplib::Response& res) {
        bool nonsense = false;
        {
            std::lock_guard lock(m_mutex);
            nonsense = m_nonsense.count(page) > 0;
        }
        res.set_content(nonsense ? "<html><body>502 Bad Gateway nginx</body></html>" : (this->*answer)(req),
                        nonsense ? "text/html" : "application/json;charset=UTF-8");
    });
}

std::string FakeMakerServices::itemInfo(const httplib::Request& req) const
{
    std::lock_guard lock(m_mutex);
    if (req.get_param_value("num_iids") != m_item.id) {
        return FakeTopAnswers::errorJson(15, "Remote service error", "isv.item-not-exist", "商品不存在");
    }
    return FakeTopAnswers::itemInfoJson(m_item);
}

std::string FakeMakerServices::privilege(const httplib::Request& req) const
{
    if (req.get_param_value("session").empty()) {
        return FakeTopAnswers::errorJson(26, "Missing session");
    }
    const std::string adzone = req.get_param_value("adzone_id");
    if (adzone.empty() || adzone.find_first_not_of("0123456789") != std::string::npos) {
        return FakeTopAnswers::errorJson(41, "Invalid arguments:adzone_id");
    }
    std::lock_guard lock(m_mutex);
    if (req.get_param_value("item_id") != m_item.id) {
        return FakeTopAnswers::errorJson(15, "Remote service error", "isv.item-not-exist",
                                         "该商品不支持推广");
    }
    return FakeTopAnswers::privilegeJson(m_item, adzone);
}

std::string FakeMakerServices::shortLink(const httplib::Request& req) const
{
    const std::string url = TextUtil::between(req.get_param_value("requests"), "\"url\":\"", "\"");
    if (url.empty()) {
        return FakeTopAnswers::errorJson(40, "Missing required arguments:requests");
    }
    return FakeTopAnswers::spreadJson(FakeTopAnswers::shortUrlFor(url));
}

std::string FakeMakerServices::token(const httplib::Request& req) const
{
    if (req.get_param_value("text").empty() || req.get_param_value("url").empty()) {
        return FakeTopAnswers::errorJson(40, "Missing required arguments:text,url");
    }
    return FakeTopAnswers::tpwdJson(FakeTopAnswers::tokenFor(req.get_param_value("url")));
}

std::string FakeMakerServices::store(const httplib::Request& req)
{
    const std::string member = req.get_param_value("name");
    std::lock_guard lock(m_mutex);
    if (req.has_param("id")) {
        if (!m_writesAccepted) {
            return "Update failed";
        }
        m_entries[member] = {req.get_param_value("id"), req.get_param_value("time")};
        return "Update OK";
    }
    const auto it = m_entries.find(member);
    if (it == m_entries.end()) {
        return "1=><br>2=><br>3=><br>";
    }
    return "1=>" + member + "<br>2=>" + it->second.session + "<br>3=>" + it->second.time + "<br>";
}

void FakeMakerServices::setItem(FakeItem item)
{
    std::lock_guard lock(m_mutex);
    m_item = std::move(item);
}

void FakeMakerServices::setNonsense(const std::string& page, bool nonsense)
{
    std::lock_guard lock(m_mutex);
    if (nonsense) {
        m_nonsense.insert(page);
    } else {
        m_nonsense.erase(page);
    }
}

void FakeMakerServices::setEntry(const std::string& member, Entry entry)
{
    std::lock_guard lock(m_mutex);
    m_entries[member] = std::move(entry);
}

FakeMakerServices::Entry FakeMakerServices::entry(const std::string& member) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(member);
    return it == m_entries.end() ? Entry{} : it->second;
}

void FakeMakerServices::setWritesAccepted(bool accepted)
{
    std::lock_guard lock(m_mutex);
    m_writesAccepted = accepted;
}
