/*
 * Finds installed programs by reading desktop entries and comparing the program each one starts
 * with a list of known programs loaded from an XML setup. The constructor loads that list; Search
 * then collects entry files from the shortcut folders, resolves them one at a time and marks the
 * matching records as found. The records are owned by the known list, and the found list and
 * returned pointers refer into it, so reloading the setup invalidates them. Progress, finds and
 * messages go out through optional callbacks, and cancelling is checked between steps.
 */
#include "external/f_3rdSearch.h"

#include "external/f_3rdPartAppInfo.h"
#include "external/f_3rdPartUnit.h"
#include "foundation/GbkXml.h"
#include "platform/KVMessageBox.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

namespace {

// Trims before decoding and cuts afterwards, so cutTo counts decoded characters; a negative cutTo
// means no limit.
QString childText(const QDomElement& e, const char* name, int cutTo = -1)
{
    QString text = DecodeXmlText(e.firstChildElement(QLatin1String(name)).text().trimmed());
    return cutTo < 0 ? text : text.left(cutTo);
}

// Lets waiting events run during a search, so that a handler on the same thread can call Cancel.
void processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// "foo.exe" in a setup written for another system names the program "foo" here.
bool sameProgramName(const QString& exeName, const QString& fileName)
{
    if (exeName == fileName)
        return true;
    // The suffix is dropped from exeName alone: a known "foo.exe" matches the file "foo", but a
    // known "foo" does not match "foo.exe". The comparison is case-sensitive, so callers pass
    // lower-case names.
    return exeName.endsWith(QLatin1String(".exe")) && exeName.chopped(4) == fileName;
}

} // namespace

QString SearchLogFile()
{
    return AppFolder() + QStringLiteral("Temp/3rdSoftSearchLog.Log");
}

void Write3rdSearchLog(const QString& text)
{
    QFile file(SearchLogFile());
    // Opening a file does not create missing folders, so the folder is made first. If the file
    // still cannot be opened, the text is dropped without a report.
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write((QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                QStringLiteral(": ") + text + QStringLiteral("\r\n"))
                   .toUtf8());
}

bool ResolveShortcut(const QString& entryFile, TShortcutTarget& target)
{
    QFile file(entryFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Keys of the [Desktop Entry] group; later groups (actions) do not count.
    QString group, exec, path, type;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            group = line;
        else if (group == QLatin1String("[Desktop Entry]") && line.contains(QLatin1Char('='))) {
            const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
            // Takes everything after the first '=', so "Exec=app --mode=x" gives the value "app
            // --mode=x".
            const QString value = line.section(QLatin1Char('='), 1).trimmed();
            if (key == QLatin1String("Exec"))
                exec = value;
            else if (key == QLatin1String("Path"))
                path = value;
            else if (key == QLatin1String("Type"))
                type = value;
        }
    }
    // An entry without a Type is accepted. Every false return leaves target as it was.
    if (exec.isEmpty() || (!type.isEmpty() && type != QLatin1String("Application")))
        return false;
    QStringList parts = QProcess::splitCommand(exec);
    if (parts.isEmpty())
        return false;
    QString program = parts.takeFirst();
    if (!QFileInfo(program).isAbsolute()) {
        // A program that is not on PATH keeps its name as written, and the entry still counts as
        // resolved.
        const QString onPath = QStandardPaths::findExecutable(program);
        if (!onPath.isEmpty())
            program = onPath;
    }
    // Field codes (%f, %U, ...) stand for what the desktop hands over; they are no arguments.
    parts.removeIf(
        [](const QString& p) { return p.size() == 2 && p.startsWith(QLatin1Char('%')); });
    target.target = program;
    target.workFolder = path;
    target.arguments = parts.join(QLatin1Char(' '));
    return true;
}

// Loads the known programs at once, so a setup that cannot be read shows its message box during
// construction.
TAutoSearch3rdPro::TAutoSearch3rdPro() : m_folders(DefaultShortcutFolders())
{
    LoadSearchSetup();
}

QString TAutoSearch3rdPro::SetupFile()
{
    return AppFolder() + QStringLiteral("AppComs/yyzx/3rdSearchSetup.xml");
}

QStringList TAutoSearch3rdPro::DefaultShortcutFolders()
{
    // The user's desktop and menu entries first, then those of every user.
    QStringList folders{QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)};
    folders << QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    return folders;
}

