#pragma once

#include <QObject>

#include <vector>

class QAbstractButton;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
class SettingsStore;

// Binds a page's controls to the settings by control name: a check box or radio button whose
// object name is a flag option, a line edit or text box whose name is a text option. An edit
// replaces the settings record at once (nothing is written to disk before a save); refresh()
// shows the record's values, as after loading.
class SettingsBinder : public QObject {
    Q_OBJECT
public:
    explicit SettingsBinder(SettingsStore& store, QObject* parent = nullptr);

    // Binds every control of page that names an option, and shows its current value.
    void bind(QWidget& page);
    void refresh();

private:
    void refreshFlag(QAbstractButton* button);
    void refreshLine(QLineEdit* edit);
    void refreshText(QPlainTextEdit* edit);

    SettingsStore& m_store;
    std::vector<QAbstractButton*> m_flags;
    std::vector<QLineEdit*> m_lines;
    std::vector<QPlainTextEdit*> m_texts;
    bool m_refreshing = false;
};
