#pragma once

#include "settings/AppPaths.h"
#include "settings/ServiceConfig.h"
#include "sources/DealRecord.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class MailboxTransport;
class QLabel;
class QVBoxLayout;

// The recommended-deals helper's window: the deals of the maker's list, each with its picture,
// title and prices and three buttons, 置顶, 普通 and 复制, that hand the deal to the program
// through its mailbox (queued next, queued last, or put on the clipboard). The list is read on a
// worker; the window stays live meanwhile.
class DealsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 8000;
    static constexpr const char* kMailboxName = "haodantuijian";

    DealsWindow(ServiceConfig services, AppPaths paths, MailboxTransport& mailbox, QWidget* parent = nullptr);
    ~DealsWindow() override;

    // Reads the list (again) on a worker; loaded runs on the UI thread once the rows are shown.
    void load(std::function<void()> loaded = {});
    // The address the list is read from.
    std::string listUrl() const;

private:
    struct Deal {
        DealRecord record;
        std::string picture; // the picture's bytes; empty when it could not be fetched
    };

    void showDeals(std::vector<Deal> deals);
    void addRow(int number, const Deal& deal);
    void pick(std::size_t index, int mode);
    // The picture as a file in the program's cache, for the program to read; "" without one.
    std::string savePicture(const Deal& deal) const;
    void setStatus(const QString& text);

    ServiceConfig m_services;
    AppPaths m_paths;
    MailboxTransport& m_mailbox;
    QLabel* m_status = nullptr;
    QVBoxLayout* m_rows = nullptr;
    std::vector<Deal> m_deals;
    std::jthread m_loader;
};
