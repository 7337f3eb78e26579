// The portable device's API library as the suite uses it. The device's taxpayers live in
// WNBDevice/taxpayers.json beside the library file, each also described by a file of its own
// (WNBDevice/<taxpayer id>.json). The answers: "Version" from WNBVersion.txt beside the library
// (6.1.0.1 when absent); "AppsInfo" an empty application list; a package store in
// WNBDevice/Apps/ (WNBAddApp, WNBExistApp); the private area a folder
// WNBDevice/SafeFile/ that WNBAppDataBack and WNBAppDataRecover copy into and out of. A file
// WNBFail_<entry> beside the library makes that entry fail with -7. Every call is appended to
// WNBCalls.log.
#include "../OwnFolder.h"
#include "core/f_GlobalDefine.h"
#include "platform/KVExport.h"
#include "startup/WNBDeviceAbi.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace {

// Returned by serve() in place of an entry's own result when that entry's WNBFail_ file is
// present.
constexpr int32_t kInjectedFailure = -7;

// Creates the folder on each call, so callers can open files in it at once. The path ends with a
// slash, so a bare name is appended directly.
QString dataFolder()
{
    const QString folder = OwnLibraryFolder() + QStringLiteral("WNBDevice/");
    QDir().mkpath(folder);
    return folder;
}

QString listFile()
{
    return dataFolder() + QStringLiteral("taxpayers.json");
}

// Upper-casing gives one file per taxpayer whatever case the id arrives in, matching indexOf(),
// which ignores case: "ab12" and "AB12" both lead to AB12.json.
QString taxpayerFile(const QString& nsrsbh)
{
    return dataFolder() + nsrsbh.toUpper() + QStringLiteral(".json");
}

// Opens and closes the log within the call, so no handle is held between calls. A log that cannot
// be opened is skipped and does not change the entry's result.
void record(const char* entry, const QString& detail = QString())
{
    QFile log(OwnLibraryFolder() + QStringLiteral("WNBCalls.log"));
    if (log.open(QIODevice::Append | QIODevice::Text))
        log.write(QByteArray(entry) + ' ' + detail.toUtf8() + '\n');
}

// Looks at the disk on every call, so a failure can be switched on and off while the library stays
// loaded. Only the file's existence counts; its content is not read.
bool failing(const char* entry)
{
    return QFile::exists(OwnLibraryFolder() + QStringLiteral("WNBFail_") +
                         QString::fromLatin1(entry));
}

// A null structure or null data pointer reads as empty text, which lets the exports without a
// buffer pass nullptr through plain().
QString read(const KvOutsideText* text)
{
    return text && text->data ? ReadBufferText(text->data, text->capacity) : QString();
}

// The same buffer carries the request in and the answer out, so an entry must read what it needs
// before it replies. Without a buffer the result is returned unchanged; with one, an answer that
// cannot be written turns any result, a failure code included, into KvResultTooLarge.
int32_t reply(KvOutsideText* text, const QString& answer, int32_t result = KvResultOk)
{
    if (!text || !text->data)
        return result;
    return WriteBufferText(text->data, text->capacity, answer) ? result : KvResultTooLarge;
}

// A missing file, unparsable content or an absent "taxpayers" member all end as an empty array, so
// the first WNBAddTaxpayer needs no prepared list.
QJsonArray taxpayers()
{
    QFile file(listFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll())
        .object()
        .value(QLatin1String("taxpayers"))
        .toArray();
}

// Wraps the array in an object under "taxpayers", the shape taxpayers() reads back. The list,
// all.json and the single-taxpayer files share it, the last with an array of one.
bool writeJson(const QString& path, const QJsonArray& list)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(QJsonDocument(QJsonObject{{QStringLiteral("taxpayers"), list}}).toJson()) >=
               0;
}

// Gives the position of the first entry with this id, ignoring case, or -1. Callers must test for
// -1 before using it as an index.
int indexOf(const QJsonArray& list, const QString& nsrsbh)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i]
                .toObject()
                .value(QLatin1String("nsrsbh"))
                .toString()
                .compare(nsrsbh, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The common course of an entry: recorded, failing on request.
template <typename Work> int32_t serve(const char* entry, KvOutsideText* text, Work work)
{
    // Must come before the work, whose answer overwrites the request in the buffer. Being ahead of
    // the failure check, it logs refused calls too.
    record(entry, read(text));
    // The work is skipped altogether here, so an injected failure leaves the taxpayer files and
    // the package store as they were.
    if (failing(entry))
        return reply(text,
                     SetFuncParamsValue(QString(), QStringLiteral("ResultMsgStr"),
                                        QStringLiteral("device refused")),
                     kInjectedFailure);
    return work();
}

// Echoes the request back as the answer with KvResultOk. With a null text nothing is written, and
// just the log line and the result code remain.
int32_t plain(const char* entry, KvOutsideText* text)
{
    return serve(entry, text, [&] { return reply(text, read(text)); });
}

} // namespace

