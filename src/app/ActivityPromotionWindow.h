#pragma once

#include "affiliate/ActivityPromotion.h"

#include <QDialog>
#include <QTimer>

#include <memory>

class MessageDialog;

namespace Ui {
class ActivityPromotionWindow;
}

// "活动推广": the promotion text with its on/off button. Each time it is shown it reads the saved
// state again; edits go to the promotion as they are typed and are saved once typing pauses (or
// the window closes).
class ActivityPromotionWindow : public QDialog {
    Q_OBJECT
public:
    ActivityPromotionWindow(ActivityPromotion& promotion, MessageDialog& dialog, QWidget* parent = nullptr);
    ~ActivityPromotionWindow() override;

    // How long typing must pause before the text is saved.
    static constexpr int kSaveDelayMs = 1000;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showView(const ActivityPromotion::View& view);
    void toggleClicked();
    void textEdited();
    void saveNow();
    // The box's text with the line breaks the stored file uses.
    std::string boxText() const;

    std::unique_ptr<Ui::ActivityPromotionWindow> m_ui;
    ActivityPromotion& m_promotion;
    MessageDialog& m_dialog;
    bool m_filling = false; // the box is being filled, not edited
    QTimer m_saveTimer;
};
