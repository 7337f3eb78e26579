// The registration files of external systems (<code>AppComs.trd in AppComs/Main/) as read, the
// list of the enabled ones, and the folder, file and environment helpers the external-system
// units share.
#pragma once

#include "foundation/tools_vund.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

// Text fields of the records hold up to this many characters.
inline constexpr int ShortTextLength = 255;

struct T3rdAppInfo
{
    QString code;
    QString name;
    QString rootPath; // ends with '/' when not empty
    QString version;
    bool enabled = false;
    bool visible = false;
};
using T3rdAppInfoList = QList<T3rdAppInfo>;

// Whether a system code can name files: letters, digits, '_' and '-' only (no separators, no
// "..").
bool IsPlainAppCode(const QString& code);
// The installation folder with a trailing '/'.
QString AppFolder();
// <installation>AppComs/Main/<code>AppComs.trd
QString RegistrationFile(const QString& code);
// <installation>AppModules/<code>Trd/
QString SystemRootFolder(const QString& code);
// The registered folder of an external system with a trailing '/'; empty for an unknown code.
QString Get3rdAppPath(const QString& code);

// "MaxSupport3rdAppCount" of [SysCofig], 8 when missing or not a number.
int MaxSupport3rdAppCount();

[[nodiscard]] bool Load3rdAppInfo(const QString& fileName, QString& message, T3rdAppInfo& info);
// The enabled systems in file order, at most MaxSupport3rdAppCount of them.
[[nodiscard]] bool Load3rdAppList(T3rdAppInfoList& list, QString& message);
// "TrdAppMgrMode" of [individuation] is "server" (any case).
bool Get3rdAppMgrMode();

// Names of the plain files of a folder matching the mask ("*" when empty).
QStringList ListFiles(const QString& folder, const QString& mask);
// <installation>Modules
QString GetModulesPath();
// Adds the folder to this process's PATH as an entry of its own, once; RemoveFromEnvPath takes
// every entry naming it out and leaves the others as they were.
void AddToEnvPath(const QString& folder);
void RemoveFromEnvPath(const QString& folder);

// Icons of programs, as the desktop shows them. The icon lists by their number: 0 large, 1 small,
// 2 extra large, 4 jumbo. The edge in pixels of the icons of a list; 0 for no such list.
int GetShellImageList(int size);
// The icon of a file at the size of a list: the icon its desktop entry names (an entry of the
// applications folders whose Exec or TryExec starts the file), else the icon theme's icon of its
// file type; false when neither gives a picture.
bool GetFileIcon(const QString& fileName, QIcon& icon, int size);
// Saves the extra large icon of a program as the ICO file iconFile, its folder made; true when the
// file exists afterwards.
bool SaveExeIcon(const QString& programFile, const QString& iconFile);
