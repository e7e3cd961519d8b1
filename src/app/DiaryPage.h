#pragma once

#include <QWidget>

#include <memory>

class QqDiary;

namespace Ui {
class DiaryPage;
}

// 数据 → 生成QQ日记: the diary's promotion position (filled by 按钮_获取日记PID through the
// alliance's actions), the products per diary and the file name, the start/stop button, the
// folder button and the progress text.
class DiaryPage : public QWidget {
    Q_OBJECT
public:
    explicit DiaryPage(QWidget* parent = nullptr);
    ~DiaryPage() override;

    void attach(QqDiary& diary);

    // What the generator shows.
    void setRunning(bool running);
    void appendProgress(const QString& more);
    void clearProgress();

private:
    std::unique_ptr<Ui::DiaryPage> m_ui;
};
