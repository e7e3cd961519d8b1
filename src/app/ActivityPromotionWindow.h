#pragma once

#include "affiliate/ActivityPromotion.h"

#include <QDialog>

#include <memory>

class MessageDialog;

namespace Ui {
class ActivityPromotionWindow;
}

// "活动推广": the promotion text with its on/off button. Each time it is shown it reads the saved
// state again; edits go to the promotion as they are typed.
class ActivityPromotionWindow : public QDialog {
    Q_OBJECT
public:
    ActivityPromotionWindow(ActivityPromotion& promotion, MessageDialog& dialog, QWidget* parent = nullptr);
    ~ActivityPromotionWindow() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showView(const ActivityPromotion::View& view);
    void toggleClicked();
    void textEdited();
    // The box's text with the line breaks the stored file uses.
    std::string boxText() const;

    std::unique_ptr<Ui::ActivityPromotionWindow> m_ui;
    ActivityPromotion& m_promotion;
    MessageDialog& m_dialog;
    bool m_filling = false; // the box is being filled, not edited
};
