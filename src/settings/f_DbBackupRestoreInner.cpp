/*
 * Lets the user back up databases by hand, set up the automatic backup of all of them and ask for
 * a restore. The constructor builds the controls and then fills them from the configuration. The
 * system chosen in one list decides what the connection list offers, and the two leave the target
 * in FAppCode, FConnName and FDBFile, which backup and restore read. One tool button serves the
 * pages and acts on whichever is shown. A backup closes the databases, waits for the external tool
 * and opens them again; a restore only leaves a request to be carried out after the program
 * closes.
 */
#include "settings/f_DbBackupRestoreInner.h"

#include "desktop/KVSkin.h"
#include "foundation/f_ModuleServices.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVServices.h"
#include "runtime/KVSharedServices.h"
#include "runtime/KVSubApps.h"
#include "settings/f_DBAutoBackup.h"
#include "settings/f_DataMgrHandOver.h"
#include "settings/f_DbRestoreRequest.h"
#include "settings/f_SelectFileFolder.h"
#include "settings/f_SubAppDBPaths.h"
#include "uikit/f_FileChooser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// This entry takes index 0 in both lists, so only an index above 0 is a real choice, and the
// connection at index n is entry n - 1 of FConnections.
const QString kChoose = QStringLiteral("--请选择--");
const QString kAllSystems = QStringLiteral("全系统数据库");
const QString kPortalDatabase = QStringLiteral("门户数据库");

// Empty text, letters and numbers too large for an int give the fallback: "" with fallback 10
// gives 10, " 7 " gives 7. Zero and negative numbers parse and come back unchanged, so a caller
// that needs a range must check it.
int countOr(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// The tool copies closed files; the session goes on working with every database it had open.
void reopenDatabases()
{
    QString error;
    // A failure is logged and shown but not returned, so DoBackup still goes on to judge the
    // tool's own outcome.
    if (!KVRuntime::ReopenClosedDBConn(error)) {
        KVRuntime::WriteLog(QStringLiteral("[DoBackup] 数据库重新连接失败：") + error);
        KVRuntime::ErrorMsgBox(QStringLiteral("数据库重新连接失败：") + error);
    }
}

QLabel* label(const QString& text, QWidget* parent)
{
    return new QLabel(text, parent);
}

// The button asks for a folder (starting in the home folder) and puts it into the edit.
void chooseFolderInto(QPushButton* button, const QString& title, QLineEdit* edit)
{
    // The edit is the context object, so the connection ends with it and the lambda cannot touch a
    // deleted edit. A cancelled dialog leaves the text as it was.
    QObject::connect(button, &QPushButton::clicked, edit, [title, edit] {
        QString folder;
        if (SelectFolderDialog(title, QDir::homePath(), folder))
            edit->setText(folder);
    });
}

} // namespace

// The order matters: InitWindow fills controls that BuildControls creates, and it sets FBasePath,
// without which the default folder in the restore page's message would lack its base.
Tfrm_DbBackupRestoreInner::Tfrm_DbBackupRestoreInner(QWidget* parent) : Tfrm_CustomEx(parent)
{
    setObjectName(QStringLiteral("frm_DbBackupRestoreInner"));
    setWindowTitle(QStringLiteral("数据备份与恢复"));
    resize(685, 448);
    BuildControls();
    InitWindow();
    pgcBackupRestore->setCurrentWidget(kstrnrtbshtspBakSeting);
    // Called directly because setCurrentWidget sends no signal when the page is already current,
    // which would leave the tool button without its caption.
    pgcBackupRestoreChange();
    edt_msg->setText(QStringLiteral("默认恢复路径为：") + DefaultBackupFolder());
    ApplySkin();
}

Tfrm_DbBackupRestoreInner::~Tfrm_DbBackupRestoreInner() = default;

void Tfrm_DbBackupRestoreInner::ApplySkin()
{
    Tfrm_CustomEx::ApplySkin();
    if (!pnlMain)
        return;
    // A plain child widget does not paint its own background unless this is on, so the palette
    // colour set below would not show.
    pnlMain->setAutoFillBackground(true);
    QPalette palette = pnlMain->palette();
    palette.setColor(QPalette::Window, KVRuntime::gclModuleBackColor());
    pnlMain->setPalette(palette);
}

