/*
 * Builds the window in which a person chooses the backup folder, starts a backup or opens the
 * restore window, and sets when backups are made on exit and how many are kept. The constructor
 * lays out the controls and connects them; each showing then fills them from the configuration
 * through LoadSettings. From there edits go straight back to GetConfigMgr, with no save button.
 * One flag, m_loading, separates the two directions, so that values being loaded are not written
 * back as if a person had entered them. The path takes its own route: typing updates the
 * free-space label, and leaving the field creates the folder if needed and stores it.
 */
#include "datamgr/DMMainForm.h"

#include "datamgr/DMCatalogue.h"
#include "datamgr/DMConfig.h"
#include "datamgr/DMFilesXml.h"
#include "datamgr/DMFolderBackup.h"
#include "datamgr/DMRecoverForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <memory>

namespace DataMgr {
namespace {

// The slot behind MainForm(). It is a QPointer, so it turns null by itself when the form is
// destroyed and callers get nullptr instead of a dangling pointer. A form constructed later takes
// the slot over.
QPointer<Tfrm_main>& current()
{
    static QPointer<Tfrm_main> form;
    return form;
}

QPushButton* bigButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setMinimumSize(200, 64);
    QFont font = button->font();
    font.setPixelSize(18);
    button->setFont(font);
    return button;
}

} // namespace

// A negative count stands for an unknown size and gives an empty text. The division drops the
// remainder: 5000000 bytes give "4M", and anything under 1048576 bytes gives "0M".
QString FreeSpaceText(qint64 freeBytes)
{
    return freeBytes < 0 ? QString() : QString::number(freeBytes / 1048576) + u'M';
}

Tfrm_main* MainForm()
{
    return current().data();
}

