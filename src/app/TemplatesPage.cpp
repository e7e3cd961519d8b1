#include "app/TemplatesPage.h"

#include "platform/Clipboard.h"
#include "settings/Settings.h"
#include "ui_TemplatesPage.h"

#include <QStyle>
#include <QStyleOptionButton>

#include <array>
#include <string_view>

namespace {

// Placeholder buttons are named 按钮_有券_宝贝标题 / 按钮_无券_宝贝标题 and copy #宝贝标题#.
constexpr std::array<std::string_view, 8> kWithCoupon = {"宝贝标题",   "商品原价", "券后价格", "淘口令",
                                                         "优惠券价格", "下单连接", "推荐语句", "时间"};
constexpr std::array<std::string_view, 7> kWithoutCoupon = {"宝贝标题", "商品原价", "折扣价格", "淘口令",
                                                            "下单连接", "推荐语句", "时间"};

} // namespace

TemplatesPage::TemplatesPage(Clipboard& clipboard, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TemplatesPage>()), m_clipboard(clipboard)
{
    m_ui->setupUi(this);
    connectCopyButtons();
}

TemplatesPage::~TemplatesPage() = default;

void TemplatesPage::connectCopyButtons()
{
    const auto connectGroup = [this](std::string_view prefix, auto placeholders) {
        for (std::string_view name : placeholders) {
            const QString button = QString::fromUtf8(prefix.data(), static_cast<qsizetype>(prefix.size())) +
                                   QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
            std::string text = "#";
            text.append(name).append("#");
            connect(findChild<QPushButton*>(button), &QPushButton::clicked, this,
                    [this, text] { m_clipboard.setText(text); });
        }
    };
    connectGroup("按钮_有券_", kWithCoupon);
    connectGroup("按钮_无券_", kWithoutCoupon);
    // The default templates are the WeChat ones of each kind.
    const Settings defaults;
    connect(m_ui->按钮_有券复制默认模板, &QPushButton::clicked, this,
            [this, text = defaults.编辑框_有券文案微信] { m_clipboard.setText(text); });
    connect(m_ui->按钮_无券复制默认模板, &QPushButton::clicked, this,
            [this, text = defaults.编辑框_无券文案微信] { m_clipboard.setText(text); });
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
