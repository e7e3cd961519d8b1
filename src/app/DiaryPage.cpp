#include "app/DiaryPage.h"

#include "tools/QqDiary.h"
#include "ui_DiaryPage.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

DiaryPage::DiaryPage(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::DiaryPage>())
{
    m_ui->setupUi(this);
}

DiaryPage::~DiaryPage() = default;

void DiaryPage::attach(QqDiary& diary)
{
    QqDiary* d = &diary;
    connect(m_ui->按钮_生成日记, &QPushButton::clicked, this, [this, d] {
        QqDiary::Options options;
        options.perDiary = m_ui->编辑框_日志数量->text().toStdString();
        options.stem = m_ui->编辑框_日志文件名->text().toStdString();
        d->buttonClicked(options);
    });
    connect(m_ui->按钮_日记保存目录, &QPushButton::clicked, this, [d] { d->openFolder(); });
}

void DiaryPage::setRunning(bool running)
{
    const std::string_view caption = running ? QqDiary::kStopCaption : QqDiary::kStartCaption;
    m_ui->按钮_生成日记->setText(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
}

void DiaryPage::appendProgress(const QString& more)
{
    QPlainTextEdit* box = m_ui->编辑框_日志提示;
    QTextCursor end(box->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QString(more).replace("\r\n", "\n"));
    QScrollBar* bar = box->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void DiaryPage::clearProgress()
{
    m_ui->编辑框_日志提示->clear();
}
