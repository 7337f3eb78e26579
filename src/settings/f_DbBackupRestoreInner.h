// The backup and restore page of the modules library: manual backup through the data manager
// tool, the settings of the automatic backups, and the restore request that the portal hands
// to the tool when it closes.
#pragma once

#include "settings/f_DBAutobakUpCfg.h"
#include "uikit/f_CustomFormEx.h"

#include <QHash>
#include <QList>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
namespace SubApps {
struct TDBConnInfo;
}

class Tfrm_DbBackupRestoreInner : public Tfrm_CustomEx
{
    Q_OBJECT
public:
    explicit Tfrm_DbBackupRestoreInner(QWidget* parent = nullptr);
    ~Tfrm_DbBackupRestoreInner() override;

    void ApplySkin() override;

    // The action of the page shown (backup, save, restore).
    void tBtnOKClick();
    void DoBackup();
    void SaveAutoBackupSettings();
    void DoRestore();
    void ChooseBackupFile(const QString& path);

    QWidget* pnlMain = nullptr;
    QToolButton* tBtnOK = nullptr;
    QLabel* lbSystemName = nullptr;
    QComboBox* cbSystemName = nullptr;
    QLabel* lbDBConnName = nullptr;
    QComboBox* cbDBConnName = nullptr;
    QTabWidget* pgcBackupRestore = nullptr;
    QWidget* kstrnrtbshtspBakSeting = nullptr;
    QWidget* kstrnrtbshtspAutoBakUpSetting = nullptr;
    QWidget* kstrnrtbshtspRestore = nullptr;
    // Backup page.
    QRadioButton* rbnLocalDisk = nullptr;
    QRadioButton* rbnServerPath = nullptr;
    QLineEdit* edtFolderName = nullptr;
    QPushButton* btnAddFile = nullptr;
    QCheckBox* cbxAutoBackup = nullptr;
    QLineEdit* edtAutoFolderName = nullptr;
    QPushButton* btnSeltAutoFolder = nullptr;
    // Automatic backup page.
    QCheckBox* chkAutobakup = nullptr;
    QCheckBox* chkNeedTipBeforebakup = nullptr;
    QLabel* lblbakUpPath = nullptr;
    QLineEdit* edtBakupPath = nullptr;
    QPushButton* btnAutoSeleFile = nullptr;
    QCheckBox* chkBakupNum = nullptr;
    QLineEdit* edtLastBakUpCnt = nullptr;
    QToolButton* btnbakUpCellUp = nullptr;
    QToolButton* btnbakUpCellDown = nullptr;
    QLabel* lblBaktips = nullptr;
    // Restore page.
    QLineEdit* edt_msg = nullptr;
    QLineEdit* edtFileName = nullptr;
    QPushButton* btnRestoreAddFile = nullptr;
    QLabel* backupTime = nullptr;
    QLabel* deviceType = nullptr;

    QString FBasePath;
    QString FAppCode;
    QString FConnName;
    QString FDBFile;
    QString FConfigFile;

private:
    void BuildControls();
    QWidget* BuildBackupPage();
    QWidget* BuildAutoBackupPage();
    QWidget* BuildRestorePage();
    void InitWindow();
    void CountSubAppDBFiles();
    bool HasNoDatabaseFile(const QString& code) const;
    void pgcBackupRestoreChange();
    void cbSystemNameChange();
    void cbDBConnNameChange();
    void LoadSubAppAutoBackup(const QString& code);
    void SaveSubAppAutoBackup();
    void ShowAutoBackupSettings();
    void UpdateAutoBackupControls();
    void SetDefaultAutoBackupPath();
    bool CheckAutoBackupSettings();
    void StepBackupCount(int step);
    bool CheckChoice();
    QString CurrentPageName() const;
    // The installation's own backup folder, where backups go until another is chosen.
    QString DefaultBackupFolder() const;
    // Where the restore page's file chooser opens.
    QString RestoreChooserFolder() const;

    std::unique_ptr<TAutoBakUpParam> FAutoBakUpParam;
    QList<SubApps::TDBConnInfo> FConnections;
    QHash<QString, int> FDBFileCounts;
    bool FLoadingAutoBackup = false;
};