void Tfrm_DbBackupRestoreInner::BuildControls()
{
    tBtnOK = new QToolButton(this);
    tBtnOK->setObjectName(QStringLiteral("tBtnOK"));
    ModuleToolbar->addWidget(tBtnOK);
    connect(tBtnOK, &QToolButton::clicked, this, &Tfrm_DbBackupRestoreInner::tBtnOKClick);

    pnlMain = new QWidget(this);
    auto* main = new QVBoxLayout(pnlMain);
    auto* choice = new QHBoxLayout;
    lbSystemName = label(QStringLiteral("系统名称："), pnlMain);
    cbSystemName = new QComboBox(pnlMain);
    cbSystemName->setMinimumWidth(200);
    lbDBConnName = label(QStringLiteral("数据库连接名："), pnlMain);
    cbDBConnName = new QComboBox(pnlMain);
    cbDBConnName->setMinimumWidth(200);
    // The captions label their lists for screen readers, which name a list by its value.
    lbSystemName->setBuddy(cbSystemName);
    lbDBConnName->setBuddy(cbDBConnName);
    choice->addWidget(lbSystemName);
    choice->addWidget(cbSystemName);
    choice->addSpacing(16);
    choice->addWidget(lbDBConnName);
    choice->addWidget(cbDBConnName);
    choice->addStretch(1);
    main->addLayout(choice);

    pgcBackupRestore = new QTabWidget(pnlMain);
    // The tab widget takes the focus for its tabs: a screen reader names it.
    pgcBackupRestore->setAccessibleName(QStringLiteral("备份与恢复"));
    pgcBackupRestore->addTab(BuildBackupPage(), QStringLiteral("备份设置"));
    pgcBackupRestore->addTab(BuildAutoBackupPage(), QStringLiteral("自动备份"));
    pgcBackupRestore->addTab(BuildRestorePage(), QStringLiteral("恢复设置"));
    main->addWidget(pgcBackupRestore, 1);
    // The page fills the form below its tool bar, in place of the base form's closing stretch.
    auto* form = static_cast<QVBoxLayout*>(layout());
    // The cast holds only while the base form's layout is a QVBoxLayout. Index 2 puts the panel
    // behind the base's first two items and leaves the stretch as the last one, which is why
    // count() - 1 finds it.
    form->insertWidget(2, pnlMain, 1);
    form->setStretch(form->count() - 1, 0);

    // Connected only after all pages exist: adding the first tab already sends currentChanged, and
    // the slot reads the object names of the automatic backup and restore pages, which are not
    // built at that moment.
    connect(pgcBackupRestore, &QTabWidget::currentChanged, this,
            &Tfrm_DbBackupRestoreInner::pgcBackupRestoreChange);
    // The activated signal comes from the user's choice only, not from setCurrentIndex. Code that
    // selects a system itself must call cbSystemNameChange afterwards, as InitWindow does.
    connect(cbSystemName, &QComboBox::activated, this,
            &Tfrm_DbBackupRestoreInner::cbSystemNameChange);
    connect(cbDBConnName, &QComboBox::activated, this,
            &Tfrm_DbBackupRestoreInner::cbDBConnNameChange);
}

QWidget* Tfrm_DbBackupRestoreInner::BuildBackupPage()
{
    // Created without a parent because addTab hands the page to the tab widget. The object name is
    // what CurrentPageName returns, so it must differ from the names of the other pages.
    kstrnrtbshtspBakSeting = new QWidget;
    kstrnrtbshtspBakSeting->setObjectName(QStringLiteral("kstrnrtbshtspBakSeting"));
    auto* grid = new QGridLayout(kstrnrtbshtspBakSeting);
    rbnLocalDisk = new QRadioButton(QStringLiteral("备份到默认路径"), kstrnrtbshtspBakSeting);
    rbnServerPath = new QRadioButton(QStringLiteral("备份到选择路径"), kstrnrtbshtspBakSeting);
    rbnLocalDisk->setChecked(true);
    edtFolderName = new QLineEdit(kstrnrtbshtspBakSeting);
    edtFolderName->setAccessibleName(QStringLiteral("备份路径"));
    btnAddFile = new QPushButton(QStringLiteral("选择.."), kstrnrtbshtspBakSeting);
    cbxAutoBackup = new QCheckBox(QStringLiteral("自动备份"), kstrnrtbshtspBakSeting);
    edtAutoFolderName = new QLineEdit(kstrnrtbshtspBakSeting);
    edtAutoFolderName->setAccessibleName(QStringLiteral("自动备份路径"));
    btnSeltAutoFolder = new QPushButton(QStringLiteral("选择.."), kstrnrtbshtspBakSeting);
    grid->addWidget(rbnLocalDisk, 0, 0, 1, 3);
    grid->addWidget(rbnServerPath, 1, 0, 1, 3);
    grid->addWidget(edtFolderName, 2, 0, 1, 2);
    grid->addWidget(btnAddFile, 2, 2);
    grid->addWidget(cbxAutoBackup, 3, 0);
    grid->addWidget(edtAutoFolderName, 3, 1);
    grid->addWidget(btnSeltAutoFolder, 3, 2);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(1, 1);

    // DoBackup reads only the path edit, not the radio buttons. Choosing the default therefore has
    // to put the default folder back into the edit, which drops a path typed before; choosing the
    // other button keeps the text and merely unlocks it.
    connect(rbnLocalDisk, &QRadioButton::clicked, this, [this] {
        edtFolderName->setText(DefaultBackupFolder());
        edtFolderName->setEnabled(false);
        btnAddFile->setEnabled(false);
    });
    connect(rbnServerPath, &QRadioButton::clicked, this, [this] {
        edtFolderName->setEnabled(true);
        btnAddFile->setEnabled(true);
    });
    chooseFolderInto(btnAddFile, QStringLiteral("数据备份"), edtFolderName);
    connect(cbxAutoBackup, &QCheckBox::clicked, this, [this] {
        edtAutoFolderName->setEnabled(cbxAutoBackup->isChecked());
        btnSeltAutoFolder->setEnabled(cbxAutoBackup->isChecked());
        SaveSubAppAutoBackup();
    });
    // textChanged also fires for setText, so a folder picked with the button is saved without
    // further code. For the same reason LoadSubAppAutoBackup has to hold the saving off while it
    // fills the edit.
    connect(edtAutoFolderName, &QLineEdit::textChanged, this,
            &Tfrm_DbBackupRestoreInner::SaveSubAppAutoBackup);
    chooseFolderInto(btnSeltAutoFolder, QStringLiteral("数据自动备份"), edtAutoFolderName);
    return kstrnrtbshtspBakSeting;
}

