// The operator-to-account window: per external system that needs it, which account each
// operator of the company uses; add, change, delete, and the exchange with the server through
// the task library.
#pragma once

#include "external/f_3rdPartAppInfo.h"
#include "uikit/f_CustomFormEx.h"

#include <QList>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class TBaseTaskDll;

struct TSysInfo
{
    QString code;
    QString name;
};

// The exchange of a company's mapping with the server: CQ04 sends it, CQ05 fetches it.
class TMappingSync
{
public:
    TMappingSync(TBaseTaskDll& task, const QString& taxpayer) : m_task(task), m_taxpayer(taxpayer)
    {
    }
    // "" on success, else the failure text (without the "上传失败：" lead).
    QString Upload(const QString& exportFile);
    QString Download();

private:
    bool connected(QString& failure);
    QString header() const;

    TBaseTaskDll& m_task;
    QString m_taxpayer;
};

class Tfrm_UserMgr : public Tfrm_CustomEx
{
    Q_OBJECT
public:
    explicit Tfrm_UserMgr(QWidget* parent = nullptr);

    // The systems whose "needusermgr" of [thirdinfo] is "1".
    static QList<TSysInfo> ManagedSystems();
    void SelectSystem(int index);
    const QList<TThirdAccount>& rows() const { return m_rows; }
    // Whether the logged-in operator may change the row.
    bool CanChange(const TThirdAccount& row) const;

    QString ExportMapping();
    void UploadMapping();
    void DownloadMapping();

    QTreeWidget* tvSystems = nullptr;
    QLineEdit* edtSysName = nullptr;
    QTreeWidget* vstUserList = nullptr;
    QPushButton* lblAdd = nullptr;
    QPushButton* lblDelete = nullptr;
    QPushButton* lblEdit = nullptr;

private:
    void LoadRows();
    void currentRowChanged();
    void addClick();
    void deleteClick();
    void editClick();

    QString m_taxpayer;
    QList<TSysInfo> m_systems;
    int m_current = -1;
    QList<TThirdAccount> m_rows;
};
