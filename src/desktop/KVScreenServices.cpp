// The window services of a process that loads the window library: boxes on the screen of the
// widget application, addresses opened by the desktop. Installed when the library loads, so every
// program that links it (or a windowless program that loads it) shows its boxes.
#include "desktop/KVMessageBoxWindow.h"
#include "platform/KVWindowServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QThread>

#include <memory>

namespace {

// Platforms that draw into memory only: a box there waits for an answer nobody can give.
bool platformIsVisible()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && !platform.startsWith(QLatin1String("minimal"));
}

QApplication* widgetApplication()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

class ScreenServices final : public KVRuntime::IKVWindowServices
{
public:
    bool CanShowBoxes() const override { return widgetApplication() && platformIsVisible(); }

    KVMessageBox::Result ShowBox(const KVMessageBox::Request& request) override
    {
        QApplication* app = widgetApplication();
        if (QThread::currentThread() == app->thread())
            return KVMessageBox::runBox(request);
        KVMessageBox::Result result = KVMessageBox::unanswered(request.buttons);
        QMetaObject::invokeMethod(
            app, [&] { result = KVMessageBox::runBox(request); }, Qt::BlockingQueuedConnection);
        return result;
    }

    bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

[[maybe_unused]] const bool g_screenServicesInstalled = [] {
    KVRuntime::SetWindowServices(std::make_shared<ScreenServices>());
    return true;
}();

} // namespace