QWidget* Tfrm_DbBackupRestoreInner::BuildAutoBackupPage()
{
    kstrnrtbshtspAutoBakUpSetting = new QWidget;
    kstrnrtbshtspAutoBakUpSetting->setObjectName(QStringLiteral("kstrnrtbshtspAutoBakUpSetting"));
    QWidget* page = kstrnrtbshtspAutoBakUpSetting;
    auto* grid = new QGridLayout(page);
    chkAutobakup = new QCheckBox(QStringLiteral("启动自动备份"), page);
    chkNeedTipBeforebakup = new QCheckBox(QStringLiteral("自动备份前提醒"), page);
    lblbakUpPath = label(QStringLiteral("备份到选择路径："), page);
    edtBakupPath = new QLineEdit(page);
    btnAutoSeleFile = new QPushButton(QStringLiteral("选择.."), page);
    chkBakupNum = new QCheckBox(QStringLiteral("自动备份只保留最后"), page);
    edtLastBakUpCnt = new QLineEdit(QStringLiteral("10"), page);
    // The validator limits typing only. An empty field and text set by StepBackupCount still get
    // through, so the value is parsed and checked again when the settings are saved.
    edtLastBakUpCnt->setValidator(new QIntValidator(edtLastBakUpCnt));
    edtLastBakUpCnt->setMaximumWidth(60);
    btnbakUpCellUp = new QToolButton(page);
    btnbakUpCellUp->setArrowType(Qt::UpArrow);
    btnbakUpCellDown = new QToolButton(page);
    btnbakUpCellDown->setArrowType(Qt::DownArrow);
    lblBaktips = label(QStringLiteral("提示：自动备份时，备份的是全部系统的数据库。\n"
                                      "当自动备份路径与手工备份路径一样时，自动备份功能也会自动清理"
                                      "手工备份出来的全系统备份文件。"),
                       page);
    lblBaktips->setStyleSheet(QStringLiteral("color: green;"));
    lblBaktips->setWordWrap(true);

    auto* count = new QHBoxLayout;
    count->addWidget(chkBakupNum);
    count->addWidget(edtLastBakUpCnt);
    count->addWidget(btnbakUpCellUp);
    count->addWidget(btnbakUpCellDown);
    count->addWidget(label(QStringLiteral("份数据"), page));
    count->addStretch(1);
    grid->addWidget(chkAutobakup, 0, 0, 1, 3);
    grid->addWidget(chkNeedTipBeforebakup, 1, 0, 1, 3);
    grid->addWidget(lblbakUpPath, 2, 0);
    grid->addWidget(edtBakupPath, 2, 1);
    grid->addWidget(btnAutoSeleFile, 2, 2);
    grid->addLayout(count, 3, 0, 1, 3);
    grid->addWidget(lblBaktips, 4, 0, 1, 3);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(1, 1);

    connect(chkAutobakup, &QCheckBox::clicked, this,
            &Tfrm_DbBackupRestoreInner::UpdateAutoBackupControls);
    connect(btnbakUpCellUp, &QToolButton::clicked, this, [this] { StepBackupCount(1); });
    connect(btnbakUpCellDown, &QToolButton::clicked, this, [this] { StepBackupCount(-1); });
    chooseFolderInto(btnAutoSeleFile, QStringLiteral("数据自动备份"), edtBakupPath);
    return page;
}

