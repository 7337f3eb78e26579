// The small windows of the CA check: the one-line input that asks the PIN, the CA notice that
// lets the user choose CA or ordinary declaration, and the help for a missing driver or key.
#pragma once

#include "uikit/f_CustomDlgNew.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class Tfrm_Input : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    explicit Tfrm_Input(QWidget* owner = nullptr);
    // Masked input shows "*" per character; "确定" is enabled from minLength characters on.
    void Setup(const QString& prompt, const QString& value, bool masked, bool multiLine,
               int minLength);
    QString Value() const;
    QPushButton* ConfirmButton() const { return sBtnConfirm; }
    QLineEdit* Edit() const { return editInput; }

private:
    void UpdateConfirm();

    QLabel* lblmsg = nullptr;
    QPlainTextEdit* memoInput = nullptr;
    QLineEdit* editInput = nullptr;
    QPushButton* sBtnConfirm = nullptr;
    bool m_multiLine = false;
    int m_minLength = 0;
};

// True when closed with "确定"; value receives the text also when cancelled.
bool ShowInputDialog(const QString& caption, const QString& prompt, QString& value, bool masked,
                     bool multiLine, int minLength);

class Tfrm_CANotice : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    explicit Tfrm_CANotice(QWidget* owner = nullptr);
};

// 6 for "CA申报", 7 for "普通申报", 2 when closed.
int ShowCANotice();

class Tfrm_CADriverHelp : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    explicit Tfrm_CADriverHelp(QWidget* owner = nullptr);
};

// The download page of a driver installer, from the main frame's individuation parameter
// ("UKDriverURL" or "KPPDriverURL"), else the portal's system configuration; '' when neither
// names an http or https address.
QString CADriverPage(const QString& key);
// Opens the download page in the user's browser: an installer is never started from here.
bool OpenCADriverPage(const QString& key);
// True when closed with one of the two driver buttons.
bool ShowCADriverHelpFrm();
