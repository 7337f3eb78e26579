// The IO-control library as the portal uses it: the ADO connection string of a sub-application
// database, kept in ZEDIZoz.ini beside the library ([ADOConStr] <code><key>=<connection
// string>). The library's other services are not used by the suite and not offered here.
#include "core/f_GlobalDefine.h"
#include "foundation/TCrypt.h"
#include "outside/OwnFolder.h"
#include "platform/IniFile.h"
#include "platform/KVExport.h"

KV_EXPORT_C bool GetSubAppADOConStr(const char* code, const char* key, char** buffer)
{
    if (!buffer || !*buffer)
        return false;
    const QString name = QString::fromUtf8(code) + QString::fromUtf8(key);
    const QString value = IniFile::read(OwnLibraryFolder() + QStringLiteral("ZEDIZoz.ini"),
                                        QStringLiteral("ADOConStr"), name);
    if (!WriteBufferText(*buffer, 204800, value))
        return false;
    return !value.isEmpty();
}

namespace {

// One line "<code>=<value>" per key of the section, in the file's order.
QString sectionLines(const IniFile& file, const QString& section)
{
    QString lines;
    for (const QString& key : file.keys(section))
        lines += key + u'=' + file.readString(section, key) + u'\n';
    return lines;
}

} // namespace

// The databases of the installed sub-applications, from ZEDIZoz.ini beside the library:
// [SubAppDBPath] <code>=<path>|<path>... and [SubAppDBConName] <code>=<name>|<name>... in the
// same order. Each buffer receives those lines (UTF-8, zero-terminated).
KV_EXPORT_C bool GetSubAppDBPathLst(char* paths, int pathsSize, char* names, int namesSize)
{
    if (!paths || !names || pathsSize <= 0 || namesSize <= 0)
        return false;
    const IniFile file(OwnLibraryFolder() + QStringLiteral("ZEDIZoz.ini"));
    return WriteBufferText(paths, size_t(pathsSize),
                           sectionLines(file, QStringLiteral("SubAppDBPath"))) &&
           WriteBufferText(names, size_t(namesSize),
                           sectionLines(file, QStringLiteral("SubAppDBConName")));
}

// The catalogue of the one-click tool, from ZEDIZoz.json beside the library:
// {"AppsInfo":{"appsinfo":[...]}, "AppsDataList":{"ppath":..,"dblist":[...]},
//  "UserPaths":{"<code>":"<folder>"}, "SoftType":10}. Each text export writes the member as
// compact JSON (UTF-8, zero-terminated) and fails when it is missing or does not fit. The
// installation's catalogue names no "SoftType": the edition setting answers it.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A path of the catalogue: a relative one (or none) lies in the installation, the folder above
// the library's, so that the catalogue the installation ships serves wherever it is put.
QString installationPath(const QString& path)
{
    const QString local = QString(path).replace(u'\\', u'/');
    const bool hasDrive = local.size() > 1 && local.at(1) == u':';
    if (QDir::isAbsolutePath(local) || hasDrive)
        return path;
    return QDir::cleanPath(OwnLibraryFolder() + QStringLiteral("..")) + u'/' + local;
}

QJsonObject catalogue()
{
    QFile file(OwnLibraryFolder() + QStringLiteral("ZEDIZoz.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    QJsonObject apps = object.value(QStringLiteral("AppsInfo")).toObject();
    QJsonArray programs;
    for (const QJsonValue& value : apps.value(QStringLiteral("appsinfo")).toArray()) {
        QJsonObject program = value.toObject();
        const QString exe = program.value(QStringLiteral("exefile")).toString();
        if (!exe.isEmpty())
            program.insert(QStringLiteral("exefile"), installationPath(exe));
        programs.append(program);
    }
    if (!apps.isEmpty()) {
        apps.insert(QStringLiteral("appsinfo"), programs);
        object.insert(QStringLiteral("AppsInfo"), apps);
    }
    QJsonObject data = object.value(QStringLiteral("AppsDataList")).toObject();
    if (!data.isEmpty()) {
        data.insert(QStringLiteral("ppath"),
                    installationPath(data.value(QStringLiteral("ppath")).toString()));
        object.insert(QStringLiteral("AppsDataList"), data);
    }
    QJsonObject users = object.value(QStringLiteral("UserPaths")).toObject();
    for (auto it = users.begin(); it != users.end(); ++it)
        it.value() = installationPath(it.value().toString());
    if (!users.isEmpty())
        object.insert(QStringLiteral("UserPaths"), users);
    return object;
}

bool writeMember(const char* member, char* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return false;
    const QJsonObject value = catalogue().value(QLatin1String(member)).toObject();
    if (value.isEmpty())
        return false;
    return WriteBufferText(buffer, size_t(capacity),
                           QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact)));
}

} // namespace

KV_EXPORT_C bool GetAppInfos(char* buffer, int capacity)
{
    return writeMember("AppsInfo", buffer, capacity);
}

KV_EXPORT_C bool GetAppDBLists(char* buffer, int capacity)
{
    return writeMember("AppsDataList", buffer, capacity);
}

// The user data folder of a sub-application; false when the catalogue knows none.
KV_EXPORT_C bool GetSubAppUserPath(const char* code, char* buffer, int capacity)
{
    if (!code || !buffer || capacity <= 0)
        return false;
    const QString folder = catalogue()
                               .value(QStringLiteral("UserPaths"))
                               .toObject()
                               .value(QString::fromUtf8(code))
                               .toString();
    return !folder.isEmpty() && WriteBufferText(buffer, size_t(capacity), folder);
}

// 10 single company, 50 several companies, 100 tax agent: the catalogue's "SoftType" where it
// names one, else the edition the installation is set to (the enciphered AppType of
// [StaticInfo] in AppComs/Main/KVStatic.cfg), 10 without one.
KV_EXPORT_C int GetKVPortalSoftType()
{
    const QJsonValue listed = catalogue().value(QStringLiteral("SoftType"));
    if (!listed.isUndefined())
        return listed.toInt(10);
    const QString stored =
        IniFile::read(installationPath(QStringLiteral("AppComs/Main/KVStatic.cfg")),
                      QStringLiteral("StaticInfo"), QStringLiteral("AppType"));
    bool number = false;
    const int edition = stored.isEmpty() ? 10 : DecryptStr(stored).toInt(&number);
    return number ? edition : 10;
}

// Whether the suite runs from the portable tax device: "RunsAtDevice" of the catalogue, false
// when it is missing.
KV_EXPORT_C bool ISRunAtQDK()
{
    return catalogue().value(QStringLiteral("RunsAtDevice")).toBool(false);
}
