// The window of the message box of the windowless backup and restore (datamgr/DMMsgDlg.h):
// borderless and on top of every window, with an icon and title by its kind, up to three
// buttons, an optional pane of details and an optional reminder check box.
#pragma once

#include "datamgr/DMForms.h"
#include "datamgr/DMMsgDlg.h"

class QCheckBox;
class QTextEdit;

namespace DataMgr {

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

} // namespace DataMgr
