// The external system manager: register systems by hand or from the search, edit their name,
// folder, program and parameters, keep the operator's accounts on them, save and delete. It
// writes the registration and configuration files and the operator's rows, and asks the portal
// to reload its external systems after a change.
#pragma once

#include "external/f_3rdPartAppInfo.h"
#include "uikit/f_CustomFormEx.h"

#include <QList>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
struct T3rdProInfo;

// The default rules of a system's account list.
namespace AccountDefaults {
// The account becomes the only default when it is one.
void Apply(QList<TThirdAccount>& accounts, const TThirdAccount& account);
// With no default left: the first (preferFirst), else the second when there are two or more.
void Ensure(QList<TThirdAccount>& accounts, bool preferFirst);
} // namespace AccountDefaults

class Tfrm_3rdPartMgr : public Tfrm_CustomEx
{
    Q_OBJECT
public:
    explicit Tfrm_3rdPartMgr(QWidget* parent = nullptr);

    void LoadSystems();
    int SystemCount() const { return int(m_configs.size()); }
    T3rdPartConfig* Current() const;
    void ShowSystem(int index);

    // The tool buttons' work; each answers whether it did what it was asked.
    bool AddSystem(const T3rdProInfo* found = nullptr);
    bool SaveCurrent();
    bool DeleteCurrent();
    // The account list of the current system.
    bool AddAccount(const TThirdAccount& account);
    bool EditAccount(int index, const TThirdAccount& account);
    bool DeleteAccount(int index);
    // Runs the search dialog-less: every found program becomes a saved system.
    void AddFoundPrograms(const QList<T3rdProInfo*>& programs);
    // The "浏览" buttons: the installation folder, and the program (whose folder fills an empty
    // folder edit).
    void btnBrowseAppClick();
    void btnBrowseSetupFileClick();

    QTreeWidget* tv = nullptr;
    QLineEdit* edtSysName = nullptr;
    QLineEdit* edtSetupPath = nullptr;
    QLineEdit* edtSetupFile = nullptr;
    QLineEdit* edtSetupFileParams = nullptr;
    QPushButton* btnBrowseApp = nullptr;
    QPushButton* btnBrowseSetupFile = nullptr;
    QCheckBox* cbxLoginSetting = nullptr;
    QPushButton* lblAddUser = nullptr;
    QPushButton* lblEditUser = nullptr;
    QPushButton* lblDelUser = nullptr;
    QPushButton* lblOtherParms = nullptr;
    QTreeWidget* vstUserList = nullptr;
    QToolButton* btnAdd3rdApp = nullptr;
    QToolButton* btnSave3rdApp = nullptr;
    QToolButton* btnDel3rdApp = nullptr;
    QToolButton* btnAutoSearch = nullptr;

private:
    QString NewAppCode() const;
    bool SaveSystem();
    bool SaveUsers();
    void RefreshUsers();
    void NotifyPortal();
    void EnableEditing(bool on);

    QList<std::shared_ptr<T3rdPartConfig>> m_configs;
    QList<const T3rdProInfo*> m_origins; // the searched program each system came from, or none
    int m_current = -1;
    QString m_company;
    QString m_operator;
    bool m_dirty = false;
};