void TAutoSearch3rdPro::LoadSearchSetup()
{
    // A missing file keeps the lists as they are; a file that fails to load leaves them empty,
    // since they are cleared before it is read.
    if (!QFileInfo::exists(SetupFile()))
        return;
    // m_found holds plain pointers to records owned by m_known, so both are emptied together.
    m_known.clear();
    m_found.clear();
    QDomDocument doc;
    QString error;
    if (!LoadXmlFile(SetupFile(), doc, error)) {
        KVMessageBox::information(QStringLiteral("读取3rdSearchSetup时出错:") + error);
        return;
    }
    const QDomElement programs =
        doc.documentElement().firstChildElement(QStringLiteral("T3rdPrograms"));
    for (QDomElement e = programs.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        auto p = std::make_shared<T3rdProInfo>();
        p->shortName = childText(e, "sysSimName", 99);
        p->picture = childText(e, "ButtonImage", 254);
        p->fullName = childText(e, "sysFullName", 99).toLower();
        p->displayName = childText(e, "sysDisplayName").toLower();
        p->belongChildView = childText(e, "BelongChildView", 100);
        p->displayIndex = childText(e, "DisplayIndex").toInt();
        p->exeName = childText(e, "ExeName", 99).toLower();
        p->enabled =
            childText(e, "ENABLE").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        bool ok = false;
        p->startdelay = childText(e, "startdelay").toInt(&ok);
        // toInt gives 0 on failure, so the default is put back for a missing or non-numeric text;
        // a written 0 stays 0.
        if (!ok)
            p->startdelay = 500;
        p->info = e.firstChildElement(QStringLiteral("info")).text().trimmed();
        // "True", "1" and "-1" switch it on; "0", "yes" and an empty text leave it off.
        const QString front = e.firstChildElement(QStringLiteral("BringToFront")).text();
        p->bringToFront = front.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                          (front.toInt(&ok), ok && front.toInt() != 0);
        const QDomElement login = e.firstChildElement(QStringLiteral("syslogin"));
        if (!login.isNull() && login.hasChildNodes()) {
            QString text;
            QTextStream stream(&text);
            login.save(stream, -1);
            p->syslogin = text;
        }
        m_known << p;
    }
}

void TAutoSearch3rdPro::message(const QString& text)
{
    if (OnMessage)
        OnMessage(text);
}

// Disabling a record marks its program as already present: CheckShortcut then passes over it. A
// path that does not exist changes nothing.
void TAutoSearch3rdPro::MarkExisting(const QString& programFile)
{
    if (!QFileInfo::exists(programFile))
        return;
    const QString name = QFileInfo(programFile).fileName().trimmed().toLower();
    for (const auto& p : m_known)
        if (sameProgramName(p->exeName, name))
            p->enabled = false;
}

// Goes through the whole list, so the last of several records with the same name wins.
T3rdProInfo* TAutoSearch3rdPro::FindBySysFullName(const QString& name)
{
    T3rdProInfo* last = nullptr;
    for (const auto& p : m_known)
        if (p->fullName == name.toLower())
            last = p.get();
    return last;
}

// Returns the first match in setup order; fileName must be in lower case. An empty product name or
// "omni" lets the file name decide alone, otherwise the product name must contain the record's
// fullName. Both callers pass an empty one.
T3rdProInfo* TAutoSearch3rdPro::MatchProgram(const QString& productName, const QString& fileName)
{
    Write3rdSearchLog(QStringLiteral(" find3rdSetup 1: ") + fileName + QLatin1Char('[') +
                      productName + QLatin1Char(']'));
    for (const auto& p : m_known)
        if (sameProgramName(p->exeName, fileName) &&
            (productName.isEmpty() || productName == QLatin1String("omni") ||
             productName.contains(p->fullName))) {
            Write3rdSearchLog(QStringLiteral(" find3rdSetup 1:  Founed!"));
            return p.get();
        }
    Write3rdSearchLog(QStringLiteral(" find3rdSetup 1:  Can not Found!"));
    return nullptr;
}

