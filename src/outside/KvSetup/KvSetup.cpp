// Stand-in for the setup program of the installation (Modules/KvSetup), which the app centre
// starts as "KvSetup vundsetup" once a product's package is downloaded and its MD5 checked.
// Modules/setup.ini beside it names the package ([system] setuppath) and the portal that
// started it (portalpath). The package is a zip whose entries are paths relative to the
// installation: they are unpacked into a staging folder of the installation (names checked, no
// links, expansion bounded by the zip helpers), every target is checked to stay inside the
// installation, to lie where a product may own files (its folder Apps/<product>/ and its
// description AppComs/Main/<product>.app, never the sub-applications the suite ships itself nor
// the portal's frame configuration) and to be no data of the user's. A description belongs to a
// product whose folder the package lays, and must read as the portal reads it at every start
// (one it cannot read stops the start) without the codes of a sub-application the suite ships
// (which it would take over). Only then are the files laid, each replaced whole, programs
// keeping their execute bit. The outcome goes back
// into setup.ini ([system] result = "0" or "1", message = why it failed) for the portal, and
// into Log/KvSetup.log.
#include "foundation/CipherSettings.h"
#include "foundation/GbkXml.h"
#include "foundation/KVZip.h"
#include "foundation/f_VundDESCryptFile.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "runtime/KVInstall.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>

#include <cstdio>
#include <sys/stat.h>