QWidget* Tfrm_DbBackupRestoreInner::BuildRestorePage()
{
    kstrnrtbshtspRestore = new QWidget;
    kstrnrtbshtspRestore->setObjectName(QStringLiteral("kstrnrtbshtspRestore"));
    QWidget* page = kstrnrtbshtspRestore;
    auto* grid = new QGridLayout(page);
    edt_msg = new QLineEdit(page);
    edt_msg->setReadOnly(true);
    edt_msg->setAccessibleName(QStringLiteral("提示"));
    edt_msg->setFrame(false);
    edt_msg->setStyleSheet(QStringLiteral("color: maroon;"));
    edtFileName = new QLineEdit(page);
    // Chosen with "选择..", read by the keys.
    edtFileName->setReadOnly(true);
    btnRestoreAddFile = new QPushButton(QStringLiteral("选择.."), page);
    backupTime = label(QStringLiteral("——"), page);
    deviceType = label(QStringLiteral("——"), page);
    auto* line = new QFrame(page);
    line->setFrameShape(QFrame::HLine);
    grid->addWidget(edt_msg, 0, 0, 1, 3);
    QLabel* fileCaption = label(QStringLiteral("文件名："), page);
    fileCaption->setBuddy(edtFileName); // names the field for screen readers
    grid->addWidget(fileCaption, 1, 0);
    grid->addWidget(edtFileName, 1, 1);
    grid->addWidget(btnRestoreAddFile, 1, 2);
    grid->addWidget(label(QStringLiteral("文件信息"), page), 2, 0);
    grid->addWidget(line, 2, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("备份时间："), page), 3, 0);
    grid->addWidget(backupTime, 3, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("设备类型："), page), 4, 0);
    grid->addWidget(deviceType, 4, 1, 1, 2);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(1, 1);

    connect(btnRestoreAddFile, &QPushButton::clicked, this, [this] {
        QString filter = QStringLiteral("所有文件 (*)");
        // The narrower filters go in front, so the dialog's first filter shows only backups of the
        // chosen system. FAppCode fits the names DoBackup forms: for "ALL" the pattern is
        // "*_ALL_*.dat", which matches "Backup_ALL_ALLDBFILE_" followed by the time. The added
        // text ends with ";;", which separates it from the filter for all files.
        if (KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"),
                                         QStringLiteral("RecordDBBackupPath")) == u"1")
            filter = QStringLiteral("该连接对应的备份文件 (*_%1_*.dat);;新数据备份文件 (*.dat);;"
                                    "原数据备份文件 (*.bak);;")
                         .arg(FAppCode) +
                     filter;
        const QString file = ChooseFileToOpen(this, QStringLiteral("选择数据备份文件"),
                                              RestoreChooserFolder(), filter);
        if (!file.isEmpty())
            ChooseBackupFile(file);
    });
    return page;
}

// Joined without a separator, so FBasePath must end with one. InitWindow sets FBasePath first;
// called earlier, this would give the relative path "DataBackup".
QString Tfrm_DbBackupRestoreInner::DefaultBackupFolder() const
{
    return FBasePath + QStringLiteral("DataBackup");
}

QString Tfrm_DbBackupRestoreInner::RestoreChooserFolder() const
{
    // Backups are looked for where the backup page puts them; until that folder exists, in the
    // default one the restore page names.
    const QString shown = edtFolderName->text().trimmed();
    return QFileInfo(shown).isDir() ? shown : DefaultBackupFolder();
}

// Fills the controls in an order the steps depend on: the base path before the default folder, the
// file counts before the list of systems that is filtered by them, and the stored automatic backup
// settings before the default path that fills a gap in them.
void Tfrm_DbBackupRestoreInner::InitWindow()
{
    FBasePath = KVRuntime::GetAppPath();
    FConfigFile = AutoBackupConfig::ConfigFile();
    FAutoBakUpParam = std::make_unique<TAutoBakUpParam>(FConfigFile, true);
    CountSubAppDBFiles();
    // Only a starting value, not a choice in the list: both lists still stand on their first
    // entry, and CheckChoice refuses to work until the user picks a system and a connection.
    FAppCode = GetModuleSubAppCode();

    cbSystemName->addItem(kChoose, QString());
    cbDBConnName->addItem(kChoose);
    QStringList codes = SubApps::GetEnabledSubAppCodeList();
    if (const TSubAppInfo* frame = SubApps::GetMainFrameInfo()) {
        // The portal is not among the codes fetched above and is added here: at the end when
        // "SysNameLast" is "1", otherwise in front, also when the parameter is not set.
        if (KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"), QStringLiteral("SysNameLast"),
                                         QStringLiteral("0")) == u"1")
            codes.append(frame->shortCode);
        else
            codes.prepend(frame->shortCode);
    }
    for (const QString& code : codes) {
        const TSubAppInfo* info = SubApps::GetpSubAppInfo(code);
        // The code travels as item data, since cbSystemNameChange needs it and the visible name is
        // only for reading. Systems without an existing database file are left out.
        if (info && !HasNoDatabaseFile(info->shortCode))
            cbSystemName->addItem(info->name, info->shortCode);
    }
    // Opening the page changes no setting: where the backup of all databases does not apply,
    // its page is simply not offered.
    const bool allDatabases = AutoBackupConfig::IsMultiCompanyAutoBackup();
    // This entry must stay the last one added, because the code below selects it by count() - 1.
    // removeTab does not delete the page, so its controls remain valid and can still be filled and
    // read when the tab is not offered.
    if (allDatabases)
        cbSystemName->addItem(kAllSystems, QStringLiteral("ALL"));
    else
        pgcBackupRestore->removeTab(pgcBackupRestore->indexOf(kstrnrtbshtspAutoBakUpSetting));

    cbSystemName->setCurrentIndex(0);
    cbDBConnName->setCurrentIndex(0);
    edtFolderName->setText(DefaultBackupFolder());
    // Set by hand to match the default-path button, which is checked while the page is built; its
    // clicked handler runs only for a real click.
    edtFolderName->setEnabled(false);
    btnAddFile->setEnabled(false);
    btnRestoreAddFile->setEnabled(false);
    // Hidden until a system is chosen; LoadSubAppAutoBackup then shows them if that system offers
    // a backup of its own.
    cbxAutoBackup->hide();
    edtAutoFolderName->hide();
    btnSeltAutoFolder->hide();
    ShowAutoBackupSettings();
    SetDefaultAutoBackupPath();

    const TSubAppInfo* micro = SubApps::GetMicroPortalInfo();
    // With this parameter at "0" the user may not pick a system, so the lists are hidden. Where
    // the backup of all databases applies, its entry is selected and the change handler called
    // directly, which fills FAppCode and FConnName for the backup.
    if (SubApps::GetSubAppIndividuationParam(micro ? micro->shortCode : QString(),
                                             QStringLiteral("CanSelectBackupSubApp"),
                                             QStringLiteral("1")) == u"0") {
        for (QWidget* widget :
             {static_cast<QWidget*>(lbSystemName), static_cast<QWidget*>(cbSystemName),
              static_cast<QWidget*>(lbDBConnName), static_cast<QWidget*>(cbDBConnName)})
            widget->hide();
        if (allDatabases) {
            cbSystemName->setCurrentIndex(cbSystemName->count() - 1);
            cbSystemNameChange();
        }
    }
}

