#include "datamgr/DMRecoverForm.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace DataMgr {
namespace {

enum Column { FileColumn, TimeColumn, SizeColumn, DeleteColumn };

QString grouped(double value)
{
    return QLocale(QLocale::English).toString(value, 'f', 2);
}

} // namespace

QString FormatBackupSize(qint64 bytes, bool deviceStyle)
{
    const QString tail = deviceStyle ? QStringLiteral(" ") : QString();
    if (bytes > 1048576)
        return grouped(double(bytes) / 1048576.0) + QStringLiteral(" MB") + tail;
    if (bytes <= 1024)
        return QString::number(bytes) +
               (deviceStyle ? QStringLiteral(" Byte ") : QStringLiteral(" 字节"));
    return grouped(double(bytes) / 1024.0) + QStringLiteral(" KB") + tail;
}

bool ToolboxOptionVisible(const QString& areaCode)
{
    return areaCode.startsWith(QLatin1String("44")) && !areaCode.startsWith(QLatin1String("4403"));
}

Tfrm_DataRecoverPC::Tfrm_DataRecoverPC(QWidget* parent) : Tfrm_base(parent)
{
    setWindowTitle(QStringLiteral("数据恢复（PC）"));
    SetTitle(QStringLiteral("数据恢复"));
    resize(632, 462);
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(16, 12, 16, 12);
    auto* pathRow = new QHBoxLayout();
    pathRow->addWidget(new QLabel(QStringLiteral("备份文件所在目录："), Body()));
    m_path = new QLineEdit(Body());
    m_path->setObjectName(QStringLiteral("edtPath"));
    pathRow->addWidget(m_path, 1);
    auto* browse = new QLabel(QStringLiteral("<a href=\"#\">浏览</a>"), Body());
    browse->setObjectName(QStringLiteral("lblBrowser"));
    pathRow->addWidget(browse);
    layout->addLayout(pathRow);

    m_grid = new QTreeWidget(Body());
    m_grid->setObjectName(QStringLiteral("FVSTGrid"));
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

    auto* warning = new QLabel(
        QStringLiteral("数据恢复后原办税软件中的数据将被覆盖，您确定要进行数据恢复操作吗？"),
        Body());
    warning->setWordWrap(true);
    layout->addWidget(warning);
    auto* confirmRow = new QHBoxLayout();
    m_toolbox = new QPushButton(QStringLiteral("恢复申报工具箱导出数据"), Body());
    m_toolbox->setObjectName(QStringLiteral("btnQcbbg"));
    m_toolbox->setVisible(ToolboxOptionVisible(GetAreaCode()));
    confirmRow->addWidget(m_toolbox);
    confirmRow->addStretch();
    confirmRow->addWidget(new QLabel(
        QStringLiteral("为了慎重操作，请在下框输入\"<span style=\"color:red\">%1</span>\"后再确定")
            .arg(QLatin1String(ConfirmCode)),
        Body()));
    m_confirm = new QLineEdit(Body());
    m_confirm->setObjectName(QStringLiteral("edtok"));
    m_confirm->setMaxLength(20);
    m_confirm->setFixedWidth(80);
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

    connect(m_path, &QLineEdit::textChanged, this, [this] { LoadList(); });
    connect(browse, &QLabel::linkActivated, this, [this] {
        const QString folder =
            SelectFolder(this, QStringLiteral("选择备份文件所在目录"), m_path->text());
        if (!folder.isEmpty())
            m_path->setText(WithSlash(folder));
    });
    connect(m_grid, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { checkRow(item); });
    connect(m_grid, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        if (column == DeleteColumn)
            DeleteRow(m_grid->indexOfTopLevelItem(item));
    });
    connect(m_ok, &QPushButton::clicked, this, [this] { confirm(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_toolbox, &QPushButton::clicked, this, [this] { restoreToolboxExport(); });
    // The list is read once the window shows.
    QTimer::singleShot(1, this, [this] {
        LoadList();
        m_confirm->setFocus();
    });
}

void Tfrm_DataRecoverPC::SetPath(const QString& folder)
{
    m_path->setText(folder);
}

void Tfrm_DataRecoverPC::LoadList()
{
    const QString previous = CheckedFile();
    m_list = TBakFileMgr::ListBackups(m_path->text());
    m_grid->clear();
    QTreeWidgetItem* checked = nullptr;
    for (const TShellObjectData& entry : std::as_const(m_list)) {
        auto* item = new QTreeWidgetItem(m_grid);
        item->setText(FileColumn, QFileInfo(entry.path).fileName());
        item->setText(TimeColumn, entry.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        item->setText(SizeColumn, FormatBackupSize(entry.size, false));
        item->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
        item->setIcon(DeleteColumn, style()->standardIcon(QStyle::SP_TrashIcon));
        item->setToolTip(DeleteColumn, QStringLiteral("删除"));
        item->setCheckState(FileColumn, Qt::Unchecked);
        item->setData(FileColumn, Qt::UserRole, entry.path);
        if (entry.path == previous)
            checked = item;
    }
    if (!checked && m_grid->topLevelItemCount() > 0)
        checked = m_grid->topLevelItem(0);
    checkRow(checked);
}

void Tfrm_DataRecoverPC::checkRow(QTreeWidgetItem* item)
{
    if (!item)
        return;
    for (int i = 0; i < m_grid->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_grid->topLevelItem(i);
        row->setCheckState(FileColumn, row == item ? Qt::Checked : Qt::Unchecked);
    }
}

QString Tfrm_DataRecoverPC::CheckedFile() const
{
    for (int i = 0; i < m_grid->topLevelItemCount(); ++i)
        if (m_grid->topLevelItem(i)->checkState(FileColumn) == Qt::Checked)
            return m_grid->topLevelItem(i)->data(FileColumn, Qt::UserRole).toString();
    return QString();
}

void Tfrm_DataRecoverPC::DeleteRow(int row)
{
    QTreeWidgetItem* item = m_grid->topLevelItem(row);
    if (!item)
        return;
    const QString path = item->data(FileColumn, Qt::UserRole).toString();
    if (ShowHintYesNo(QStringLiteral("确认是否删除文件“%1”？").arg(QFileInfo(path).fileName())) !=
        6)
        return;
    if (QFileInfo::exists(path) && !QFile::remove(path))
        ShowHintOk(QStringLiteral("删除文件失败。"));
    LoadList();
}

void Tfrm_DataRecoverPC::confirm()
{
    if (m_confirm->text() != QLatin1String(ConfirmCode)) {
        ShowHintOk(QStringLiteral("请输入%1。").arg(QLatin1String(ConfirmCode)));
        m_confirm->setFocus();
        return;
    }
    const QString file = CheckedFile();
    if (file.isEmpty()) {
        ShowHintOk(QStringLiteral("请选择要恢复的备份文件。"));
        return;
    }
    runRestore(file, 0);
}

void Tfrm_DataRecoverPC::restoreToolboxExport()
{
    const QString file = QFileDialog::getOpenFileName(this, QString(), m_path->text(),
                                                      QStringLiteral("晴川百宝格导出数据库 (*)"));
    if (file.isEmpty())
        return;
    if (!QFileInfo(file).isFile()) {
        ShowHintOk(QStringLiteral("备份文件不存在，请重新选择！"));
        return;
    }
    runRestore(file, 2);
}

void Tfrm_DataRecoverPC::runRestore(const QString& file, int kind)
{
    QString restartList, error;
    setEnabled(false);
    const int result = RecoverFromBackupFile(file, restartList, error, kind);
    setEnabled(true);
    if (result == 0) {
        ShowHintOk(QStringLiteral("数据恢复完成。"));
        RestartClosedApps(restartList);
        accept();
        return;
    }
    if (result == -2)
        return;
    if (!error.isEmpty())
        ShowHintOk(error);
    RestartClosedApps(restartList);
}

} // namespace DataMgr
