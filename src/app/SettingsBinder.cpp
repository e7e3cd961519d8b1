#include "app/SettingsBinder.h"

#include "settings/SettingsStore.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

namespace {

// Multi-line options keep CR LF line breaks; the text box works with LF.
QString toEditor(const std::string& text)
{
    return QString::fromStdString(text).replace("\r\n", "\n");
}

std::string fromEditor(const QString& text)
{
    QString crlf = text;
    return crlf.replace("\n", "\r\n").toStdString();
}

std::string nameOf(const QObject* object)
{
    return object->objectName().toStdString();
}

} // namespace

SettingsBinder::SettingsBinder(SettingsStore& store, QObject* parent) : QObject(parent), m_store(store) {}

void SettingsBinder::bind(QWidget& page)
{
    const auto settings = m_store.snapshot();
    for (auto* button : page.findChildren<QAbstractButton*>()) {
        if (settings->findFlag(nameOf(button)) == nullptr || !button->isCheckable()) {
            continue;
        }
        m_flags.push_back(button);
        refreshFlag(button);
        connect(button, &QAbstractButton::toggled, this, [this, name = nameOf(button)](bool checked) {
            if (!m_refreshing) {
                m_store.update([&](Settings& s) { *s.findFlag(name) = checked; });
            }
        });
    }
    for (auto* edit : page.findChildren<QLineEdit*>()) {
        if (settings->findText(nameOf(edit)) == nullptr) {
            continue;
        }
        m_lines.push_back(edit);
        refreshLine(edit);
        connect(edit, &QLineEdit::textChanged, this, [this, name = nameOf(edit)](const QString& text) {
            if (!m_refreshing) {
                m_store.update([&](Settings& s) { *s.findText(name) = text.toStdString(); });
            }
        });
    }
    for (auto* edit : page.findChildren<QPlainTextEdit*>()) {
        if (settings->findText(nameOf(edit)) == nullptr) {
            continue;
        }
        m_texts.push_back(edit);
        refreshText(edit);
        connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, name = nameOf(edit)] {
            if (!m_refreshing) {
                m_store.update([&](Settings& s) { *s.findText(name) = fromEditor(edit->toPlainText()); });
            }
        });
    }
}

void SettingsBinder::refresh()
{
    for (auto* button : m_flags) {
        refreshFlag(button);
    }
    for (auto* edit : m_lines) {
        refreshLine(edit);
    }
    for (auto* edit : m_texts) {
        refreshText(edit);
    }
}

void SettingsBinder::refreshFlag(QAbstractButton* button)
{
    // An exclusive radio button refuses to be cleared; the record decides, so let it.
    const bool exclusive = button->autoExclusive();
    m_refreshing = true;
    button->setAutoExclusive(false);
    button->setChecked(m_store.snapshot()->flag(nameOf(button)));
    button->setAutoExclusive(exclusive);
    m_refreshing = false;
}

void SettingsBinder::refreshLine(QLineEdit* edit)
{
    const QString text = QString::fromStdString(m_store.snapshot()->text(nameOf(edit)));
    if (edit->text() != text) {
        m_refreshing = true;
        edit->setText(text);
        m_refreshing = false;
    }
}

void SettingsBinder::refreshText(QPlainTextEdit* edit)
{
    const QString text = toEditor(m_store.snapshot()->text(nameOf(edit)));
    if (edit->toPlainText() != text) {
        m_refreshing = true;
        edit->setPlainText(text);
        m_refreshing = false;
    }
}