// On failure only the debug log is written and the window still opens. Systems without a count are
// then treated by HasNoDatabaseFile as having no file.
void Tfrm_DbBackupRestoreInner::CountSubAppDBFiles()
{
    QString error;
    if (!SubAppDBPaths::CountExistingDBFiles(FDBFileCounts, error))
        KVRuntime::WriteDebugLog(
            QStringLiteral("InitSubAppDBInfo.GetSubAppDBPathLst 出错，请检查。") + error);
}

bool Tfrm_DbBackupRestoreInner::HasNoDatabaseFile(const QString& code) const
{
    // A code that was not counted yields -1 and a counted system without files 0; both are below 1
    // and keep the system out of the list.
    return FDBFileCounts.value(code, -1) < 1;
}

QString Tfrm_DbBackupRestoreInner::CurrentPageName() const
{
    QWidget* page = pgcBackupRestore->currentWidget();
    return page ? page->objectName() : QString();
}

// Sets the button's caption to what tBtnOKClick will do for the same page, so the two must
// distinguish the pages alike. The automatic backup covers all databases, so the lists are locked
// while its page is shown.
void Tfrm_DbBackupRestoreInner::pgcBackupRestoreChange()
{
    const QString page = CurrentPageName();
    const bool autoPage = page == kstrnrtbshtspAutoBakUpSetting->objectName();
    tBtnOK->setText(autoPage                                     ? QStringLiteral("保存")
                    : page == kstrnrtbshtspRestore->objectName() ? QStringLiteral("恢复")
                                                                 : QStringLiteral("备份"));
    cbSystemName->setEnabled(!autoPage);
    cbDBConnName->setEnabled(!autoPage);
}

void Tfrm_DbBackupRestoreInner::tBtnOKClick()
{
    const QString page = CurrentPageName();
    if (page == kstrnrtbshtspAutoBakUpSetting->objectName())
        SaveAutoBackupSettings();
    else if (page == kstrnrtbshtspRestore->objectName())
        DoRestore();
    else
        DoBackup();
}

// Rebuilds the connection list for the chosen system. Where only one target exists it is selected
// at once: the whole installation, a single connection, or the portal taken as one database set.
// Another system with several connections stays on the first entry until the user picks one.
// FConnName and FDBFile then still hold the earlier target, which does no harm because CheckChoice
// refuses index 0.
void Tfrm_DbBackupRestoreInner::cbSystemNameChange()
{
    cbDBConnName->clear();
    // Adding the first item to an empty combo box makes it current, so the list stands at index 0
    // unless a branch below selects more.
    cbDBConnName->addItem(kChoose);
    FConnections.clear();
    if (cbSystemName->currentIndex() <= 0) {
        cbDBConnName->setCurrentIndex(0);
    } else {
        FAppCode = cbSystemName->currentData().toString();
        QString error;
        if (FAppCode == u"ALL") {
            FConnName = QStringLiteral("ALLDBFILE");
            cbDBConnName->addItem(kAllSystems);
            cbDBConnName->setCurrentIndex(1);
            // When the connections cannot be read, nothing is added; the list keeps only its first
            // entry, and both backup and restore are refused.
            FDBFile.clear();
        } else if (SubApps::GetADOConNamePath(FAppCode, FConnections, error)) {
            if (FConnections.size() == 1) {
                FConnName = FConnections.first().name;
                cbDBConnName->addItem(FConnections.first().caption);
                cbDBConnName->setCurrentIndex(1);
                FDBFile = FConnections.first().file;
            } else if (FAppCode != SubApps::BaseAppCode()) {
                for (const SubApps::TDBConnInfo& connection : FConnections)
                    cbDBConnName->addItem(connection.caption);
            } else {
                // The portal with several connections is offered as one entry. An empty FDBFile
                // goes with it, as no single file stands for the set, while FConnections keeps the
                // separate connections for the restore check.
                FConnName = QStringLiteral("ALL");
                cbDBConnName->addItem(kPortalDatabase);
                cbDBConnName->setCurrentIndex(1);
                FDBFile.clear();
            }
        }
    }
    // A backup file can be chosen only once there is a target, since both the file filter and the
    // later check depend on it.
    btnRestoreAddFile->setEnabled(cbDBConnName->currentIndex() > 0);
    LoadSubAppAutoBackup(FAppCode);
}

