#pragma once

#include <QWidget>

#include <memory>

class MessageComposer;

namespace Ui {
class TemplatesPage;
}

// 文案: the six message templates, the template options and the buttons that copy a
// placeholder or a default template to the clipboard for pasting into a template, and the way
// to the activity-promotion window.
class TemplatesPage : public QWidget {
    Q_OBJECT
public:
    explicit TemplatesPage(const MessageComposer& composer, QWidget* parent = nullptr);
    ~TemplatesPage() override;

Q_SIGNALS:
    // 按钮_活动推广 was clicked.
    void activityPromotionRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void connectCopyButtons();
    void placeTitleLengthBox();

    std::unique_ptr<Ui::TemplatesPage> m_ui;
    const MessageComposer& m_composer;
};
