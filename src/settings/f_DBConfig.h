// The database connection window: the connections of the portal and of each enabled
// application, shown by database type, with their parameters editable. Edits are collected as
// pending modifications and written into the applications' connection files and bags on "确定".
#pragma once

#include "settings/f_PendingEdits.h"
#include "uikit/f_CustomDlgNew.h"

#include <QList>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TDataVO;
struct TSubAppInfo;

// Pending edits of connection parameters: Name is the connection's NAME, Key one of
// DATASOURCE, INITIAL_CATALOG, USERID or PASSWORD.
using TDBModify = TPendingEdit;

class TDBModifyList : public TPendingEdits
{
public:
    // Writes the entries of each application into its connection file (when it names one) and
    // then into the connections of that NAME in its bag. An application whose file cannot be
    // written keeps its file and bag as they were; false with the reasons in error.
    [[nodiscard]] bool Apply(QString& error) const;
};

// The connections of a bag in entry order, without "ExtraVO" and entries that hold no bag.
QList<TDataVO*> ConnectionsOf(const TDataVO* bag);

class Tfrm_DBConfig : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    explicit Tfrm_DBConfig(QWidget* owner = nullptr);

    // Selects the node and shows what it stands for.
    void tvClick(QTreeWidgetItem* node);
    // Leaving one of the value edits records what it holds.
    void edtdbnameExit(QLineEdit* edit);
    const TDBModifyList& Pending() const { return m_pending; }
    TDataVO* ShownConnection() const { return m_connection; }

    QTreeWidget* tv = nullptr;
    QLineEdit* edtname = nullptr;
    QLineEdit* edttype = nullptr;
    QCheckBox* cbxuse = nullptr;
    QLabel* lblDBName = nullptr;
    QLineEdit* edtdbname = nullptr;
    QLabel* lblip = nullptr;
    QLineEdit* edtip = nullptr;
    QLabel* lbluser = nullptr;
    QLineEdit* edtuser = nullptr;
    QLabel* lblpass = nullptr;
    QLineEdit* edtpass = nullptr;
    QPushButton* BtnSave = nullptr;
    // In place of the parameters when no connection is shown: why not.
    QLabel* lblNoConnection = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTree();
    void ShowConnection();
    // Shows the value of key in the edit, or the pending one, and records the key in its hint.
    void ShowValue(QLineEdit* edit, const QString& key, bool trimmed);
    void BtnSaveClick();
    QString appCode() const;

    const TSubAppInfo* m_app = nullptr;
    TDataVO* m_connection = nullptr;
    TDBModifyList m_pending;
    QWidget* m_fields = nullptr;
};