// A plain lookup: found and enabled are neither checked nor changed, and foundPath is written only
// on a match.
T3rdProInfo* TAutoSearch3rdPro::MatchExe(const QString& programFile, QString& foundPath)
{
    message(QStringLiteral("开始搜索软件:") + programFile);
    // Programs here carry no version resource with a product name.
    T3rdProInfo* p = MatchProgram(QString(), QFileInfo(programFile).fileName().trimmed().toLower());
    if (p)
        foundPath = programFile;
    return p;
}

T3rdProInfo* TAutoSearch3rdPro::CheckShortcut(const QString& entry)
{
    TShortcutTarget t;
    if (!ResolveShortcut(entry, t)) {
        Write3rdSearchLog(entry + QStringLiteral(" -> 失败！"));
        return nullptr;
    }
    Write3rdSearchLog(entry + QStringLiteral(" -> 开始！\r\n") + t.target + QStringLiteral("\r\n") +
                      t.workFolder + QStringLiteral("\r\n") + t.arguments);
    Write3rdSearchLog(QStringLiteral("isNormalLink"));
    message(QStringLiteral("开始搜索软件:") + t.target);
    T3rdProInfo* p = MatchProgram(QString(), QFileInfo(t.target).fileName().trimmed().toLower());
    T3rdProInfo* result = nullptr;
    // Two menu entries may start the same program: the first sets found, the second ends here and
    // returns null, so the program is reported once. Search does not reset found, so a later run
    // returns only programs not found before, until the setup is reloaded.
    if (p && (p->found || !p->enabled)) {
        Write3rdSearchLog(p->fullName + QStringLiteral(" -> Haveed！"));
    } else if (p) {
        Write3rdSearchLog(p->fullName + QStringLiteral(" -> ADD！"));
        p->foundPath = t.target;
        p->foundFolder = PutPathEnd(QFileInfo(t.target).absolutePath());
        p->foundArguments = t.arguments;
        p->found = true;
        result = p;
    }
    Write3rdSearchLog(QStringLiteral("-------------------> 结束！\r\n\r\n"));
    return result;
}

void TAutoSearch3rdPro::Search()
{
    // Because the flag is cleared here, a Cancel called before Search has no effect.
    m_cancelled = false;
    if (m_known.isEmpty()) {
        KVMessageBox::show(
            {QStringLiteral("当前没有设置AppComs\\yyzx\\3rdSearchSetup.xml文件，请先设置"),
             QStringLiteral("提示"), KVMessageBox::Icon::Warning, KVMessageBox::Buttons::Ok});
        return;
    }
    QFile::remove(SearchLogFile());
    m_found.clear();
    // Paths are collected before any is matched, so that OnProgress can be given the total.
    QStringList entries;
    for (const QString& folder : m_folders) {
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            continue;
        message(QStringLiteral("正在搜索:") + folder);
        int before = int(entries.size());
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        // The flag is tested for each file, but events run only after the whole folder, so a
        // cancel from an event handler on this thread takes effect then.
        while (it.hasNext() && !m_cancelled) {
            const QString path = it.next();
            if (path.trimmed().toLower().endsWith(QLatin1String(".desktop"))) {
                entries << path;
                Write3rdSearchLog(path);
            }
        }
        if (entries.size() > before)
            message(QStringLiteral("搜索目录") + folder + QStringLiteral("结束"));
        processEvents();
        if (m_cancelled)
            break;
    }
    const int n = int(entries.size());
    if (!m_cancelled) {
        message(QStringLiteral("开始搜索软件..."));
        if (OnProgress)
            OnProgress(0, n);
        // With 3 entries OnProgress gets (0, 3) before the loop, (0, 3), (1, 3) and (2, 3) inside
        // it, and (3, 3) at the end.
        for (int j = 0; j < n && !m_cancelled; ++j) {
            if (OnProgress)
                OnProgress(j, n);
            if (T3rdProInfo* p = CheckShortcut(entries[j])) {
                m_found << p;
                if (OnFound)
                    OnFound(p);
            }
            processEvents();
        }
        if (!m_cancelled)
            message(QStringLiteral("搜索软件结束,共找到") + QString::number(m_found.size()) +
                    QStringLiteral("套新安装软件！"));
    }
    // A cancelled run keeps what it has already put in m_found, but makes neither the final
    // OnProgress call nor the OnFinish call.
    if (m_cancelled) {
        message(QStringLiteral("搜索已被取消！"));
        return;
    }
    if (OnProgress)
        OnProgress(n, n);
    if (OnFinish)
        OnFinish();
}
