/*
 * Lets the user pick a folder from a tree of the file system and hands the choice to a caller that
 * waits for it. Each change of the tree's current item runs one slot, which checks the free space,
 * switches the confirm button and fills the path line. SelectFolderDialog drives the order:
 * create, set title and start folder, show, read the tree, free.
 */
#include "settings/f_SelectFileFolder.h"

#include "platform/KVPaths.h"
#include "runtime/KVSharedServices.h"

#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QVBoxLayout>

Tfrm_SelectFileFolder::Tfrm_SelectFileFolder(QWidget* owner) : Tfrm_CustomDlgNew(owner)
{
    setObjectName(QStringLiteral("frm_SelectFileFolder"));
    SetTitle(QStringLiteral("选择目录"));
    SetClientSize(351, 290);

    folderModel = new QFileSystemModel(this);
    folderModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    // With an empty root path, and no root index set on the view, the tree starts above the
    // volumes and not inside one folder.
    folderModel->setRootPath(QString());
    stvLocalDisk = new QTreeView(pnl_client);
    stvLocalDisk->setModel(folderModel);
    stvLocalDisk->setAccessibleName(QStringLiteral("选择目录"));
    // Column 0 is the name; size, type and date follow and are hidden.
    for (int column = 1; column < folderModel->columnCount(); ++column)
        stvLocalDisk->hideColumn(column);
    stvLocalDisk->header()->hide();

    pnlFilePath = new QWidget(pnl_client);
    auto* pathRow = new QHBoxLayout(pnlFilePath);
    pathRow->setContentsMargins(0, 0, 0, 0);
    pathRow->addWidget(new QLabel(QStringLiteral("选定的目录："), pnlFilePath));
    edtFilePath = new QLineEdit(pnlFilePath);
    edtFilePath->setReadOnly(true);
    pathRow->addWidget(edtFilePath, 1);

    auto* client = new QVBoxLayout(pnl_client);
    client->setContentsMargins(8, 8, 8, 8);
    client->addWidget(stvLocalDisk, 1);
    client->addWidget(pnlFilePath);

    sBtnOK = new TModalSpeedButton(QStringLiteral("确定"), pnl_bottom, FromTColor(0xCC7A00));
    auto* bottom = new QHBoxLayout(pnl_bottom);
    bottom->addStretch(1);
    bottom->addWidget(sBtnOK);
    // The button starts disabled and the change slot enables it, so a usable folder must first
    // become current.
    sBtnOK->setEnabled(false);
    connect(sBtnOK, &QPushButton::clicked, this, &QDialog::accept);
    // This has to follow setModel, which gives the view a new selection model; an earlier
    // connection would watch the wrong object.
    connect(stvLocalDisk->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &Tfrm_SelectFileFolder::stvLocalDiskChange);
}

bool Tfrm_SelectFileFolder::HasFreeSpace(const QString& path)
{
    // Without a current item the model gives an empty path, which is not absolute, so the disk is
    // not asked and the answer is false.
    return QDir::isAbsolutePath(path) && KVRuntime::MDiskFree(path) > 0;
}

QString Tfrm_SelectFileFolder::AddBackslash(const QString& path)
{
    return KVPaths::withTrailingSlash(path);
}

QString Tfrm_SelectFileFolder::CurrentFolder() const
{
    return AddBackslash(folderModel->filePath(stvLocalDisk->currentIndex()));
}

void Tfrm_SelectFileFolder::SetCurrentFolder(const QString& folder)
{
    // A folder the model does not find gives an invalid index, and the tree stays where it was.
    const QModelIndex index = folderModel->index(folder);
    if (index.isValid()) {
        stvLocalDisk->setCurrentIndex(index);
        stvLocalDisk->scrollTo(index);
    }
}

void Tfrm_SelectFileFolder::stvLocalDiskChange()
{
    const QString folder = folderModel->filePath(stvLocalDisk->currentIndex());
    const bool usable = HasFreeSpace(folder);
    sBtnOK->setEnabled(usable);
    edtFilePath->setText(usable ? AddBackslash(folder) : QString());
}

bool SelectFolderDialog(const QString& title, const QString& initialFolder, QString& folder)
{
    auto* dialog = Tfrm_SelectFileFolder::Create<Tfrm_SelectFileFolder>(nullptr);
    // On this path folder keeps the value the caller gave it.
    if (!dialog)
        return false;
    dialog->SetTitle(title.isEmpty() ? QStringLiteral("选择目录") : title);
    const QString initial = KVRuntime::ValidatePathName(initialFolder);
    // The text is set before the tree, because moving the tree runs the change slot, which writes
    // the path line itself.
    dialog->edtFilePath->setText(initial);
    if (!initial.isEmpty())
        dialog->SetCurrentFolder(initial);
    const bool confirmed = dialog->ShowModal() == QDialog::Accepted;
    // Read before Free, since CurrentFolder needs the dialog's tree and model.
    folder = dialog->CurrentFolder();
    Tfrm_CustomDlgNew::Free(dialog);
    return confirmed;
}
