#include "app/TemplatesPage.h"

#include "compose/MessageComposer.h"
#include "compose/MessageTemplates.h"
#include "ui_TemplatesPage.h"

#include <QStyle>
#include <QStyleOptionButton>

#include <string_view>

TemplatesPage::TemplatesPage(const MessageComposer& composer, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TemplatesPage>()), m_composer(composer)
{
    m_ui->setupUi(this);
    connectCopyButtons();
    connect(m_ui->按钮_活动推广, &QPushButton::clicked, this, &TemplatesPage::activityPromotionRequested);
}

TemplatesPage::~TemplatesPage() = default;

// A placeholder button is named after its group and placeholder: 按钮_有券_宝贝标题 copies #宝贝标题#.
void TemplatesPage::connectCopyButtons()
{
    const auto connectGroup = [this](const QString& prefix, auto placeholders) {
        for (std::string_view placeholder : placeholders) {
            const QString text =
                QString::fromUtf8(placeholder.data(), static_cast<qsizetype>(placeholder.size()));
            auto* button = findChild<QPushButton*>(prefix + QString(text).remove('#'));
            connect(button, &QPushButton::clicked, this,
                    [this, placeholder] { m_composer.copyPlainText(placeholder); });
        }
    };
    connectGroup("按钮_有券_", MessageTemplates::kCouponButtons);
    connectGroup("按钮_无券_", MessageTemplates::kPlainButtons);
    connect(m_ui->按钮_有券复制默认模板, &QPushButton::clicked, this,
            [this] { m_composer.copyPlainText(MessageTemplates::defaultTemplate(true)); });
    connect(m_ui->按钮_无券复制默认模板, &QPushButton::clicked, this,
            [this] { m_composer.copyPlainText(MessageTemplates::defaultTemplate(false)); });
}

void TemplatesPage::showEvent(QShowEvent*)
{
    placeTitleLengthBox();
}

// The number box sits in the blank run of its check box's caption ("商品标题保留前        个字").
void TemplatesPage::placeTitleLengthBox()
{
    QCheckBox* box = m_ui->选择框_自定义文案标题;
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect label = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    const QFontMetrics metrics = box->fontMetrics();
    const QString caption = box->text();
    const int blankStart = static_cast<int>(caption.indexOf("        "));
    const int x = box->x() + label.x() + metrics.horizontalAdvance(caption.left(blankStart));
    const int width = metrics.horizontalAdvance(QString(8, ' '));
    QLineEdit* edit = m_ui->编辑框_保留标题;
    edit->setGeometry(x + 2, box->y() + (box->height() - edit->height()) / 2, std::max(width - 4, 24),
                      edit->height());
    edit->raise();
}