// The path, size and numbers set here are placeholders until the first show event loads the real
// ones. They are set before the signals are connected, because m_loading is still false here and a
// connected setValue would write the placeholder into the settings.
Tfrm_main::Tfrm_main(QWidget* parent) : Tfrm_base(parent)
{
    current() = this;
    setWindowTitle(QStringLiteral("一键数据备份"));
    SetTitle(QString::fromUtf8(ToolTitle));
    setFixedWidth(680);
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(20, 12, 20, 12);

    auto* pathRow = new QHBoxLayout();
    auto* pathCaption = new QLabel(QStringLiteral("一键数据库备份路径："), Body());
    pathRow->addWidget(pathCaption);
    m_path = new QLineEdit(QStringLiteral("D:\\QuenZorBackUp"), Body());
    m_path->setObjectName(QStringLiteral("edtPath"));
    pathCaption->setBuddy(m_path);
    pathRow->addWidget(m_path, 1);
    auto* browse = BrowseLink(Body());
    browse->setObjectName(QStringLiteral("KestrionLabel2"));
    pathRow->addWidget(browse);
    layout->addLayout(pathRow);
    auto* sizeRow = new QHBoxLayout();
    sizeRow->addWidget(new QLabel(QStringLiteral("备份区可用空间："), Body()));
    m_size = new QLabel(QStringLiteral("1024M"), Body());
    m_size->setObjectName(QStringLiteral("LabelSize"));
    m_size->setStyleSheet(QStringLiteral("color: red;"));
    sizeRow->addWidget(m_size);
    sizeRow->addStretch();
    m_showSettings = new QPushButton(QStringLiteral("  设置"), Body());
    m_showSettings->setObjectName(QStringLiteral("IBtnSetting1"));
    m_hideSettings = new QPushButton(QStringLiteral("  设置"), Body());
    m_hideSettings->setObjectName(QStringLiteral("IBtnSetting2"));
    sizeRow->addWidget(m_showSettings);
    sizeRow->addWidget(m_hideSettings);
    layout->addLayout(sizeRow);

    auto* buttons = new QHBoxLayout();
    m_backup = bigButton(QStringLiteral("一键备份"), QStringLiteral("btnBackup"), Body());
    m_recover = bigButton(QStringLiteral("数据恢复"), QStringLiteral("btnRecover"), Body());
    buttons->addStretch();
    buttons->addWidget(m_backup);
    buttons->addSpacing(40);
    buttons->addWidget(m_recover);
    buttons->addStretch();
    layout->addStretch();
    layout->addLayout(buttons);
    layout->addStretch();

    m_settings = new QWidget(Body());
    m_settings->setObjectName(QStringLiteral("pnlSetting"));
    m_settings->setFixedHeight(155);
    auto* grid = new QGridLayout(m_settings);
    grid->addWidget(new QLabel(QStringLiteral("软件退出备份设置："), m_settings), 0, 0);
    m_remind = new QRadioButton(QStringLiteral("退出时提醒备份"), m_settings);
    m_remind->setObjectName(QStringLiteral("chkRemindBackup"));
    m_auto = new QRadioButton(QStringLiteral("退出时自动备份"), m_settings);
    m_auto->setObjectName(QStringLiteral("chkExitAutoBackup"));
    m_none = new QRadioButton(QStringLiteral("退出时不备份"), m_settings);
    m_none->setObjectName(QStringLiteral("chkNoBackup"));
    grid->addWidget(m_remind, 0, 1);
    grid->addWidget(m_auto, 0, 2);
    grid->addWidget(m_none, 0, 3);
    // The ids 1, 2 and 3 are the values stored by SetBackupSettingType, and SettingRadio maps them
    // back to buttons; change both together.
    auto* group = new QButtonGroup(m_settings);
    group->addButton(m_remind, 1);
    group->addButton(m_auto, 2);
    group->addButton(m_none, 3);
    m_reminder = new QCheckBox(QStringLiteral("离上次备份时间"), m_settings);
    m_reminder->setObjectName(QStringLiteral("ReminderCB"));
    m_maxDay = new QSpinBox(m_settings);
    m_maxDay->setObjectName(QStringLiteral("edtMaxDay"));
    // The spin box clamps what it is given: a stored 12000 loads as 9999, and since m_loading is
    // set at that time the stored value stays 12000 until a person changes the number.
    m_maxDay->setRange(0, 9999);
    m_maxDay->setValue(30);
    m_maxDay->setAccessibleName(QStringLiteral("提醒备份天数"));
    auto* dayRow = new QHBoxLayout();
    dayRow->addWidget(m_reminder);
    dayRow->addWidget(m_maxDay);
    dayRow->addWidget(new QLabel(QStringLiteral("天后提醒备份"), m_settings));
    dayRow->addStretch();
    grid->addLayout(dayRow, 1, 0, 1, 4);
    m_fileNum = new QSpinBox(m_settings);
    m_fileNum->setObjectName(QStringLiteral("edtLocalFileBackupNum"));
    m_fileNum->setRange(0, 9999);
    m_fileNum->setValue(3);
    auto* numRow = new QHBoxLayout();
    auto* numCaption = new QLabel(QStringLiteral("本地保留备份文件数量："), m_settings);
    numCaption->setBuddy(m_fileNum);
    numRow->addWidget(numCaption);
    numRow->addWidget(m_fileNum);
    numRow->addWidget(new QLabel(QStringLiteral("份"), m_settings));
    numRow->addStretch();
    grid->addLayout(numRow, 2, 0, 1, 4);
    layout->addWidget(m_settings);

    connect(m_showSettings, &QPushButton::clicked, this, [this] { ShowSettings(true); });
    connect(m_hideSettings, &QPushButton::clicked, this, [this] { ShowSettings(false); });
    connect(group, &QButtonGroup::idClicked, this, [this](int id) {
        if (!m_loading)
            GetConfigMgr().SetBackupSettingType(id);
    });
    // Enabling the day field stays outside the m_loading test, as it must follow the check box
    // during loading too; just the write to the settings is held back.
    connect(m_reminder, &QCheckBox::toggled, this, [this](bool on) {
        m_maxDay->setEnabled(on);
        if (!m_loading)
            GetConfigMgr().SetIsReminder(on);
    });
    connect(m_maxDay, &QSpinBox::valueChanged, this, [this](int days) {
        if (!m_loading)
            GetConfigMgr().SetReminderDay(days);
    });
    connect(m_fileNum, &QSpinBox::valueChanged, this, [this](int count) {
        if (!m_loading)
            GetConfigMgr().SetFileNumMax(count);
    });
    // textChanged also fires for setText, while editingFinished comes from Return or from losing
    // the focus. Loading a path therefore reaches pathEdited but not pathLeft.
    connect(m_path, &QLineEdit::textChanged, this, [this] { pathEdited(); });
    connect(m_path, &QLineEdit::editingFinished, this, [this] { pathLeft(); });
    connect(browse, &QLabel::linkActivated, this, [this] {
        const QString folder = SelectFolder(this, QStringLiteral("选择保存路径"), m_path->text());
        if (folder.isEmpty())
            return;
        if (!CheckPath(folder))
            ShowHintOk(QStringLiteral("路径错误或无法创建，请检查。"));
        else
            m_path->setText(WithSlash(folder));
        activateWindow();
    });
    connect(m_backup, &QPushButton::clicked, this, [this] { backUp(); });
    connect(m_recover, &QPushButton::clicked, this, [this] { openRecover(); });
    setFixedHeight(MainHeightWithoutSettings);
    ShowSettings(true);
}

