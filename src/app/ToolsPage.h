#pragma once

#include <QWidget>

#include <memory>

class ManualAssistant;
class QTextEdit;

namespace Ui {
class ToolsPage;
}

// 工具: the manual assistant's editor 互联网浏览器_人工 with its buttons, options and hints. The
// buttons go to the assistant; the persisted options to the settings binder.
class ToolsPage : public QWidget {
    Q_OBJECT
public:
    explicit ToolsPage(QWidget* parent = nullptr);
    ~ToolsPage() override;

    QTextEdit& editorView();
    void attach(ManualAssistant& assistant);

    // What the assistant shows.
    void setCommission(const QString& text);
    void setConverting(bool running);
    void setCollecting(bool running);

private:
    std::unique_ptr<Ui::ToolsPage> m_ui;
};