// Answers with the path of a JSON file, not with the data itself. An unknown id still gets
// KvResultOk and a path, so the caller has to check that the file exists.
KV_EXPORT_C int32_t WNBGetTaxpayer(KvOutsideText* text)
{
    return serve("WNBGetTaxpayer", text, [&] {
        const QString nsrsbh = GetFuncParamsValue(read(text), QStringLiteral("nsrsbh"));
        QString file;
        if (nsrsbh.isEmpty()) {
            // A snapshot of the list, rewritten at each request without an id; later additions and
            // deletions do not reach it until the next such request.
            file = dataFolder() + QStringLiteral("all.json");
            if (!writeJson(file, taxpayers()))
                return reply(text, QString(), KvResultFailed);
        } else {
            file = taxpayerFile(nsrsbh); // missing for a taxpayer the device does not know
        }
        return reply(text, SetFuncParamsValue(QString(), QStringLiteral("taxpayerfile"), file));
    });
}

// Adds or replaces by id, ignoring case: after "AB12", adding "ab12" overwrites that entry in
// place and the list keeps its length.
KV_EXPORT_C int32_t WNBAddTaxpayer(KvOutsideText* text)
{
    return serve("WNBAddTaxpayer", text, [&] {
        const QString request = read(text);
        const QString nsrsbh = GetFuncParamsValue(request, QStringLiteral("nsrsbh"));
        if (nsrsbh.isEmpty())
            return reply(text, QStringLiteral("ResultMsgStr=nsrsbh missing;"), KvResultFailed);
        // Built from the request alone and not merged with a stored entry, so the earlier nsrmc
        // and zonecode are not carried over.
        const QJsonObject entry{
            {QStringLiteral("nsrsbh"), nsrsbh},
            {QStringLiteral("nsrmc"), GetFuncParamsValue(request, QStringLiteral("nsrmc"))},
            {QStringLiteral("zonecode"), GetFuncParamsValue(request, QStringLiteral("zonecode"))}};
        QJsonArray list = taxpayers();
        const int at = indexOf(list, nsrsbh);
        if (at >= 0)
            list[at] = entry;
        else
            list.append(entry);
        // The list is written first, and a failure there stops before the taxpayer's own file is
        // touched.
        if (!writeJson(listFile(), list) || !writeJson(taxpayerFile(nsrsbh), QJsonArray{entry}))
            return reply(text, QString(), KvResultFailed);
        return reply(text, QString());
    });
}

// Deleting an unknown id succeeds: the list is written back unchanged. The result depends on
// writing the list, not on whether the taxpayer's file was there to remove.
KV_EXPORT_C int32_t WNBDelTaxpayer(KvOutsideText* text)
{
    return serve("WNBDelTaxpayer", text, [&] {
        const QString nsrsbh = GetFuncParamsValue(read(text), QStringLiteral("nsrsbh"));
        QJsonArray list = taxpayers();
        const int at = indexOf(list, nsrsbh);
        if (at >= 0)
            list.removeAt(at);
        QFile::remove(taxpayerFile(nsrsbh));
        return writeJson(listFile(), list) ? reply(text, QString())
                                           : reply(text, QString(), KvResultFailed);
    });
}

// The file is read at each call, so a changed version shows without reloading the library.
// Trimming keeps a trailing line break out of the answer; an empty file yields an empty version,
// not the default.
KV_EXPORT_C int32_t GetWNBVersion(KvOutsideText* text)
{
    return serve("GetWNBVersion", text, [&] {
        QFile file(OwnLibraryFolder() + QStringLiteral("WNBVersion.txt"));
        const QString version = file.open(QIODevice::ReadOnly)
                                    ? QString::fromUtf8(file.readAll()).trimmed()
                                    : QStringLiteral("6.1.0.1");
        return reply(text, SetFuncParamsValue(QString(), QStringLiteral("Version"), version));
    });
}

