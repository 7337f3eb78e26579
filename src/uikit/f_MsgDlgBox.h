// The suite's message box: the boxes of the message-box service drawn in the skinned dialog (its
// own title bar with the caption and the close button, the icon and the message, the buttons in
// the bottom bar). Caption, icon, button captions, keys and answers are those of the standard box
// it stands for: Enter answers Ok or Yes (the button with the focus once the person has moved
// it), Esc and the close button answer Cancel, else No, else Ok, and the letter of a caption
// ("否(&N)") answers with its button, with Alt or alone.
#pragma once

#include "platform/KVMessageBox.h"
#include "uikit/f_CustomDlgNew.h"

#include <QList>
#include <QPair>

class QLabel;
class QPushButton;

class Tfrm_MsgDlg : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    explicit Tfrm_MsgDlg(const KVMessageBox::Request& request, QWidget* owner = nullptr);

    // The answer of the button pressed, else the escape answer.
    KVMessageBox::Result Answer() const { return m_answer; }
    // The button that gives this answer; nullptr when the box has none.
    QPushButton* Button(KVMessageBox::Result answer) const;

    QLabel* lblIcon = nullptr;
    QLabel* lblMsg = nullptr;

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void AddButtons(const KVMessageBox::Request& request);
    void SizeToMessage();

    QList<QPair<KVMessageBox::Result, QPushButton*>> m_buttons;
    KVMessageBox::Result m_escapeAnswer = KVMessageBox::Ok;
    KVMessageBox::Result m_answer = KVMessageBox::Ok;
};

namespace KVMsgDlgBox {

// Makes the skinned box, shown over the window the person works in, the box of the message-box
// service for this process (boxes with a detail keep their own dialogs).
void Install();

} // namespace KVMsgDlgBox
