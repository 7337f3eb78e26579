// The yardstick of the start-up benchmark: a bare Qt window. At its first paint it prints the
// wall-clock time in milliseconds and its peak resident memory in KiB, then ends.
#include "StartupProbe.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <cstdio>

namespace {

class BareWindow : public QLabel
{
public:
    BareWindow() : QLabel(QStringLiteral("Qt")) { resize(640, 480); }

protected:
    bool event(QEvent* event) override
    {
        const bool handled = QLabel::event(event);
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            std::printf("%s\n", StartupProbe::stamp().constData());
            std::fflush(stdout);
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return handled;
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    BareWindow window;
    window.show();
    return app.exec();
}