void Tfrm_DbBackupRestoreInner::cbDBConnNameChange()
{
    // Index 0 is the prompt, so index 2 means FConnections.at(1). For the entry of all systems
    // FConnections is empty; the bounds check then skips the lookup and the values set by
    // cbSystemNameChange remain.
    const int index = cbDBConnName->currentIndex();
    if (index > 0) {
        if (cbDBConnName->currentText().compare(kPortalDatabase, Qt::CaseInsensitive) == 0) {
            FConnName = QStringLiteral("ALL");
            FDBFile.clear();
        } else if (index - 1 < FConnections.size()) {
            FConnName = FConnections.at(index - 1).name;
            FDBFile = FConnections.at(index - 1).file;
        }
    }
    btnRestoreAddFile->setEnabled(index > 0);
}

void Tfrm_DbBackupRestoreInner::LoadSubAppAutoBackup(const QString& code)
{
    // Filling the path edit sends textChanged, which would call SaveSubAppAutoBackup and write
    // settings back that the user never touched. The flag holds that off and must be cleared on
    // the way out, or later edits would no longer be saved.
    FLoadingAutoBackup = true;
    const QString offered = SubApps::GetSubAppSysConfigParam(
        code, QStringLiteral("individuation"), QStringLiteral("UseAutoBackupLocalDB"));
    // Only "1" and "2" offer the system's own backup. With "1" the stored user setting decides the
    // tick, off by default; with "2" the box is ticked whatever is stored. Without a stored path
    // the folder of the backup page is proposed.
    const bool shown = offered == u"1" || offered == u"2";
    cbxAutoBackup->setVisible(shown);
    edtAutoFolderName->setVisible(shown);
    btnSeltAutoFolder->setVisible(shown);
    if (shown) {
        const QString on = SubApps::GetSubAppUserConfigParam(
            code, QStringLiteral("DBBackup"), QStringLiteral("AutoDBBackup"), QStringLiteral("0"));
        const QString path = SubApps::GetSubAppUserConfigParam(
            code, QStringLiteral("DBBackup"), QStringLiteral("AutoDBBackupPath"),
            AutoBackup::PutPathEnd(edtFolderName->text()));
        cbxAutoBackup->setChecked(offered == u"2" || on == u"1");
        edtAutoFolderName->setText(path);
        edtAutoFolderName->setEnabled(cbxAutoBackup->isChecked());
        btnSeltAutoFolder->setEnabled(cbxAutoBackup->isChecked());
    }
    FLoadingAutoBackup = false;
}

void Tfrm_DbBackupRestoreInner::SaveSubAppAutoBackup()
{
    if (FLoadingAutoBackup)
        return;
    const QString section = QStringLiteral("DBBackup");
    // Runs on each change of the path text, so a failure goes to the debug log; a message box
    // could appear at every keystroke. The path is not written when writing the switch has failed.
    if (!SubApps::SetSubAppUserConfigParam(FAppCode, section, QStringLiteral("AutoDBBackup"),
                                           cbxAutoBackup->isChecked() ? QStringLiteral("1")
                                                                      : QStringLiteral("0")) ||
        !SubApps::SetSubAppUserConfigParam(FAppCode, section, QStringLiteral("AutoDBBackupPath"),
                                           AutoBackup::PutPathEnd(edtAutoFolderName->text())))
        KVRuntime::WriteDebugLog(
            QStringLiteral("[SaveSubAppAutoBackup] 无法保存子系统[%1]的自动备份设置")
                .arg(FAppCode));
}

void Tfrm_DbBackupRestoreInner::ShowAutoBackupSettings()
{
    chkAutobakup->setChecked(FAutoBakUpParam->Enable);
    edtBakupPath->setText(FAutoBakUpParam->BackupPath);
    chkBakupNum->setChecked(FAutoBakUpParam->AutoDelete);
    edtLastBakUpCnt->setText(QString::number(FAutoBakUpParam->SaveLastCnt));
    chkNeedTipBeforebakup->setChecked(FAutoBakUpParam->HintWhenBak);
    // setChecked does not send clicked, so the dependent controls have to be enabled or disabled
    // here explicitly.
    UpdateAutoBackupControls();
}

