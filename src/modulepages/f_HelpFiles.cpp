/*
 * Finds and opens the help and tutorial files for the application currently in use. OpenHelpFile
 * tries the sub-application's help first and falls back to the main frame's; for either one,
 * Help.ini beside the help file can supply a web address or a topic. OpenMovieFile makes its
 * choice without such a fallback. What is found is opened through the functions in Openers, which
 * callers can replace because it returns a reference to shared state.
 */
#include "modulepages/f_HelpFiles.h"

#include "modulepages/f_HelpPageWindow.h"

#include "foundation/f_ModuleServices.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace HelpFiles {

namespace {

const QString kBrowserOptions = QStringLiteral("HidePageControl=0;HideToolBar=1;FullScreen=1");

QString appHelpFile(const TSubAppInfo* app)
{
    return app && !app->help.isEmpty() ? KVPaths::fromConfig(app->help, app->path) : QString();
}

// An empty or unknown code counts as the base application, so its help comes from the main frame.
// The entries are compared by address, which relies on SubApps returning the same pointer for the
// same application.
bool isBaseApplication(const QString& code)
{
    if (code.isEmpty())
        return true;
    const TSubAppInfo* frame = SubApps::GetMainFrameInfo();
    const TSubAppInfo* app = SubApps::GetpSubAppInfo(code);
    return !app || app == SubApps::GetpSubAppInfo(SubApps::BaseAppCode()) || app == frame;
}

bool openDocument(const QString& file)
{
    return Openers().document(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
}

// Steps 3 and 4 of the help: true when an address or an existing file was opened (or found
// in use).
bool openHelp(const QString& helpFile, const QString& funcCode, const QString& edition)
{
    const THelpChoice choice = ReadHelpChoice(helpFile, funcCode, edition);
    // An address from Help.ini wins over the local file, which then need not exist. The result is
    // true even if the browser call fails, so no second help is tried.
    if (!choice.url.isEmpty()) {
        (void)Openers().browser(WithTopic(choice.url, choice.topic), kBrowserOptions);
        return true;
    }
    if (helpFile.isEmpty() || !QFileInfo(helpFile).isFile())
        return false;
    // The lock is tested only without a topic; with one, the page is opened at that topic even if
    // the file is in use.
    if (choice.topic.isEmpty() && IsFileInUse(helpFile)) {
        KVRuntime::InfoMsgBox(QStringLiteral("系统帮助文件已经打开"));
        return true;
    }
    (void)Openers().page(HelpPage(helpFile, choice.topic), QString::fromUtf8(HelpWindowTitle));
    return true;
}

} // namespace

QString EditionHelpFile(const QString& helpFile, const QString& edition)
{
    // Edition "50" turns main.htm into mul_main.htm in the same folder, and "100" into
    // agency_main.htm. If that variant does not exist, the plain file is used.
    const QString prefix = edition == u"50"    ? QStringLiteral("mul_")
                           : edition == u"100" ? QStringLiteral("agency_")
                                               : QString();
    if (prefix.isEmpty() || helpFile.isEmpty())
        return helpFile;
    const QFileInfo info(helpFile);
    const QString variant =
        KVPaths::resolveCaseInsensitive(info.path() + u'/' + prefix + info.fileName());
    return QFileInfo(variant).isFile() ? variant : helpFile;
}

THelpChoice ReadHelpChoice(const QString& helpFile, const QString& funcCode, const QString& edition)
{
    THelpChoice choice;
    if (helpFile.isEmpty())
        return choice;
    const QString ini =
        KVPaths::resolveCaseInsensitive(QFileInfo(helpFile).path() + QStringLiteral("/Help.ini"));
    if (!QFileInfo(ini).isFile())
        return choice;
    const QString section = QStringLiteral("Help");
    if (!funcCode.isEmpty())
        choice.topic = KVRuntime::ReadIniValueStr(ini, QStringLiteral("HelpList"), funcCode);
    choice.url = KVRuntime::ReadIniValueStr(ini, section, QStringLiteral("url"));
    // The general address is passed as the default, so an edition without its own entry keeps it:
    // with url=A and no mul_url, edition "50" gets A.
    if (edition == u"50")
        choice.url =
            KVRuntime::ReadIniValueStr(ini, section, QStringLiteral("mul_url"), choice.url);
    else if (edition == u"100")
        choice.url =
            KVRuntime::ReadIniValueStr(ini, section, QStringLiteral("agency_url"), choice.url);
    return choice;
}

QString WithTopic(const QString& url, const QString& topic)
{
    if (topic.isEmpty())
        return url;
    // Topic F12 turns "page" into "page?funccode=F12" and "page?x=1" into "page?x=1&funccode=F12".
    return url +
           (url.contains(u'?') ? QStringLiteral("&funccode=") : QStringLiteral("?funccode=")) +
           topic;
}

QUrl HelpPage(const QString& helpFile, const QString& topic)
{
    QUrl page = QUrl::fromLocalFile(QFileInfo(helpFile).absoluteFilePath());
    if (!topic.isEmpty())
        page.setFragment(topic);
    return page;
}

bool OpenLocalPage(const QUrl& page, const QString& title)
{
    THelpPageWindow::ShowPage(Tfrm_CustomDlgNew::WorkingWindow(), title, page);
    return true;
}

// Tries an exclusive lock without waiting; failure means another open handle holds a flock on the
// file. Programs that open it without locking go unnoticed. A file that cannot be opened also
// counts as in use, so callers check that it exists first. Closing the descriptor releases the
// lock taken here.
bool IsFileInUse(const QString& file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

THelpOpeners& Openers()
{
    static THelpOpeners openers{[](const QUrl& url) { return QDesktopServices::openUrl(url); },
                                &OpenLocalPage,
                                [](const QString& url, const QString& options) {
                                    return OpenUrlInZIVuredov(url, QString(), false, options) == 1;
                                }};
    return openers;
}

void OpenHelpFile()
{
    const QString edition = KVRuntime::gsAppVerTypeCode();
    const QString current = KVRuntime::GetCurSubAppCode();
    QString funcCode;
    if (isBaseApplication(current)) {
        // The portal's own pages have their sections in the main help.
        funcCode = KVRuntime::GetCurFuncCode();
    } else {
        // Without a function code the base application's help is used; with one, the current
        // sub-application's.
        QString helpFile = appHelpFile(SubApps::GetpSubAppInfo(SubApps::BaseAppCode()));
        if (!KVRuntime::GetCurFuncCode().isEmpty()) {
            helpFile = appHelpFile(SubApps::GetpSubAppInfo(current));
            funcCode = KVRuntime::GetCurFuncCode();
        }
        // On failure funcCode keeps its value, so the main help below is searched for the same
        // topic.
        if (openHelp(helpFile, funcCode, edition))
            return;
    }
    const TSubAppInfo* frame = SubApps::GetMainFrameInfo();
    // The edition variant of the file name is applied to the main help alone.
    const QString mainHelp = frame && !frame->help.isEmpty()
                                 ? EditionHelpFile(KVPaths::fromConfig(frame->help), edition)
                                 : QString();
    // Asked for help, the user hears that there is none rather than nothing at all.
    if (!openHelp(mainHelp, funcCode, edition))
        KVRuntime::InfoMsgBox(QStringLiteral("系统帮助文件不存在！"));
}

void OpenMovieFile()
{
    const QString current = KVRuntime::GetCurSubAppCode();
    QString file;
    if (!isBaseApplication(current)) {
        // A sub-application without a tutorial leaves the path empty and ends in the message
        // below; the main frame's tutorial is not tried.
        const TSubAppInfo* app = SubApps::GetpSubAppInfo(current);
        if (app && !app->tutorial.isEmpty())
            file = KVPaths::fromConfig(app->tutorial, GetModuleSubAppPath());
    } else if (const TSubAppInfo* frame = SubApps::GetMainFrameInfo();
               frame && !frame->tutorial.isEmpty()) {
        file = KVPaths::fromConfig(frame->tutorial);
    }
    // Must come before the lock test, which would report a missing file as already open.
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        KVRuntime::InfoMsgBox(QStringLiteral("动画文件不存在！"));
        return;
    }
    if (IsFileInUse(file)) {
        KVRuntime::InfoMsgBox(QStringLiteral("动画文件已经打开"));
        return;
    }
    (void)openDocument(file);
}

} // namespace HelpFiles
