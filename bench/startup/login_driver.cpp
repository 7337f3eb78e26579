// Preloaded into the portal (LD_PRELOAD) by the start-up benchmark on an installation whose
// operator and company already exist: it logs in with KV_BENCH_USER and KV_BENCH_PASSWORD the
// moment the login window has painted (as a person does who sees it; a start slowed down, as
// under the profiler of scripts/start-order.py, then still runs the window's painting), takes the
// first company of the selection, answers every message box, and once the main window's first frame
// is painted appends a stamp (StartupProbe) to the file KV_BENCH_LOG; a moment later it closes the
// main window. Without KV_BENCH_LOG it does nothing.
#include "StartupProbe.h"

#include "platform/KVMessageBox.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

constexpr int CloseDelayMs = 1500;

QString benchLog()
{
    return qEnvironmentVariable("KV_BENCH_LOG");
}

void note(const QByteArray& line)
{
    QFile file(benchLog());
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}

} // namespace

// Called once the main window's first frame is painted. scripts/start-order.py has its profiler
// end a part of the profile as this is called, to tell the code a start runs up to that frame
// from the code it runs after.
extern "C" __attribute__((noinline)) void kvBenchMainWindowPainted()
{
    note("MAIN " + StartupProbe::stamp());
}

namespace {

// Reacts to windows as they show instead of looking for them on a timer, so the figures hold
// no waiting of the driver's own.
class BenchDriver : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWidget*>(watched);
        if (!window || !window->isWindow())
            return false;
        if (event->type() == QEvent::Show && window->objectName() == u"frm_Login") {
            m_loginPainted = false;
        } else if (event->type() == QEvent::Paint && !m_loginPainted &&
                   window->objectName() == u"frm_Login") {
            m_loginPainted = true;
            // After the whole window has painted.
            QPointer<QWidget> target(window);
            QTimer::singleShot(0, this, [this, target] {
                if (target)
                    logIn(target);
            });
        } else if (event->type() == QEvent::Show) {
            // After the window's own show handling has run.
            QPointer<QWidget> target(window);
            QTimer::singleShot(0, this, [this, target] {
                if (target)
                    shown(target);
            });
        } else if (event->type() == QEvent::Paint && !m_mainPainted &&
                   window->objectName() == u"frm_MainFrame") {
            m_mainPainted = true;
            // Stamped once the whole frame is painted: the window's children paint after the
            // window's own paint event, in the same pass.
            QTimer::singleShot(0, this, [] { kvBenchMainWindowPainted(); });
            // Closed once the start has finished its work after the window showed.
            QPointer<QWidget> target(window);
            QTimer::singleShot(CloseDelayMs, this, [target] {
                if (target)
                    target->close();
            });
        }
        return false;
    }

private:
    void shown(QWidget* window)
    {
        if (window->inherits("Tfrm_CompanySelect"))
            selectFirstCompany(window);
    }

    void logIn(QWidget* window)
    {
        auto* user = window->findChild<QLineEdit*>(QStringLiteral("edtOperatorID"));
        auto* password = window->findChild<QLineEdit*>(QStringLiteral("edtOperatorPwd"));
        auto* login = window->findChild<QPushButton*>(QStringLiteral("imgbtn_login"));
        if (!user || !password || !login) {
            note("NO LOGIN FIELDS");
            return;
        }
        // The window enables its button once it is on screen.
        if (!login->isEnabled()) {
            QPointer<QWidget> target(window);
            QTimer::singleShot(1, this, [this, target] {
                if (target && target->isVisible())
                    logIn(target);
            });
            return;
        }
        user->setText(qEnvironmentVariable("KV_BENCH_USER"));
        password->setText(qEnvironmentVariable("KV_BENCH_PASSWORD"));
        login->click();
    }

    // As a double click on the first company does.
    static void selectFirstCompany(QWidget* window)
    {
        auto* tree = window->findChild<QTreeWidget*>();
        if (!tree || tree->topLevelItemCount() == 0) {
            note("NO COMPANY");
            return;
        }
        QTreeWidgetItem* first = tree->topLevelItem(0);
        tree->setCurrentItem(first);
        emit tree->itemDoubleClicked(first, 0);
    }

    bool m_loginPainted = false;
    bool m_mainPainted = false;
};

void startBenchDriver()
{
    if (benchLog().isEmpty())
        return;
    // Programs the portal starts (its emergency tool among them) run as they do for a person,
    // without this driver.
    qunsetenv("LD_PRELOAD");
    KVMessageBox::setAnswerer([](const KVMessageBox::Request& request) {
        note("BOX " + request.text.toUtf8());
        const bool question = request.buttons == KVMessageBox::Buttons::YesNo ||
                              request.buttons == KVMessageBox::Buttons::YesNoCancel;
        return question ? KVMessageBox::Yes : KVMessageBox::Ok;
    });
    qApp->installEventFilter(new BenchDriver);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startBenchDriver)
