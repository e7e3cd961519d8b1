#pragma once

#include <QObject>

#include <vector>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
class SettingsStore;

// Binds a page's controls to the settings by control name: a check box or radio button whose
// object name is a flag option, a line edit, text box or drop-down list whose name is a text
// option. A list shows a value it does not hold as a new first entry, selected. An edit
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
    void refreshCombo(QComboBox* combo);

    SettingsStore& m_store;
    std::vector<QAbstractButton*> m_flags;
    std::vector<QLineEdit*> m_lines;
    std::vector<QPlainTextEdit*> m_texts;
    std::vector<QComboBox*> m_combos;
    bool m_refreshing = false;
};