void Tfrm_DbBackupRestoreInner::UpdateAutoBackupControls()
{
    const bool on = chkAutobakup->isChecked();
    for (QWidget* control :
         {static_cast<QWidget*>(chkNeedTipBeforebakup), static_cast<QWidget*>(edtBakupPath),
          static_cast<QWidget*>(btnAutoSeleFile), static_cast<QWidget*>(edtLastBakUpCnt),
          static_cast<QWidget*>(btnbakUpCellUp), static_cast<QWidget*>(btnbakUpCellDown),
          static_cast<QWidget*>(chkBakupNum)})
        control->setEnabled(on);
}

void Tfrm_DbBackupRestoreInner::SetDefaultAutoBackupPath()
{
    // Fills the edit only; the stored settings stay as they are until the user saves. A path that
    // was read from the configuration is kept.
    if (edtBakupPath->text().isEmpty())
        edtBakupPath->setText(AutoBackupConfig::GetDefaultBackupDrive() +
                              QStringLiteral("Quenzor/DataBackup"));
}

void Tfrm_DbBackupRestoreInner::StepBackupCount(int step)
{
    // An unreadable field counts as 10, so one step up gives 11. There is no lower limit here: "1"
    // steps down to 0, which CheckAutoBackupSettings refuses if old backups are to be deleted.
    edtLastBakUpCnt->setText(QString::number(countOr(edtLastBakUpCnt->text(), 10) + step));
}

bool Tfrm_DbBackupRestoreInner::CheckAutoBackupSettings()
{
    // With the automatic backup off, the path and count are not used, so they do not have to be
    // valid and switching it off can always be saved.
    if (!chkAutobakup->isChecked())
        return true;
    const QString path = edtBakupPath->text().trimmed();
    if (path.isEmpty()) {
        KVRuntime::InfoMsgBox(QStringLiteral("备份到选择路径不允许为空！"));
        edtBakupPath->setFocus();
        return false;
    }
    // mkpath creates missing folders and also succeeds for a folder that exists, so this message
    // appears only when the folder cannot be created.
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir()) {
        KVRuntime::InfoMsgBox(QStringLiteral("备份到选择路径不存在！"));
        edtBakupPath->setFocus();
        return false;
    }
    // The fallback is 0 here, not 10, so an empty or unreadable count is refused instead of
    // silently becoming 10. The count matters only if old backups are deleted.
    if (chkBakupNum->isChecked() && countOr(edtLastBakUpCnt->text(), 0) <= 0) {
        KVRuntime::InfoMsgBox(QStringLiteral("自动备份保留份数不能小于1，请检查。"));
        edtLastBakUpCnt->setFocus();
        return false;
    }
    return true;
}

void Tfrm_DbBackupRestoreInner::SaveAutoBackupSettings()
{
    if (!CheckAutoBackupSettings())
        return;
    FAutoBakUpParam->Enable = chkAutobakup->isChecked();
    FAutoBakUpParam->BackupPath = edtBakupPath->text();
    // Reached with an unreadable count only when the check above did not apply, because the
    // automatic backup or the deletion is off; 10 is then stored.
    FAutoBakUpParam->SaveLastCnt = countOr(edtLastBakUpCnt->text(), 10);
    FAutoBakUpParam->HintWhenBak = chkNeedTipBeforebakup->isChecked();
    FAutoBakUpParam->AutoDelete = chkBakupNum->isChecked();
    if (FAutoBakUpParam->SaveToFile()) {
        KVRuntime::InfoMsgBox(QStringLiteral("保存成功。"));
    } else {
        KVRuntime::InfoMsgBox(QStringLiteral("保存失败！"));
        KVRuntime::WriteDebugLog(FAutoBakUpParam->LastError());
    }
}

bool Tfrm_DbBackupRestoreInner::CheckChoice()
{
    // The first condition that holds decides, so a missing system is reported before a missing
    // connection. The null pointer stands for a complete choice.
    const char* refusal = cbDBConnName->count() == 0          ? "109001"
                          : cbSystemName->currentIndex() <= 0 ? "109002"
                          : cbDBConnName->currentIndex() <= 0 ? "109003"
                                                              : nullptr;
    if (refusal)
        ModuleInforMsg(QString::fromLatin1(refusal), QString(),
                       KVRuntime::MB_OK | KVRuntime::MB_ICONINFORMATION);
    return !refusal;
}

