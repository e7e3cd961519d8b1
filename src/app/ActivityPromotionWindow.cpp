#include "app/ActivityPromotionWindow.h"

#include "platform/MessageDialog.h"

#include "ui_ActivityPromotionWindow.h"

namespace {

QString caption(const ActivityPromotion::View& view)
{
    const std::string_view text = view.caption();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

ActivityPromotionWindow::ActivityPromotionWindow(ActivityPromotion& promotion, MessageDialog& dialog,
                                                 QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::ActivityPromotionWindow>()), m_promotion(promotion),
      m_dialog(dialog)
{
    m_ui->setupUi(this);
    connect(m_ui->按钮_开启关闭, &QPushButton::clicked, this, [this] { toggleClicked(); });
    connect(m_ui->编辑框_活动文案, &QPlainTextEdit::textChanged, this, [this] { textEdited(); });
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { m_promotion.saveEditedText(); });
}

ActivityPromotionWindow::~ActivityPromotionWindow() = default;

void ActivityPromotionWindow::hideEvent(QHideEvent* event)
{
    saveNow();
    QDialog::hideEvent(event);
}

void ActivityPromotionWindow::saveNow()
{
    if (m_saveTimer.isActive()) {
        m_saveTimer.stop();
        m_promotion.saveEditedText();
    }
}

void ActivityPromotionWindow::showEvent(QShowEvent* event)
{
    showView(m_promotion.open());
    QDialog::showEvent(event);
}

void ActivityPromotionWindow::showView(const ActivityPromotion::View& view)
{
    m_filling = true;
    m_ui->编辑框_活动文案->setPlainText(QString::fromStdString(view.text).replace("\r\n", "\n"));
    m_filling = false;
    m_ui->按钮_开启关闭->setText(caption(view));
}

void ActivityPromotionWindow::toggleClicked()
{
    m_saveTimer.stop(); // switching saves the text itself
    const ActivityPromotion::Toggle toggled = m_promotion.toggle(boxText());
    m_ui->按钮_开启关闭->setText(caption(toggled.view));
    if (!toggled.message.empty()) {
        m_dialog.ask(toggled.message);
    }
}

void ActivityPromotionWindow::textEdited()
{
    if (!m_filling) {
        m_promotion.textEdited(boxText());
        m_saveTimer.start();
    }
}

std::string ActivityPromotionWindow::boxText() const
{
    return m_ui->编辑框_活动文案->toPlainText().replace("\n", "\r\n").toStdString();
}
