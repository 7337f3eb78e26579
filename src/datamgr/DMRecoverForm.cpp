/*
 * Builds the two restore dialogs, one for the PC and one for the portable device, on a shared base
 * with the archive list and the confirmation row. A changed path reloads the list through
 * LoadList, and loadFrom checks one row as the archive to restore. The OK button runs confirm,
 * which tests the typed code and the choice; the options for other kinds of archive run
 * restoreChosenFile. Both end in runRestore, which calls the restore and acts on its result. The
 * derived constructors arrange the parts and leave the first loading of the list to a timer.
 */
#include "datamgr/DMRecoverForm.h"

#include "datamgr/DMConfig.h"
#include "datamgr/DMOtherMgr.h"
#include "uikit/f_FileChooser.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace DataMgr {
namespace {

enum RecoverGridColumn { FileColumn, TimeColumn, SizeColumn, DeleteColumn };

// The English locale gives grouping commas and a decimal point whatever the system's locale is:
// 5120 becomes 5,120.00.
QString backupSizeGrouped(double value)
{
    return QLocale(QLocale::English).toString(value, 'f', 2);
}

} // namespace

QString FormatBackupSize(qint64 bytes, bool deviceStyle)
{
    const QString tail = deviceStyle ? QStringLiteral(" ") : QString();
    if (bytes > 1048576)
        return backupSizeGrouped(double(bytes) / 1048576.0) + QStringLiteral(" MB") + tail;
    if (bytes <= 1024)
        return QString::number(bytes) +
               (deviceStyle ? QStringLiteral(" Byte ") : QStringLiteral(" 字节"));
    return backupSizeGrouped(double(bytes) / 1024.0) + QStringLiteral(" KB") + tail;
}

// 440100 gives true; 440300, an empty code and a code with another beginning give false.
bool ToolboxOptionVisible(const QString& areaCode)
{
    return areaCode.startsWith(QLatin1String("44")) && !areaCode.startsWith(QLatin1String("4403"));
}

TDataRecoverBase::TDataRecoverBase(bool deviceStyle, QWidget* parent)
    : Tfrm_base(parent), m_deviceStyle(deviceStyle)
{
    SetTitle(QStringLiteral("数据恢复"));
    // The panel gets no place in a layout of Body() here; each derived constructor adds
    // archivePanel() where its own design needs it.
    m_archives = new QWidget(Body());
    auto* layout = new QVBoxLayout(m_archives);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* pathRow = new QHBoxLayout();
    if (!deviceStyle)
        pathRow->addWidget(new QLabel(QStringLiteral("备份文件所在目录："), m_archives));
    m_path = new QLineEdit(m_archives);
    m_path->setObjectName(QStringLiteral("edtPath"));
    // On the device the path changes through the browse link or SetPath; the PC dialog also takes
    // typed text.
    m_path->setReadOnly(deviceStyle);
    m_path->setAccessibleName(QStringLiteral("备份文件所在目录"));
    pathRow->addWidget(m_path, 1);
    auto* browse = BrowseLink(m_archives);
    browse->setObjectName(QStringLiteral("lblBrowser"));
    pathRow->addWidget(browse);
    layout->addLayout(pathRow);

    m_grid = new QTreeWidget(m_archives);
    m_grid->setObjectName(QStringLiteral("FVSTGrid"));
    m_grid->setAccessibleName(QStringLiteral("备份文件"));
    m_grid->setRootIsDecorated(false);
    m_grid->setColumnCount(4);
    m_grid->setHeaderLabels({QStringLiteral("备份文件"), QStringLiteral("备份时间"),
                             QStringLiteral("文件大小"), QString()});
    m_grid->header()->setSectionResizeMode(FileColumn, QHeaderView::Stretch);
    m_grid->header()->setStretchLastSection(false);
    m_grid->setColumnWidth(TimeColumn, 150);
    m_grid->setColumnWidth(SizeColumn, 100);
    m_grid->setColumnWidth(DeleteColumn, 30);
    layout->addWidget(m_grid, 1);

    // Typing, browsing and SetPath all reach the list through this signal. Setting the same text
    // again emits nothing and so reloads nothing. LoadList is not called during this constructor,
    // as the device dialog's RestoresCheckedFile reads a radio button that is made later.
    connect(m_path, &QLineEdit::textChanged, this, [this] { LoadList(); });
    connect(browse, &QLabel::linkActivated, this, [this] {
        const QString folder =
            SelectFolder(this, QStringLiteral("选择备份文件所在目录"), m_path->text());
        if (!folder.isEmpty())
            m_path->setText(WithSlash(folder));
    });
    // The check mark follows the current row, so moving with the arrow keys chooses an archive
    // just as a click does.
    connect(m_grid, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { checkRow(item); });
    // The delete cell under the mouse is highlighted and shows the hand.
    m_grid->setMouseTracking(true);
    // Without mouse tracking this signal would come only while a mouse button is held down.
    connect(m_grid, &QTreeWidget::itemEntered, this,
            [this](QTreeWidgetItem* item, int column) { highlightDeleteCell(item, column); });
    // The mouse is over the empty part of the list, where no item is entered; a null item takes
    // back the last highlight and the hand.
    connect(m_grid, &QTreeWidget::viewportEntered, this,
            [this] { highlightDeleteCell(nullptr, -1); });
    connect(m_grid, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        if (column == DeleteColumn)
            DeleteRow(m_grid->indexOfTopLevelItem(item));
    });
}

