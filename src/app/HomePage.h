#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <thread>

class QTextBrowser;
class Shell;
class UiChannel;

// 首页: the announcement view 互联网浏览器_公告. It shows the configured announcement page, read
// on a worker and shown as rich text (the page is plain HTML: no scripts, no pictures from the
// web, nothing read from this computer for it), or the program's own getting-started text when no page is
// configured or it cannot be read. Links open in the user's browser.
class HomePage : public QWidget {
    Q_OBJECT
public:
    HomePage(std::string address, Shell& shell, QWidget* parent = nullptr);
    ~HomePage() override;

    static QString gettingStarted();

Q_SIGNALS:
    // The view shows what it will show: the page, or the getting-started text.
    void shown();

private:
    void show(const QString& html);

    QTextBrowser* m_view;
    Shell& m_shell;
    std::shared_ptr<UiChannel> m_channel;
    std::jthread m_fetch;
};
