// The help of the current sub-application or function (a web help address or a local help
// file, chosen by edition through Help.ini) and the tutorial file of the current sub-application.
// A local help file is an HTML document and a topic is an anchor in it: both show in the suite's
// own browser program, which every installation carries, where a bare desktop may have no viewer
// for HTML at all.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace HelpFiles {

// What Help.ini next to a help file says: the web help address of the edition (with the
// function's topic added) and the topic.
struct THelpChoice
{
    QString url;
    QString topic;
};

// The edition's own help file beside the given one ("mul_" for "50", "agency_" for "100")
// when it exists; the given one otherwise.
QString EditionHelpFile(const QString& helpFile, const QString& edition);
// Reads Help.ini beside the help file: "HelpList" / function code (only with a code), and the
// address "Help" / "url", "mul_url" or "agency_url" by edition (those two default to "url").
THelpChoice ReadHelpChoice(const QString& helpFile, const QString& funcCode,
                           const QString& edition);
// The address with "?funccode=" + topic, or "&funccode=" when it holds a "?" already.
QString WithTopic(const QString& url, const QString& topic);
// True when another holder keeps the file locked (it is open for exclusive use elsewhere).
bool IsFileInUse(const QString& file);

// The local help file's address: the file, at the topic's anchor when there is a topic.
QUrl HelpPage(const QString& helpFile, const QString& topic);
// Shows a page of the installation (help, licence) under that title in the suite's window over
// the window the person works in (THelpPageWindow); true: the window shows.
bool OpenLocalPage(const QUrl& page, const QString& title);
// The title of the help's window.
inline constexpr char HelpWindowTitle[] = "系统帮助";

// Where documents, help pages and web help go; tests record instead.
struct THelpOpeners
{
    std::function<bool(const QUrl&)> document;                               // the desktop's viewer
    std::function<bool(const QUrl&, const QString& title)> page;             // OpenLocalPage
    std::function<bool(const QString& url, const QString& options)> browser; // suite browser
};
THelpOpeners& Openers();

// The exports' work.
void OpenHelpFile();
void OpenMovieFile();

} // namespace HelpFiles