namespace {

const QString System = QStringLiteral("system");

struct Outcome
{
    bool ok = false;
    QString message;
};

void writeLog(const QString& root, const QString& line)
{
    QDir().mkpath(root + QStringLiteral("Log"));
    QFile log(root + QStringLiteral("Log/KvSetup.log"));
    if (log.open(QIODevice::Append))
        log.write(
            (QDateTime::currentDateTime().toString(Qt::ISODate) + u' ' + line + u'\n').toUtf8());
}

// Whether a path of the installation holds the user's data, which a package carries program code
// for and never replaces: the databases and their journals, the keys, the account store, the
// registry kept in the installation, and the suite's own configuration of the user. Compared
// as a file system that ignores case would, since packages are made for one.
bool isUserData(const QString& relative)
{
    const QString path = relative.toLower();
    const QString name = path.section(u'/', -1);
    static const QStringList folders = {QStringLiteral("data/"), QStringLiteral("registry/")};
    // The suite's settings files of the user, in whichever folder they are kept.
    static const QStringList settings = {
        QStringLiteral("kvcommon.ini"),         QStringLiteral("kvstatic.cfg"),
        QStringLiteral("autobackupconfig.ini"), QStringLiteral("runenvironment.ini"),
        QStringLiteral("zuzazazeve.ini"),       QStringLiteral("kvdatamgrtools.ini"),
        QStringLiteral("cookie.ini"),
    };
    return std::any_of(folders.cbegin(), folders.cend(),
                       [&path](const QString& folder) { return path.startsWith(folder); }) ||
           settings.contains(name) || path == QLatin1String("modules/setup.ini") ||
           (name.startsWith(QLatin1String("userconfig")) && name.endsWith(QLatin1String(".ini"))) ||
           name.endsWith(QLatin1String(".db")) || name.contains(QLatin1String(".db-")) ||
           name.endsWith(QLatin1String(".key"));
}

// The product that may own the file `relative`: the folder name of Apps/<product>/..., or the
// name of its description AppComs/Main/<product>.app; empty for every other place of the
// installation, all of which are the suite's (its programs and libraries, this program, the
// data tool's catalogue, the run state, the start-up settings) or the user's.
QString owningProduct(const QString& relative)
{
    const QStringList parts = relative.split(u'/');
    if (parts.size() >= 3 && parts.first() == u"Apps")
        return parts.at(1);
    const QString description = parts.value(2);
    if (parts.size() == 3 && parts.first() == u"AppComs" && parts.at(1) == u"Main" &&
        description.size() > 4 && description.endsWith(QLatin1String(".app")))
        return description.chopped(4);
    return {};
}

// Whether `relative`, a file a product may own, is its description rather than a file of its
// folder.
bool isDescription(const QString& relative)
{
    return relative.startsWith(QLatin1String("AppComs/Main/"));
}

// Whether the file `relative` of `product` is the suite's own: a file of a sub-application the
// suite ships, or the portal's frame configuration, which the built-in tree does not hold but
// every start reads.
bool isSuitesOwn(const QString& relative, const QString& product)
{
    return relative.compare(QLatin1String("AppComs/Main/application.app"), Qt::CaseInsensitive) ==
               0 ||
           KVRuntime::DefaultTreeHolds(QStringLiteral("Apps/") + product) ||
           KVRuntime::DefaultTreeHolds(QStringLiteral("AppComs/Main/") + product +
                                       QStringLiteral(".app"));
}

// The codes a sub-application goes by in the portal, from its description.
struct DescribedCodes
{
    QString subAppCode;  // SUBAPPCODE
    QString productCode; // PRODUCTCODE
};

// Reads a sub-application description as the portal does at its start: decrypted with the
// installation's configuration-file key, then parsed. False with the reason when it does not
// read.
bool readDescription(const QByteArray& sealed, const QString& source, DescribedCodes& codes,
                     QString& error)
{
    QByteArray plain;
    const int code =
        f_VundDESCryptFile::GetDecryptCfgMemToMem(sealed, CipherSettings::ConfigFileKey(), plain);
    if (code != f_VundDESCryptFile::crOk) {
        error = f_VundDESCryptFile::GetEncryptDecryptRetMsg(code);
        return false;
    }
    QDomDocument doc;
    if (!ParseXmlBytes(plain, doc, error, source))
        return false;
    const QDomElement root = doc.documentElement();
    if (root.isNull()) {
        error = QStringLiteral("没有根节点");
        return false;
    }
    codes.subAppCode = root.firstChildElement(QStringLiteral("SUBAPPCODE")).text().trimmed();
    codes.productCode = root.firstChildElement(QStringLiteral("PRODUCTCODE")).text().trimmed();
    return true;
}

// The codes of the sub-applications the suite ships, from the built-in tree's descriptions.
QList<DescribedCodes> shippedCodes()
{
    QList<DescribedCodes> shipped;
    for (const QString& file :
         KVRuntime::DefaultTreeFiles(QStringLiteral("AppComs/Main"), QStringLiteral("*.app"))) {
        QFile in(file);
        DescribedCodes codes;
        QString error;
        if (in.open(QIODevice::ReadOnly) && readDescription(in.readAll(), file, codes, error))
            shipped << codes;
    }
    return shipped;
}

// Why the package's description `relative`, staged at `staged`, may not be laid for a package
// whose product folders are `products`; empty when it may.
QString descriptionProblem(const QString& relative, const QString& staged,
                           const QStringList& products)
{
    const QString product = owningProduct(relative);
    if (!products.contains(product, Qt::CaseInsensitive))
        return QStringLiteral(
                   "安装包中的描述文件[%1]不属于安装包安装的产品（%2），安装包不能写入。")
            .arg(relative, products.join(QStringLiteral("、")));
    QFile in(staged);
    DescribedCodes codes;
    QString error;
    if (!in.open(QIODevice::ReadOnly) || !readDescription(in.readAll(), relative, codes, error))
        return QStringLiteral("安装包中的描述文件[%1]无法读取，门户将无法启动：%2")
            .arg(relative, error.isEmpty() ? in.errorString() : error);
    for (const DescribedCodes& shipped : shippedCodes()) {
        const auto same = [](const QString& code, const QString& other) {
            return !code.isEmpty() && code.compare(other, Qt::CaseInsensitive) == 0;
        };
        if (same(codes.subAppCode, shipped.subAppCode) ||
            same(codes.productCode, shipped.productCode))
            return QStringLiteral("安装包中的描述文件[%1]的编码（系统编码%2，产品编码%3）"
                                  "属于门户自带的应用，安装包不能安装它。")
                .arg(relative, codes.subAppCode, codes.productCode);
    }
    return {};
}

// The staged files by their path relative to the staging folder.
QStringList stagedFiles(const QString& staging)
{
    QStringList files;
    QDirIterator it(staging, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(staging).relativeFilePath(it.next());
    files.sort();
    return files;
}

bool layFile(const QString& source, const QString& target, QString& error)
{
    QFile in(source);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !in.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法写入文件[%1]").arg(target);
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(in.readAll()) != in.size() || !out.commit()) {
        error = QStringLiteral("无法写入文件[%1]：%2").arg(target, out.errorString());
        return false;
    }
    (void)QFile::setPermissions(target, in.permissions());
    return true;
}

Outcome install(const QString& root, const QString& package)
{
    if (package.isEmpty() || !QFileInfo(package).isFile())
        return {false, QStringLiteral("安装包[%1]不存在。").arg(package)};
    QDir().mkpath(root + QStringLiteral("TempDeploy"));
    QTemporaryDir staging(root + QStringLiteral("TempDeploy/KvSetup-XXXXXX"));
    if (!staging.isValid())
        return {false, QStringLiteral("无法创建安装临时目录。")};
    QString error;
    if (!KVZip::UnZipTree(package, staging.path(), error))
        return {false, QStringLiteral("安装包[%1]无法解压：%2").arg(package, error)};

    const QStringList files = stagedFiles(staging.path());
    QStringList products;
    // Every target is checked before the first is written: a package is laid whole or not.
    for (const QString& relative : files) {
        const QString target = root + relative;
        const QFileInfo info(target);
        if (info.isSymLink() || info.isDir() || !KVPaths::isInside(target, root))
            return {false,
                    QStringLiteral("安装包中的文件[%1]不能安装到[%2]。").arg(relative, target)};
        if (isUserData(relative))
            return {
                false,
                QStringLiteral("安装包中的文件[%1]是用户的数据，安装包不能替换它。").arg(relative)};
        const QString product = owningProduct(relative);
        if (product.isEmpty())
            return {false, QStringLiteral("安装包中的文件[%1]不在产品可以安装文件的位置"
                                          "（Apps/产品/或AppComs/Main/产品.app），安装包不能写入。")
                               .arg(relative)};
        if (isSuitesOwn(relative, product))
            return {false,
                    QStringLiteral("安装包中的文件[%1]属于门户自带的应用，安装包不能替换它。")
                        .arg(relative)};
        if (!isDescription(relative) && !products.contains(product))
            products << product;
    }
    for (const QString& relative : files) {
        if (!isDescription(relative))
            continue;
        if (const QString problem =
                descriptionProblem(relative, staging.path() + u'/' + relative, products);
            !problem.isEmpty())
            return {false, problem};
    }
    for (const QString& relative : files) {
        if (!layFile(staging.path() + u'/' + relative, root + relative, error))
            return {false, error};
    }
    return {true, QStringLiteral("安装了%1个文件").arg(files.size())};
}

} // namespace

