// The base of the new-company guide's pages: each page checks, writes and takes back its own
// step of the run; the host counts the commits and moves between the pages.
#pragma once

#include "core/TaxpayerId.h"
#include "f_GuideSettings.h"

#include <QString>
#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;

class TBaseGuideFrame : public QWidget
{
    Q_OBJECT
public:
    TBaseGuideFrame(QWidget* owner, TRegInfo* regInfo, const TConrtolParams& params,
                    const QString& caption);

    // Builds and fills the page; the host calls it once after creating the page.
    void Start();

    // Builds the page (lists, visibility).
    virtual void InitPage() {}
    // Fills the controls from start-up data and the account store.
    virtual void LoadPage() {}
    // On false, msg says why and the focus is on the offending control.
    [[nodiscard]] virtual bool ValidatePage(QString& msg);
    // Writes the page's step; on false msg says why (empty: already shown).
    [[nodiscard]] virtual bool CommitPage(QString& msg);
    // Takes back what the last commit created; true when the page counts as undone.
    virtual bool UndoPage(QString& msg);

    QString Caption() const { return m_caption; }

    int CommitCount = 0;
    // A commit that sets this ends the guide instead of moving on.
    bool FinishAfterCommit = false;
    // A commit that sets this keeps the page (reset for another entry) and ends Back.
    bool StayAfterCommit = false;
    TConrtolParams Params;
    TRegInfo* RegInfo;

protected:
    // Focuses the control and gives the message as the reason for a failed check.
    static bool Refuse(QString& msg, const QString& text, QWidget* focus = nullptr);
    // An edit of the page's form, its input method off.
    QLineEdit* AddEdit(const QString& name, int maxLength);
    // A taxpayer-id edit with the note that stands under it: what may not stand in an id of
    // that form is left out as it is typed or pasted, and the note says, naming the field by
    // `caption`, what was left out and why, until the field is emptied.
    struct TaxpayerIdField
    {
        QLineEdit* edit;
        QLabel* note;
    };
    TaxpayerIdField AddTaxpayerIdEdit(const QString& name, const QString& caption,
                                      TaxpayerId::Form form);
    // The mobile app's initial password: six characters when its edit is shown.
    static bool CheckAppPassword(QString& msg, QLineEdit* edit);
    // Grants the apps to the user for the company ("00001", with "00002" for the mobile app and
    // "00003" for the business reminders) and, when appPassword is not empty, sets the app's
    // initial password; whether the last call succeeded.
    static bool GrantApps(const QString& userID, const QString& qyid, bool app, bool reminder,
                          const QString& appPassword);
    // A question-mark button at the end of the edit that opens the fill-in hint `hint`. The
    // mouse opens it; the Tab key passes from the edit to the next field, and a screen reader
    // speaks the hint as the edit's description.
    static QAction* AddHintButton(QLineEdit* edit, const QString& name, const QString& hint);
    // The shared balloon "填写提示" for a minute under the middle of the button's lower edge:
    // an information balloon without owner, or an input hint owned by the guide window.
    void ShowFillHint(QWidget* button, const QString& text, bool information);
    // The button that shows a hint action of an edit.
    static QWidget* HintButtonOf(QAction* action);
    // The list shows its text grey after losing the focus with nothing chosen (index 0 or
    // below), in the normal colour while it has the focus.
    void GreyWhenUnchosen(QComboBox* list);
    // The list of administrative divisions, grey while nothing is chosen. Its thousands of lines
    // drop down as a scrolled list of its visible rows.
    QComboBox* AddDivisionList(const QString& name);
    // A click on the page's background closes the hint balloon.
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_caption;
};