// Prepares the folder, closes the databases, has the tool make the backup and reopens them.
// Everything that can still turn the backup down happens before the databases are closed, so a
// refusal or a cancel leaves the session untouched.
void Tfrm_DbBackupRestoreInner::DoBackup()
{
    if (!CheckChoice())
        return;
    const QString folder = edtFolderName->text();
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        ModuleInforMsg(QStringLiteral("109005"), QString(),
                       KVRuntime::MB_OK | KVRuntime::MB_ICONWARNING);
        return;
    }
    const QString file = AutoBackup::PutPathEnd(folder) +
                         QStringLiteral("Backup_%1_%2_%3.dat")
                             .arg(FAppCode, FConnName,
                                  KVRuntime::ChinaNow().toString(QStringLiteral("yyyyMMddHHmmss")));
    if (QFileInfo::exists(file)) {
        const auto answer = ModuleInforMsg(QStringLiteral("109006"), file,
                                           KVRuntime::MB_OKCANCEL | KVRuntime::MB_ICONQUESTION);
        if (answer == KVMessageBox::Cancel)
            return;
        // Makes an existing read-only file writable for its owner, so that it can be replaced.
        if (answer == KVMessageBox::Ok)
            QFile::setPermissions(file, QFile::permissions(file) | QFile::WriteOwner);
    }
    TResotrParams job;
    job.Kind = QStringLiteral("4");
    job.ManualBackupPath = folder;
    // The form differs by target: all systems give "ALL_ALLDBFILE", while a system with code "X"
    // gives "X_ALL" whichever connection is chosen.
    job.Params =
        FAppCode == u"ALL" ? QStringLiteral("ALL_") + FConnName : FAppCode + QStringLiteral("_ALL");

    ShowSplashStatus(QStringLiteral("正在关闭数据库，请勿强制终止软件..."));
    KVRuntime::CloseAllDBConn();
    CloseSplashStatus();
    const KVProcess::Outcome outcome = DataMgr::RunManualBackup(job.ManualBackupPath, job.Params);
    // Must come before the outcome is looked at: the function returns early on success, and the
    // databases have to be open again on every path.
    reopenDatabases();
    if (outcome.succeeded())
        return;
    // A tool that ran to its end has said in its own box how the backup went; one that did not
    // start or did not end can have said nothing.
    const bool ended = outcome.started && !outcome.timedOut && outcome.error.isEmpty();
    const QString reason =
        ended ? QStringLiteral("数据管理工具返回%1").arg(outcome.exitCode) : outcome.error;
    KVRuntime::WriteDebugLog(QStringLiteral("[DoBackup] ") + reason);
    // A tool that ended with code 3, say, is only logged here, as it has already spoken for
    // itself; one that failed to start or timed out also gets a box.
    if (!ended)
        KVRuntime::ErrorMsgBox(QStringLiteral("数据备份失败：") + reason);
}

void Tfrm_DbBackupRestoreInner::ChooseBackupFile(const QString& path)
{
    edtFileName->setText(path);
    const QFileInfo file(path);
    const QString named = DbRestore::ExtractBackupTime(file.fileName());
    QDateTime time = QDateTime::fromString(named, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The automatic backup, replaced at every close, carries nines in place of its time: the
    // time it was written is its file's, shown in the suite's time as the names are.
    if (!time.isValid() && named.startsWith(QStringLiteral("9999-99-99")) && file.isFile())
        time = KVRuntime::ChinaTime(file.lastModified().toUTC());
    // A name without a readable time does not prevent the choice; both labels then show dashes.
    // The device text is fixed and appears whenever a time is known, without looking at the drive.
    backupTime->setText(time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                       : QStringLiteral(" ——"));
    deviceType->setText(time.isValid() ? QStringLiteral("本地磁盘/网络共享目录")
                                       : QStringLiteral(" ——"));
}

// Changes no database itself: it checks the choice, asks for confirmation and stores a request,
// since the files are in use while the program runs.
void Tfrm_DbBackupRestoreInner::DoRestore()
{
    if (!CheckChoice())
        return;
    const QString path = edtFileName->text();
    if (path.isEmpty()) {
        ModuleInforMsg(QStringLiteral("109013"), QString(),
                       KVRuntime::MB_OK | KVRuntime::MB_ICONINFORMATION);
        return;
    }
    if (!KVRuntime::ConfirmMsgBoxA(QStringLiteral(
            "即将进行数据库恢复操作，请确认是否选择正确的数据库，一旦操作将不可逆转。"
            "您确定继续进行吗？")))
        return;
    DbRestore::RestoreChoice choice;
    choice.appCode = FAppCode;
    choice.baseAppCode = SubApps::BaseAppCode();
    for (const SubApps::TDBConnInfo& connection : FConnections)
        choice.connNames << connection.name;
    // The index still counts the prompt entry, so 1 stands for the first name in connNames.
    choice.connIndex = cbDBConnName->currentIndex();
    choice.dbFile = FDBFile;
    // Tested before anything is stored, so a file that does not fit the chosen target leaves no
    // request behind.
    if (!DbRestore::AcceptsRestoreFile(choice, path)) {
        ModuleInforMsg(QStringLiteral("109016"), QString(),
                       KVRuntime::MB_OK | KVRuntime::MB_ICONWARNING);
        return;
    }
    DbRestore::StoreRestoreRequest(DbRestore::BuildRestoreRequest(path));
    KVRuntime::InfoMsgBox(QStringLiteral("为确保数据恢复的正确性，请您关闭软件，重新登录，"
                                         "系统将在本软件关闭后自动进行数据恢复操作。"));
}