// The value is itself JSON text inside a parameter. It is fixed and does not look at the packages
// WNBAddApp has stored.
KV_EXPORT_C int32_t WNBAppsInfo(KvOutsideText* text)
{
    return serve("WNBAppsInfo", text, [&] {
        return reply(text, SetFuncParamsValue(QString(), QStringLiteral("AppsInfo"),
                                              QStringLiteral("{\"appsinfo\":[]}")));
    });
}

KV_EXPORT_C int32_t WNBAppRuning(void*, WNBCallback callback, KvOutsideText* text)
{
    return serve("WNBAppRuning", text, [&] {
        // Runs before the reply, which would overwrite the SoftName read here. The text handed
        // over belongs to a temporary that ends with this statement, so a callback that needs it
        // longer must copy it.
        if (callback)
            callback(
                GetFuncParamsValue(read(text), QStringLiteral("SoftName")).toUtf8().constData());
        return reply(text, QStringLiteral("ResultMsgStr=running;"));
    });
}

// The callback is not called; the request is simply echoed.
KV_EXPORT_C int32_t WNBUDiskMonit(void*, WNBCallback, KvOutsideText* text)
{
    return plain("WNBUDiskMonit", text);
}

namespace {

// The private area: WNBDevice/SafeFile/ beside the library. "LocalFile" names the computer's
// file, "SafeFile" a plain name in the area.
int32_t privateAreaCopy(const char* entry, KvOutsideText* text, bool toArea)
{
    // Both directions share this body, while the entry name passed to serve() gives each its own
    // log line and failure switch.
    return serve(entry, text, [&] {
        const QString request = read(text);
        const QString local = GetFuncParamsValue(request, QStringLiteral("LocalFile"));
        const QString name = GetFuncParamsValue(request, QStringLiteral("SafeFile"));
        const QString area = dataFolder() + QStringLiteral("SafeFile/");
        const auto refuse = [&](const QString& why) {
            return reply(text, SetFuncParamsValue(QString(), QStringLiteral("ResultMsgStr"), why),
                         KvResultFailed);
        };
        if (local.isEmpty() || name.isEmpty() || name.contains(u'/') || name.contains(u'\\'))
            return refuse(QStringLiteral("bad request"));
        QDir().mkpath(area);
        // With LocalFile "/tmp/a.db" and SafeFile "a.db", a backup copies /tmp/a.db to
        // SafeFile/a.db under the data folder; a recovery swaps the two.
        const QString from = toArea ? local : area + name;
        const QString to = toArea ? area + name : local;
        // Checked before the old target is removed, so a missing source does not cost the caller
        // the existing copy.
        if (!QFile::exists(from))
            return refuse(QStringLiteral("no file"));
        // QFile::copy refuses to overwrite, so without this a second backup of the same name would
        // fail.
        QFile::remove(to);
        return QFile::copy(from, to) ? reply(text, QString())
                                     : refuse(QStringLiteral("copy failed"));
    });
}

} // namespace

KV_EXPORT_C int32_t WNBAppDataBack(void*, KvOutsideText* text)
{
    return privateAreaCopy("WNBAppDataBack", text, true);
}

KV_EXPORT_C int32_t WNBAppDataRecover(void*, KvOutsideText* text)
{
    return privateAreaCopy("WNBAppDataRecover", text, false);
}

KV_EXPORT_C int32_t WNBPullOut(void*, KvOutsideText* text)
{
    return plain("WNBPullOut", text);
}

KV_EXPORT_C int32_t WNBAppCABack(void*, KvOutsideText* text)
{
    return plain("WNBAppCABack", text);
}

KV_EXPORT_C int32_t WNBControlShow(void*, void*, KvOutsideText* text)
{
    return plain("WNBControlShow", text);
}

KV_EXPORT_C int32_t ChangWNBCompanyInfo(KvOutsideText* text)
{
    return plain("ChangWNBCompanyInfo", text);
}

KV_EXPORT_C int32_t WNBRunRepairTool(KvOutsideText* text)
{
    return plain("WNBRunRepairTool", text);
}

// The first argument is ignored. The answered folder exists by then, since dataFolder() creates
// it, and its path ends with a slash.
KV_EXPORT_C int32_t GetWNBUserDataPath(const char*, KvOutsideText* text)
{
    return serve("GetWNBUserDataPath", text, [&] {
        return reply(text,
                     SetFuncParamsValue(QString(), QStringLiteral("UserDataPath"), dataFolder()));
    });
}

