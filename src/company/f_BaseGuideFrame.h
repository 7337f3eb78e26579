// The base of the new-company guide's pages: each page checks, writes and takes back its own
// step of the run; the host counts the commits and moves between the pages.
#pragma once

#include "f_GuideSettings.h"

#include <QString>
#include <QWidget>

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
    // The mobile app's initial password: six characters when its edit is shown.
    static bool CheckAppPassword(QString& msg, QLineEdit* edit);
    // Grants the apps to the user for the company ("00001", with "00002" for the mobile app and
    // "00003" for the business reminders) and, when appPassword is not empty, sets the app's
    // initial password; whether the last call succeeded.
    static bool GrantApps(const QString& userID, const QString& qyid, bool app, bool reminder,
                          const QString& appPassword);

private:
    QString m_caption;
};
