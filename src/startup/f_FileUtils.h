// Folder helpers of the portal: moving and copying trees, file and folder listings, emptying
// and removing folders. They work with absolute paths and never change the process's current
// directory, so they may run on several threads at once. Links are never followed into.
#pragma once

#include "foundation/tools_vund.h"

#include <QString>
#include <QStringList>

// Entry attributes as the listings filter them.
enum TFileAttr : unsigned {
    faReadOnly = 0x01, // not writable by the user
    faHidden = 0x02,   // name starts with "."
    faDirectory = 0x10,
    faArchive = 0x20, // every entry that is not a folder
    faAnyFile = 0x3F,
};

// Moves a file or folder; into the target when the target is an existing folder. An existing
// target file is not replaced. True when the move succeeded.
bool MoveFileOrDir(const QString& source, const QString& target);
// Copies the contents of the source folder into the target folder (created when missing),
// with sub-folders, replacing existing files when asked. True only when every entry was copied.
bool CopyDirTree(const QString& source, const QString& target, bool replaceExisting = true);

// Adds folder/name for every file (not folder) of the folder matching the mask ("*.*" or ""
// for all), names sorted; with `clear` the list is emptied first.
void GetFileList(const QString& folder, const QString& mask, QStringList& list, bool clear);
// Adds the entries of the folder matching the mask whose attributes share a bit with
// `attributes` (every listed entry with includeAll), as full paths or bare names; with recurse
// it descends into each listed folder right after adding it. Hidden entries and folders are
// listed only when their bit is in `attributes`. True when the folder held a matching entry.
bool FindFilesRecursive(const QString& folder, QStringList& list, const QString& mask,
                        unsigned attributes, bool fullPath, bool includeAll, bool recurse);
// The sub-folders, parents before their children when recursing.
bool ListSubFolders(const QString& folder, QStringList& list, bool fullPath, bool recurse);
// Deletes everything in the folder and keeps it; an empty folder is removed itself. False when
// the folder does not exist or an entry could not be deleted.
bool DeleteDirContents(const QString& folder);
// Deletes the folder with its contents; true when it is gone.
bool RemoveDirTree(const QString& folder);
// Leaves the folder empty: its contents are deleted (links removed, never followed into) and a
// missing folder is created. Always 1.
int RecreateDir(const QString& folder);
// Deletes the folder with everything in it, quietly.
void ClearDirFiles(const QString& folder);
// Makes the file writable for the user when it is not.
void ClearReadOnlyAttr(const QString& fileName);