// Appends the warning, the code row and the buttons to the end of the given layout, so whatever
// must stand above them is added earlier or inserted by index. It also creates m_confirm, so it
// has to run before the dialog uses ConfirmEdit(). A null leftOfCode leaves the left of the code
// row empty.
void TDataRecoverBase::addConfirmation(QVBoxLayout* layout, QWidget* leftOfCode)
{
    // A warning, not a question: the restore asks once, when it starts, naming what goes back
    // and which running programs it closes.
    auto* warning = new QLabel(QStringLiteral("数据恢复后原办税软件中的数据将被覆盖。"), Body());
    warning->setObjectName(QStringLiteral("lblWarning"));
    warning->setWordWrap(true);
    layout->addWidget(warning);
    auto* confirmRow = new QHBoxLayout();
    if (leftOfCode)
        confirmRow->addWidget(leftOfCode);
    confirmRow->addStretch();
    confirmRow->addWidget(new QLabel(
        QStringLiteral("为了慎重操作，请在下框输入\"<span style=\"color:red\">%1</span>\"后再确定")
            .arg(QLatin1String(ConfirmCode)),
        Body()));
    m_confirm = new QLineEdit(Body());
    m_confirm->setObjectName(QStringLiteral("edtok"));
    m_confirm->setMaxLength(20);
    m_confirm->setFixedWidth(80);
    // The caption beside it is rich text, which a screen reader does not take as its name.
    m_confirm->setAccessibleName(QStringLiteral("确认码"));
    confirmRow->addWidget(m_confirm);
    layout->addLayout(confirmRow);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    m_ok = new QPushButton(QStringLiteral("确定"), Body());
    m_ok->setObjectName(QStringLiteral("btnOk"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), Body());
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] { confirm(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TDataRecoverBase::SetPath(const QString& folder)
{
    m_path->setText(folder);
}

void TDataRecoverBase::LoadList()
{
    // When the restore does not use a checked file, the folder passed on is empty instead of the
    // path shown in the edit.
    loadFrom(RestoresCheckedFile() ? m_path->text() : QString());
}

void TDataRecoverBase::loadFrom(const QString& folder)
{
    // Read before the grid is cleared, because clearing deletes the items that hold the check mark
    // and the path.
    const QString previous = CheckedFile();
    m_list = TBakFileMgr::ListBackups(folder);
    m_grid->clear();
    QTreeWidgetItem* checked = nullptr;
    for (const TShellObjectData& entry : std::as_const(m_list)) {
        auto* item = new QTreeWidgetItem(m_grid);
        item->setText(FileColumn, QFileInfo(entry.path).fileName());
        item->setText(TimeColumn, entry.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        item->setText(SizeColumn, FormatBackupSize(entry.size, m_deviceStyle));
        item->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
        item->setIcon(DeleteColumn, style()->standardIcon(QStyle::SP_TrashIcon));
        item->setToolTip(DeleteColumn, QStringLiteral("删除"));
        item->setCheckState(FileColumn, Qt::Unchecked);
        // The cell shows only the file name; CheckedFile and DeleteRow need the full path and take
        // it from here.
        item->setData(FileColumn, Qt::UserRole, entry.path);
        if (entry.path == previous)
            checked = item;
    }
    // The earlier choice survives a reload as long as its path is still listed; otherwise the
    // first row is checked. With an empty list the pointer stays null and checkRow does nothing.
    if (!checked && m_grid->topLevelItemCount() > 0)
        checked = m_grid->topLevelItem(0);
    checkRow(checked);
}

void TDataRecoverBase::highlightDeleteCell(QTreeWidgetItem* item, int column)
{
    const bool onDelete = item && column == DeleteColumn;
    // Every row is set again, so the row the mouse has just left gets its normal icon back without
    // being remembered.
    for (int i = 0; i < m_grid->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_grid->topLevelItem(i);
        row->setIcon(DeleteColumn,
                     style()->standardIcon(onDelete && row == item ? QStyle::SP_DialogDiscardButton
                                                                   : QStyle::SP_TrashIcon));
    }
    if (onDelete)
        m_grid->viewport()->setCursor(Qt::PointingHandCursor);
    else
        m_grid->viewport()->unsetCursor();
}

void TDataRecoverBase::checkRow(QTreeWidgetItem* item)
{
    // The current item can become null, for instance when the grid is emptied; the check marks
    // then stay as they are.
    if (!item)
        return;
    for (int i = 0; i < m_grid->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_grid->topLevelItem(i);
        row->setCheckState(FileColumn, row == item ? Qt::Checked : Qt::Unchecked);
    }
}

QString TDataRecoverBase::CheckedFile() const
{
    // The first checked row in list order decides; with no checked row the result is empty, which
    // confirm turns into a request to choose a file.
    for (int i = 0; i < m_grid->topLevelItemCount(); ++i)
        if (m_grid->topLevelItem(i)->checkState(FileColumn) == Qt::Checked)
            return m_grid->topLevelItem(i)->data(FileColumn, Qt::UserRole).toString();
    return QString();
}

void TDataRecoverBase::DeleteRow(int row)
{
    // An index outside the list, such as -1 for an item that is not found, gives null here.
    QTreeWidgetItem* item = m_grid->topLevelItem(row);
    if (!item)
        return;
    const QString path = item->data(FileColumn, Qt::UserRole).toString();
    // Only the answer 6 goes on to the deletion; any other result leaves file and list alone.
    if (ShowHintYesNo(QStringLiteral("确认是否删除文件“%1”？").arg(QFileInfo(path).fileName())) !=
        6)
        return;
    // A file that has already disappeared is no error: the reload simply drops its row. The list
    // is read again after a failed deletion too, so it shows what is really in the folder.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        ShowHintOk(QStringLiteral("删除文件失败。"));
    LoadList();
}

void TDataRecoverBase::confirm()
{
    // The text must match exactly, including case and spaces. This test comes before the one for
    // the archive, so a wrong code is reported first.
    if (m_confirm->text() != QLatin1String(ConfirmCode)) {
        ShowHintOk(QStringLiteral("请输入%1。").arg(QLatin1String(ConfirmCode)));
        m_confirm->setFocus();
        return;
    }
    // Without a checked archive the engine reads the backup of the device's private area.
    const bool needsFile = RestoresCheckedFile();
    const QString file = needsFile ? CheckedFile() : QString();
    if (needsFile && file.isEmpty()) {
        ShowHintOk(QStringLiteral("请选择要恢复的备份文件。"));
        return;
    }
    runRestore(file, 0);
}

// The file dialog starts in the folder of the path edit, and cancelling it ends the call without a
// message. The kind is passed through to RecoverFromBackupFile: 1 for the .dat backup and 2 for
// the exported database, while confirm uses 0.
void TDataRecoverBase::restoreChosenFile(const QString& filter, int kind)
{
    const QString file = ChooseFileToOpen(this, QString(), m_path->text(), filter);
    if (file.isEmpty())
        return;
    if (!QFileInfo(file).isFile()) {
        ShowHintOk(QStringLiteral("备份文件不存在，请重新选择！"));
        return;
    }
    runRestore(file, kind);
}

void TDataRecoverBase::runRestore(const QString& file, int kind)
{
    QString restartList, error;
    // Keeps the user from starting a second restore or closing the dialog by its buttons while
    // this one runs. It is enabled again before a result is shown.
    setEnabled(false);
    const int result = RecoverFromBackupFile(file, restartList, error, kind);
    setEnabled(true);
    // Only a result of 0 closes the dialog as accepted. The closed programs start after the user
    // has dismissed the message.
    if (result == 0) {
        ShowHintOk(QStringLiteral("数据恢复完成。"));
        RestartClosedApps(restartList);
        accept();
        return;
    }
    // This result leaves the dialog open with neither a message nor a restart.
    if (result == -2)
        return;
    if (!error.isEmpty())
        ShowHintOk(error);
    // After a failure the programs the restore had closed are started again as well, and the
    // dialog stays open for another try.
    RestartClosedApps(restartList);
}

Tfrm_DataRecoverPC::Tfrm_DataRecoverPC(QWidget* parent) : TDataRecoverBase(false, parent)
{
    setWindowTitle(QStringLiteral("数据恢复（PC）"));
    resize(632, 462);
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(archivePanel(), 1);
    m_toolbox = new QPushButton(QStringLiteral("恢复申报工具箱导出数据"), Body());
    m_toolbox->setObjectName(QStringLiteral("btnQcbbg"));
    // The button is created in either case and only hidden, so the code row and the connection
    // below need no special case.
    m_toolbox->setVisible(ToolboxOptionVisible(GetAreaCode()));
    addConfirmation(layout, m_toolbox);
    connect(m_toolbox, &QPushButton::clicked, this,
            [this] { restoreChosenFile(QStringLiteral("晴川百宝格导出数据库 (*)"), 2); });
    // The list is read once the window shows.
    QTimer::singleShot(1, this, [this] {
        // Runs from the event loop, after the constructor has finished and addConfirmation has
        // made the edit that takes the focus. With the dialog as its context the call is dropped
        // if the dialog is destroyed first.
        LoadList();
        ConfirmEdit()->setFocus();
    });
}

TfrmDataRecover::TfrmDataRecover(QWidget* parent) : TDataRecoverBase(true, parent)
{
    setWindowTitle(QStringLiteral("frmDataRecover"));
    resize(588, FullHeight);
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(16, 12, 16, 12);
    m_options = new QWidget(Body());
    m_options->setObjectName(QStringLiteral("PnlOpt"));
    auto* options = new QVBoxLayout(m_options);
    options->setContentsMargins(0, 0, 0, 0);
    // Adds each button to the end of the options layout, so the order of the calls is the order on
    // screen. The shared parent makes the radio buttons exclude each other without a button group.
    const auto option = [this, options](const char* name, const QString& caption) {
        auto* button = new QRadioButton(caption, m_options);
        button->setObjectName(QLatin1String(name));
        options->addWidget(button);
        return button;
    };
    m_fromDevice = option("rbQdk", QStringLiteral("从岚芯匣私密区的备份文件恢复"));
    m_fromComputer = option("rbPc", QStringLiteral("从本机电脑硬盘的备份文件恢复"));
    // Placed between the calls of option so that the archive list stands directly below the choice
    // it belongs to, the backup on the computer's disk.
    options->addWidget(archivePanel(), 1);
    m_fromPack = option("rbRecWnb4", QStringLiteral("从岚芯匣4.0备份文件恢复"));
    m_fromToolbox = option("rbQcbbgx", QStringLiteral("恢复晴川百宝格导出数据"));
    // Checking it from code emits no clicked signal, so it starts no reload; the timer at the end
    // does the first loading.
    m_fromDevice->setChecked(true);
    m_fromToolbox->setVisible(ToolboxOptionVisible(GetAreaCode()));

    auto* toggles = new QHBoxLayout();
    m_optionsDown = new QPushButton(QStringLiteral("  选项"), Body());
    m_optionsDown->setObjectName(QStringLiteral("IBtnOptnDown"));
    m_optionsUp = new QPushButton(QStringLiteral("  选项"), Body());
    m_optionsUp->setObjectName(QStringLiteral("IBtnOptnUp"));
    toggles->addWidget(m_optionsDown);
    toggles->addWidget(m_optionsUp);
    toggles->addStretch();
    addConfirmation(layout, nullptr);
    // addConfirmation has already filled the layout, so the toggle row and the options are
    // inserted at 0 and 1 to stand above the warning.
    layout->insertLayout(0, toggles);
    layout->insertWidget(1, m_options, 1);

    connect(m_optionsDown, &QPushButton::clicked, this, [this] { ShowOptions(true); });
    connect(m_optionsUp, &QPushButton::clicked, this, [this] { ShowOptions(false); });
    connect(m_fromDevice, &QRadioButton::clicked, this, [this] { reloadForOption(); });
    connect(m_fromComputer, &QRadioButton::clicked, this, [this] { reloadForOption(); });
    // Choosing this option opens the file dialog at once. The reload comes first, so the list
    // behind the dialog already fits the new option.
    connect(m_fromPack, &QRadioButton::clicked, this, [this] {
        reloadForOption();
        restoreChosenFile(QStringLiteral("岚芯匣V4.0数据库备份文件(.dat) (*.dat)"), 1);
    });
    connect(m_fromToolbox, &QRadioButton::clicked, this,
            [this] { restoreChosenFile(QStringLiteral("晴川百宝格导出数据库 (*)"), 2); });
    QTimer::singleShot(1, this, [this] { LoadList(); });
}

// The two toggle buttons carry the same caption and take turns: the one on view is the one that
// reverses the present state.
void TfrmDataRecover::ShowOptions(bool visible)
{
    m_options->setVisible(visible);
    m_optionsDown->setVisible(!visible);
    m_optionsUp->setVisible(visible);
    // The height is fixed at one of two values, so hiding the options shrinks the window by
    // OptionsHeight instead of leaving a gap.
    setFixedHeight(visible ? FullHeight : FullHeight - OptionsHeight);
}

bool TfrmDataRecover::RestoresCheckedFile() const
{
    return m_fromComputer->isChecked();
}

// A show made by the program folds the options away. A spontaneous one comes from the window
// system, for instance when a minimized window returns, and keeps them as the user left them.
void TfrmDataRecover::showEvent(QShowEvent* event)
{
    TDataRecoverBase::showEvent(event);
    if (!event->spontaneous())
        ShowOptions(false);
}

// LoadList asks RestoresCheckedFile again, so the list follows the radio button just clicked. Only
// the computer option moves the focus to the code.
void TfrmDataRecover::reloadForOption()
{
    LoadList();
    if (m_fromComputer->isChecked())
        ConfirmEdit()->setFocus();
}

} // namespace DataMgr
