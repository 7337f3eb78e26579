// Serving the scheme's files, confined to the web folder of the installation.
#include "container/browser/f_QuenzorScheme.h"

#include "container/browser/f_PageBridge.h"
#include "container/browser/f_TrustedOrigins.h"
#include "container/browser/f_UrlCommands.h"
#include "platform/KVPaths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace {

TSchemeReply notFound(const QString& lookedUp)
{
    TSchemeReply reply;
    reply.status = 404;
    reply.statusText = "Not found";
    reply.mimeType = "text/html";
    reply.body = QByteArrayLiteral("<html><head><meta http-equiv=\"content-type\" "
                                   "content=\"text/html; charset=UTF-8\"/></head><body><h1>") +
                 lookedUp.toHtmlEscaped().toUtf8() +
                 QByteArrayLiteral("</h1><h2>not found</h2></body></html>");
    return reply;
}

// The relative path a URL names: host and path, without query and fragment, decoded.
QString requestedPath(const QString& url)
{
    QString text = ExtractSchemePath(url);
    text = text.left(text.indexOf(QLatin1Char('?')));
    text = text.left(text.indexOf(QLatin1Char('#')));
    return QUrl::fromPercentEncoding(text.toUtf8());
}

bool leavesRoot(const QString& relative)
{
    const QStringList parts = relative.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    return relative.isEmpty() || relative.startsWith(QLatin1Char('/')) ||
           parts.contains(QStringLiteral("..")) || relative.contains(QLatin1Char(':'));
}

} // namespace

QString ExtractSchemePath(const QString& url)
{
    const int colon = url.indexOf(QLatin1Char(':'));
    if (colon < 0 || url.mid(colon + 1, 2) != QLatin1String("//"))
        return QString();
    return url.mid(colon + 3);
}

QByteArray GetMimeTypeOfFile(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("html") || extension == QLatin1String("htm"))
        return "text/html";
    if (extension == QLatin1String("js"))
        return "text/javascript";
    if (extension == QLatin1String("css"))
        return "text/css";
    if (extension == QLatin1String("text"))
        return "text/plain";
    return QByteArray();
}

QString WebContentRoot()
{
    return KVPaths::installRoot() + QStringLiteral("Web/");
}

TSchemeReply ServeSchemeFile(const QString& root, const QString& url)
{
    const QString relative = requestedPath(url);
    // An empty host ("quenzor:///x") names nothing below the root.
    if (leavesRoot(relative))
        return notFound(relative);
    const QString path = QDir::cleanPath(KVPaths::withTrailingSlash(root) + relative);
    const QFileInfo info(path);
    if (!info.isFile() || info.isHidden() || !KVPaths::isInside(path, root))
        return notFound(relative);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        TSchemeReply refused;
        refused.status = 403;
        refused.statusText = "Forbidden";
        return refused;
    }
    TSchemeReply reply;
    reply.status = 200;
    reply.statusText = "OK";
    reply.mimeType = GetMimeTypeOfFile(path);
    reply.body = file.readAll();
    return reply;
}

void RegisterQuenzorScheme()
{
    if (QWebEngineUrlScheme::schemeByName(QuenzorSchemeName).name() == QuenzorSchemeName)
        return;
    QWebEngineUrlScheme scheme(QuenzorSchemeName);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure and CORS-enabled, not local: trusted web pages may then call "external" and open
    // the suite's pages; the handler answers pages of other origins with a refusal.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void TQuenzorScheme::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QUrl url = job->requestUrl();
    const QUrl initiator = job->initiator();
    // A page's command let through by its navigation hook: carried out for the origin that
    // asked, and stopped here, so the page stays.
    if (PortalCommandNavigations().Run(url, initiator)) {
        job->fail(QWebEngineUrlRequestJob::RequestAborted);
        return;
    }
    // Requests the user or the portal made carry no initiator; pages only reach the scheme
    // from trusted origins.
    if (!initiator.isEmpty() && !IsTrustedOrigin(initiator)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (url.host().compare(ExternalCallHost, Qt::CaseInsensitive) == 0) {
        const std::optional<QByteArray> answer = AnswerExternalCall(url, initiator);
        if (!answer) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        auto* body = new QBuffer(job);
        body->setData(*answer);
        body->open(QIODevice::ReadOnly);
        job->reply("application/json", body);
        return;
    }
    const TSchemeReply reply = ServeSchemeFile(WebContentRoot(), url.toString(QUrl::FullyEncoded));
    if (reply.status == 403) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // The engine sets the status line itself: the not-found page arrives as a page.
    auto* body = new QBuffer(job);
    body->setData(reply.body);
    body->open(QIODevice::ReadOnly);
    job->reply(reply.mimeType.isEmpty() ? QByteArrayLiteral("application/octet-stream")
                                        : reply.mimeType,
               body);
}
