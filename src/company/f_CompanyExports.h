// The bodies of the modules library's company exports: IC-card lines, the taxpayer-id change
// history kept in KV_QYKZXX.BZ, the industry update, the person-account synchronisation after
// a taxpayer-id change, and the outside taxpayer-id change tool.
#pragma once

#include <QString>
#include <QStringList>

// The list (lines separated by CR LF) with the line of the card's serial replaced, or the line
// appended; every line ends with CR LF.
QString AddICCardInfo(const QString& list, const QString& icbh, const QString& iclx,
                      const QString& kpjh, const QString& icseriale);

// The taxpayer id before the company's last change; empty without a change.
QString GetHZOldNsrsbhByQyid(const QString& qyid);
QString GetHZOldNsrsbh(const QString& nsrsbh);
// The current taxpayer id of the company whose former id is `old`; empty when none.
QString GetNsrsbhByHZOldNsrsbh(const QString& old);
// 0, or -1 when the statement fails.
int ChangeHYxx(const QString& qyid, const QString& hydm, const QString& hymc);
// Synchronises the current company's person account after a taxpayer-id change. 0 done or
// nothing to do, -2 wrong edition or no current company, -3 no change, -4 no person,
// -5 refused by the account service; "ResultMsgStr" of params explains.
int SyncHZPersonAccount(QString& params);

// The portal's per-taxpayer parameter store (kept in the common user configuration).
QString KVParamsGet(const QString& code, const QString& nsrsbh, const QString& defaultValue);
[[nodiscard]] bool KVParamsSet(const QString& code, const QString& nsrsbh, const QString& value);

// ---- Taxpayer-id change ----

// The change tool under the application folder.
QString NsrsbhChangeToolPath();
// The tool's arguments: kvpath, oldnsr, newnsr, killkv=1, then each item of the parameter
// string ("&lim%" standing for a semicolon inside an item).
QStringList NsrsbhChangeArguments(const QString& appPath, const QString& oldNsrsbh,
                                  const QString& newNsrsbh, const QString& params);
// Runs the tool and answers its exit code; -1 when it is missing, cannot be started or an id
// is no taxpayer id.
int ChangeNsrsbh(const QString& oldNsrsbh, const QString& newNsrsbh, QString& params);
// "NsrsbhList" = the ids of the change history separated by ","; 0 found, else -1.
int GetHistoryNsrsbhList(const QString& nsrsbh, QString& params);
// Starts the program in its own folder with the arguments (no shell) and waits for it while
// the application's events are processed; its exit code, -1 when it cannot be started.
int RunAndWait(const QString& program, const QStringList& arguments);
