// The portal's own scheme "quenzor": pages and their files served from the web folder of the
// installation, and the synchronous calls that pages make to the object "external".
#pragma once

#include "container/browser/f_TrustedOrigins.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

// What a request of the scheme is answered with.
struct TSchemeReply
{
    int status = 404;
    QByteArray statusText;
    QByteArray mimeType; // empty: none known for the file
    QByteArray body;
};

// Host and path of a URL: the text after the first ":" that is followed by "//"; '' without.
QString ExtractSchemePath(const QString& url);
// By the file's extension; empty for any extension not in the table.
QByteArray GetMimeTypeOfFile(const QString& path);
// The folder pages of the scheme are served from: "Web/" under the installation.
QString WebContentRoot();
// Serves the file that url names below root. Paths leaving the root, hidden files, folders and
// missing files are answered with the not-found page; a file that cannot be read with 403.
TSchemeReply ServeSchemeFile(const QString& root, const QString& url);

// Registers the scheme with the web engine. Must run before the web engine makes its first object;
// later calls do nothing.
void RegisterQuenzorScheme();

// Answers every request of the scheme: calls of "external" go to the page bridge, every other
// address is served from WebContentRoot(). Runs on the main thread.
class TQuenzorScheme : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};
