// A small modal dialog to pick the folder of a backup; a folder can be confirmed only on a
// volume with free space.
#pragma once

#include "uikit/f_CustomDlgNew.h"

class QFileSystemModel;
class QLineEdit;
class QTreeView;

class Tfrm_SelectFileFolder : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    explicit Tfrm_SelectFileFolder(QWidget* owner = nullptr);

    static bool HasFreeSpace(const QString& path);
    static QString AddBackslash(const QString& path);

    // The folder the tree points at, with a trailing '/' ('' for none).
    QString CurrentFolder() const;
    void SetCurrentFolder(const QString& folder);

    QTreeView* stvLocalDisk = nullptr;
    QFileSystemModel* folderModel = nullptr;
    QWidget* pnlFilePath = nullptr;
    QLineEdit* edtFilePath = nullptr;
    QPushButton* sBtnOK = nullptr;

private:
    void stvLocalDiskChange();
};

// Shows the dialog ("选择目录" without a title); folder receives the tree's folder whatever the
// answer. True when confirmed.
bool SelectFolderDialog(const QString& title, const QString& initialFolder, QString& folder);