namespace {

// The package store: WNBDevice/Apps/<application id>/<package>, described in
// WNBDevice/Apps/apps.json by application id: "AppPath", "AppVersion" and "MD5".
QString storeIndex()
{
    return dataFolder() + QStringLiteral("Apps/apps.json");
}

// A missing or unparsable index counts as an empty store, the state before the first WNBAddApp.
QJsonObject storedApps()
{
    QFile file(storeIndex());
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
}

// WNBAddApp turns the id into a folder that it deletes recursively. An empty id or "." would make
// that the whole Apps folder, and ".." the device folder above it.
bool plainName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != u".." &&
           name != u'.';
}

} // namespace

// 1 with the stored package's "AppPath", "AppVersion" and "MD5"; 0 when none is stored.
KV_EXPORT_C int32_t WNBExistApp(const char* appId, const char*, KvOutsideText* answer)
{
    return serve("WNBExistApp", answer, [&] {
        const QJsonObject app = storedApps().value(QString::fromUtf8(appId)).toObject();
        const QString path = app.value(QLatin1String("AppPath")).toString();
        // An unknown id gives an empty path and lands here too, as does an indexed package whose
        // file has since gone.
        if (path.isEmpty() || !QFile::exists(path))
            return reply(answer, QString(), 0);
        QString params = SetFuncParamsValue(QString(), QStringLiteral("AppPath"), path);
        params = SetFuncParamsValue(params, QStringLiteral("AppVersion"),
                                    app.value(QLatin1String("AppVersion")).toString());
        params = SetFuncParamsValue(params, QStringLiteral("MD5"),
                                    app.value(QLatin1String("MD5")).toString());
        return reply(answer, params, 1);
    });
}

// Copies the package "AppPath" into the store as "AppId" of "AppVersion".
KV_EXPORT_C int32_t WNBAddApp(void*, uint8_t, WNBCallback, KvOutsideText* text)
{
    return serve("WNBAddApp", text, [&] {
        const QString request = read(text);
        const QString id = GetFuncParamsValue(request, QStringLiteral("AppId"));
        const QString source = GetFuncParamsValue(request, QStringLiteral("AppPath"));
        // Failures in this entry return without a reply, so the request stays in the buffer. The
        // cast gives the lambda's returns one type, which its deduced return type requires.
        if (!plainName(id) || !QFileInfo(source).isFile())
            return int32_t(KvResultFailed);
        const QString folder = dataFolder() + QStringLiteral("Apps/") + id + u'/';
        // An application keeps one package: a previous one with another file name would otherwise
        // remain beside the new one.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QString target = folder + QFileInfo(source).fileName();
        QFile package(source);
        QCryptographicHash md5(QCryptographicHash::Md5);
        // The order matters: the copy is made first, then the source is opened and hashed to its
        // end. The index is reached when all three succeed, so it never gains an entry for a
        // failed copy.
        if (!QFile::copy(source, target) || !package.open(QIODevice::ReadOnly) ||
            !md5.addData(&package))
            return int32_t(KvResultFailed);
        // The whole index is read, one id replaced and everything written back, which keeps the
        // other applications' entries.
        QJsonObject apps = storedApps();
        apps.insert(id, QJsonObject{{QStringLiteral("AppPath"), target},
                                    {QStringLiteral("AppVersion"),
                                     GetFuncParamsValue(request, QStringLiteral("AppVersion"))},
                                    {QStringLiteral("MD5"),
                                     QString::fromLatin1(md5.result().toHex().toUpper())}});
        QFile index(storeIndex());
        if (!index.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            index.write(QJsonDocument(apps).toJson()) < 0)
            return int32_t(KvResultFailed);
        return reply(text, QString());
    });
}

// Having no buffer, it reports through its return value alone: KvResultOk, or -7 when the failure
// file is present.
KV_EXPORT_C int32_t GetWNB5Sign()
{
    return plain("GetWNB5Sign", nullptr);
}

KV_EXPORT_C int32_t WNBIsInsert()
{
    return plain("WNBIsInsert", nullptr);
}

KV_EXPORT_C int32_t WNBStartup()
{
    return plain("WNBStartup", nullptr);
}

KV_EXPORT_C int32_t WNBInsertUpdateEvent()
{
    return plain("WNBInsertUpdateEvent", nullptr);
}

// Does not examine the store or any version; the answer is KvResultOk unless
// WNBFail_WNBExistUpdate exists.
KV_EXPORT_C int32_t WNBExistUpdate()
{
    return plain("WNBExistUpdate", nullptr);
}