int main(int argc, char* argv[])
{
    ::umask(077); // what the program writes is the user's alone
    QCoreApplication app(argc, argv);
    if (app.arguments().value(1) != u"vundsetup") {
        std::fprintf(stderr, "usage: KvSetup vundsetup\n");
        return 2;
    }
    const QString modules = QCoreApplication::applicationDirPath() + u'/';
    const QString root = QDir(modules + QStringLiteral("..")).canonicalPath() + u'/';
    const QString settings = modules + QStringLiteral("setup.ini");
    const QString package = IniFile::read(settings, System, QStringLiteral("setuppath"));
    writeLog(root,
             QStringLiteral("start: package [%1], portal [%2]")
                 .arg(package, IniFile::read(settings, System, QStringLiteral("portalpath"))));

    const Outcome outcome = install(root, package);
    writeLog(root, (outcome.ok ? QStringLiteral("done: ") : QStringLiteral("failed: ")) +
                       outcome.message);
    IniFile setup(settings);
    if (!setup.writeString(System, QStringLiteral("result"),
                           outcome.ok ? QStringLiteral("0") : QStringLiteral("1")) ||
        !setup.writeString(System, QStringLiteral("message"),
                           outcome.ok ? QString() : outcome.message) ||
        !setup.save())
        writeLog(root, QStringLiteral("cannot record the outcome in ") + settings);
    if (!outcome.ok)
        std::fprintf(stderr, "%s\n", outcome.message.toLocal8Bit().constData());
    return outcome.ok ? 0 : 1;
}