Tfrm_main::~Tfrm_main()
{
    const QString safeFiles = GetSafeFileFolder();
    if (QFileInfo(safeFiles).isDir())
        DiscardWorkFolder(safeFiles);
}

// Any type other than 1 or 2 gives the "no backup" button, so the result is not null once the form
// is built.
QRadioButton* Tfrm_main::SettingRadio(int type) const
{
    return type == 1 ? m_remind : type == 2 ? m_auto : m_none;
}

// The two settings buttons share one place in the row, and exactly one is shown: the one that
// switches to the other state. The window height is fixed, so it must be set anew each time: 353
// without the panel, 353 + 155 = 508 with it.
void Tfrm_main::ShowSettings(bool visible)
{
    m_settings->setVisible(visible);
    m_showSettings->setVisible(!visible);
    m_hideSettings->setVisible(visible);
    setFixedHeight(visible ? m_settings->height() + MainHeightWithoutSettings
                           : MainHeightWithoutSettings);
}

void Tfrm_main::LoadSettings()
{
    m_loading = true;
    TConfigMgr& config = GetConfigMgr();
    const int type = config.GetBackupSettingType();
    // A stored type outside 1 to 3, such as 0 or 7, is shown as type 3 and is not corrected in the
    // settings.
    SettingRadio(type >= 1 && type <= 3 ? type : 3)->setChecked(true);
    m_path->setText(QDir::toNativeSeparators(config.GetBackupPath()));
    m_maxDay->setValue(config.GetReminderDay());
    m_fileNum->setValue(config.GetFileNumMax());
    m_reminder->setChecked(config.GetIsReminder());
    // Needed besides the toggled handler, which does not run when the stored state equals the one
    // the check box already has.
    m_maxDay->setEnabled(m_reminder->isChecked());
    m_loading = false;
    // Comes last because setting the path above cleared the label, and pathEdited skips the
    // refresh while m_loading is set.
    RefreshFreeSpace();
}

void Tfrm_main::showEvent(QShowEvent* event)
{
    Tfrm_base::showEvent(event);
    LoadSettings();
}

void Tfrm_main::RefreshFreeSpace()
{
    const QString folder = LocalPath(m_path->text().trimmed());
    m_size->setText(folder.isEmpty() ? QString()
                                     : FreeSpaceText(TDbfileTools::GetFreeSpace(folder)));
}

void Tfrm_main::pathEdited()
{
    // Cleared first, so that the figure of the previous folder does not stand beside a path that
    // is no folder yet.
    m_size->clear();
    // Only the folder the person has finished typing is kept, or made (pathLeft): the folders
    // along the way to it are none of the settings, and typing makes no folder.
    if (!m_loading && QFileInfo(LocalPath(m_path->text().trimmed())).isDir())
        RefreshFreeSpace();
}

// Returns false just when the folder cannot be created; the focus then goes back to the field and
// the stored path stays unchanged. An empty field counts as success but stores nothing, so the
// previous path remains in the settings.
bool Tfrm_main::pathLeft()
{
    const QString folder = LocalPath(m_path->text().trimmed());
    if (folder.isEmpty())
        return true;
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        ShowHintOk(QStringLiteral("路径错误或无法创建，请检查。"));
        m_path->setFocus();
        return false;
    }
    GetConfigMgr().SetBackupPath(WithSlash(folder));
    return true;
}

void Tfrm_main::backUp()
{
    QString error;
    // The whole window is disabled during the backup, so a click handled meanwhile cannot start a
    // second one or change the path.
    setEnabled(false);
    const int result = BackupToFolder(m_path->text(), error);
    setEnabled(true);
    RefreshFreeSpace();
    // Result -2 ends without a message; another failure shows its error text if it has one.
    if (result == 0)
        ShowHintOk(QStringLiteral("数据备份完成。"));
    else if (result != -2 && !error.isEmpty())
        ShowHintOk(error);
}

// The restore window has this form as parent but is owned by the unique_ptr, which deletes it on
// return, before the parent could. The path is set before exec, which blocks until the window
// ends; an accepted restore closes the main window as well.
void Tfrm_main::openRecover()
{
    std::unique_ptr<TDataRecoverBase> recover;
    if (IsRunAtDevice())
        recover = std::make_unique<TfrmDataRecover>(this);
    else
        recover = std::make_unique<Tfrm_DataRecoverPC>(this);
    recover->SetPath(WithSlash(LocalPath(m_path->text().trimmed())));
    if (recover->exec() == QDialog::Accepted)
        close();
}

} // namespace DataMgr
