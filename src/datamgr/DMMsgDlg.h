// The message box of the windowless backup and restore: borderless and on top of every window,
// with an icon and title by its kind, up to three buttons, an optional pane of details and an
// optional reminder check box.
#pragma once

#include "datamgr/DMForms.h"

class QCheckBox;
class QTextEdit;

namespace DataMgr {

// Kinds of the box: the three single-button kinds and the questions.
enum MsgDlgKind : quint8 {
    MsgInfo = 0,
    MsgError = 1,
    MsgWarn = 2,
    MsgOkCancel = 3,
    MsgYesNoCancel = 4,
    MsgYesNo = 5,
    MsgYesNoAlso = 6,
};

class Tfrm_MsgDlg : public Tfrm_base
{
public:
    static constexpr int FrameColour = 9342606; // a Windows colour value, 0x00BBGGRR
    static constexpr int ButtonBarColour = 16249840;
    static constexpr int DetailHeight = 150;

    Tfrm_MsgDlg(quint8 kind, const QString& message, const QString& details,
                const QString& remindText, bool remindChecked);

    // What ShowMsgDlg returns for the way the box closed.
    int ResultCode() const;

    QLabel* lblMsg() const { return m_message; }
    QLabel* Icon() const { return m_icon; }
    QPushButton* sBtnLeft() const { return m_left; }
    QPushButton* sBtnCenter() const { return m_centre; }
    QPushButton* sBtnRight() const { return m_right; }
    QPushButton* sBtnDetail() const { return m_detailButton; }
    QWidget* pnlDetail() const { return m_detailPane; }
    QWidget* pnlRemind() const { return m_remindPane; }
    QCheckBox* cbxRemind() const { return m_remind; }
    QTextEdit* moInfo() const { return m_details; }

private:
    void arrange();
    void arrangeButtons();
    void sizeToPanels();
    void toggleDetail();
    void pressed(int code);

    quint8 m_kind;
    bool m_hasDetails = false;
    int m_code = 0;
    QWidget* m_messagePane = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_remindPane = nullptr;
    QCheckBox* m_remind = nullptr;
    QWidget* m_buttonPane = nullptr;
    QPushButton* m_left = nullptr;
    QPushButton* m_centre = nullptr;
    QPushButton* m_right = nullptr;
    QPushButton* m_detailButton = nullptr;
    QWidget* m_detailPane = nullptr;
    QTextEdit* m_details = nullptr;
};

// Shows the box and answers: the left button 1 (10 with the reminder checked), the centre
// button 2, the right button 3 (30 with the reminder checked); 1 for any button of the kinds
// 0 to 2; 3 when it was closed by Esc or its close button. The splash fades out before the box
// shows. Callable from any thread. Where
// nobody sees windows, or a test answers boxes, the suite's message-box service answers.
int ShowMsgDlg(quint8 kind, const QString& message, const QString& details = QString(),
               const QString& remindText = QString(), bool remindChecked = false);

} // namespace DataMgr
