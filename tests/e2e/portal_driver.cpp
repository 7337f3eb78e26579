// A user for whole-program runs, preloaded into the real portal (LD_PRELOAD) by the start-up
// tests: it answers the message boxes, logs in with the operator of KV_E2E_USER and
// KV_E2E_PASSWORD, changes that password to KV_E2E_NEW_PASSWORD when the password window asks
// for a new one, walks the new-company guide with the company of KV_E2E_NSRSBH (in the first
// administrative division), picks the first company of the selection and notes the main window.
// What it saw and did goes, one line each, into the file KV_E2E_LOG; once the file
// KV_E2E_LOG + ".close" exists it closes the main window; with KV_E2E_GRAB it saves a picture of
// the main window there. It notes the logged-in operator and its process with the main window,
// and every change of the current company ("COMPANY <taxpayer id>"). With KV_E2E_POINT_ANSWER it
// stands in for a sub-application's process point: the portal function "e2e.point" notes "POINT"
// and answers that return code. Without KV_E2E_LOG it does nothing.
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "platform/KVMessageBox.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVSession.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

namespace {

QString logPath()
{
    return qEnvironmentVariable("KV_E2E_LOG");
}

void note(const QString& line)
{
    QFile file(logPath());
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write(line.toUtf8() + '\n');
}

template <typename T> T* visibleChild(QWidget* window, const char* name)
{
    const auto found = window->findChildren<T*>(QLatin1String(name));
    for (T* widget : found)
        if (widget->isVisibleTo(window))
            return widget;
    return nullptr;
}

QPushButton* buttonWithText(QWidget* window, const QString& text)
{
    const auto buttons = window->findChildren<QPushButton*>();
    for (QPushButton* button : buttons)
        if (button->isVisibleTo(window) && button->text() == text)
            return button;
    return nullptr;
}

// Clicks from the event loop, never from inside the driver's own timer slot: the click may
// open a modal window whose loop must not block the driver.
void clickLater(QPushButton* button, const QString& what)
{
    QTimer::singleShot(0, button, [button, what] {
        note(what);
        button->click();
    });
}

void fillIfEmpty(QWidget* window, const char* name, const QString& text)
{
    if (QLineEdit* edit = visibleChild<QLineEdit>(window, name); edit && edit->text().isEmpty())
        edit->setText(text);
}

class Driver : public QObject
{
public:
    Driver()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start(150);
    }

private:
    void tick()
    {
        if (const QString company = KVRuntime::CompanyInfoValue("QYSBH");
            !company.isEmpty() && company != m_company) {
            m_company = company;
            note(QStringLiteral("COMPANY ") + company);
        }
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            if (!window->isVisible())
                continue;
            if (window->objectName() == u"frm_Login")
                logIn(window);
            else if (window->objectName() == u"frm_ModifyPwd")
                changePassword(window);
            else if (window->inherits("Tfrm_UnitMain"))
                walkGuide(window);
            else if (window->inherits("Tfrm_CompanySelect"))
                selectCompany(window);
            else if (window->objectName() == u"frm_MainFrame")
                mainWindow(window);
        }
    }

    void logIn(QWidget* window)
    {
        if (m_done.contains(window))
            return;
        QLineEdit* user = visibleChild<QLineEdit>(window, "edtOperatorID");
        QLineEdit* password = visibleChild<QLineEdit>(window, "edtOperatorPwd");
        QPushButton* login = visibleChild<QPushButton>(window, "imgbtn_login");
        // The window enables its button once it is on screen; a click before that is lost.
        if (!user || !password || !login || !login->isEnabled())
            return;
        m_done.insert(window);
        user->setText(qEnvironmentVariable("KV_E2E_USER"));
        password->setText(qEnvironmentVariable("KV_E2E_PASSWORD"));
        clickLater(login, QStringLiteral("LOGIN"));
    }

    void changePassword(QWidget* window)
    {
        if (m_done.contains(window))
            return;
        QLineEdit* old = visibleChild<QLineEdit>(window, "edtOldPwd");
        QLineEdit* fresh = visibleChild<QLineEdit>(window, "edtNewPwd");
        QLineEdit* repeated = visibleChild<QLineEdit>(window, "edtReNewPwd");
        QPushButton* save = visibleChild<QPushButton>(window, "sBtnSave");
        if (!old || !fresh || !repeated || !save)
            return;
        m_done.insert(window);
        old->setText(qEnvironmentVariable("KV_E2E_PASSWORD"));
        fresh->setText(qEnvironmentVariable("KV_E2E_NEW_PASSWORD"));
        repeated->setText(qEnvironmentVariable("KV_E2E_NEW_PASSWORD"));
        clickLater(save, QStringLiteral("PASSWORD CHANGE"));
    }

    void walkGuide(QWidget* window)
    {
        if (m_guideClicks.isActive())
            return;
        fillIfEmpty(window, "edtNsrsbh", qEnvironmentVariable("KV_E2E_NSRSBH"));
        fillIfEmpty(window, "edtNsrmc", QStringLiteral("测试企业有限公司"));
        fillIfEmpty(window, "edtBsymc", QStringLiteral("张三"));
        // The first division after the list's "please choose" line.
        if (auto* division = visibleChild<QComboBox>(window, "cbbCantonCode");
            division && division->currentIndex() <= 0 && division->count() > 1)
            division->setCurrentIndex(1);
        if (QPushButton* next = visibleChild<QPushButton>(window, "btnNext")) {
            clickLater(next, QStringLiteral("GUIDE ") + next->text());
            // One click per page: the next one only after the guide has answered.
            m_guideClicks.setSingleShot(true);
            m_guideClicks.start(1000);
        }
    }

    void selectCompany(QWidget* window)
    {
        if (m_done.contains(window))
            return;
        auto* tree = window->findChild<QTreeWidget*>();
        QPushButton* confirm = buttonWithText(window, QStringLiteral("确定"));
        if (!tree || !confirm || tree->topLevelItemCount() == 0)
            return;
        m_done.insert(window);
        tree->setCurrentItem(tree->topLevelItem(0));
        clickLater(confirm, QStringLiteral("SELECT ") + tree->topLevelItem(0)->text(0));
    }

    void mainWindow(QWidget* window)
    {
        if (!m_mainNoted) {
            m_mainNoted = true;
            const auto* company = window->findChild<QLabel*>(QStringLiteral("lbl_qymc_bottom"));
            note(QStringLiteral("MAINWINDOW %1 | operator=%2 | pid=%3")
                     .arg(company ? company->text() : QString(), KVRuntime::UserInfoValue("CZY_DM"),
                          QString::number(QCoreApplication::applicationPid())));
            // A picture of the window once it has settled, for a person to look at.
            if (const QString picture = qEnvironmentVariable("KV_E2E_GRAB"); !picture.isEmpty()) {
                QTimer::singleShot(2000, window, [window, picture] {
                    if (window->grab().save(picture))
                        note(QStringLiteral("GRABBED ") + picture);
                });
            }
        }
        // Qt drops a close asked for while a modal window blocks the main window (as it drops
        // a person's click then), and the portal refuses one until its start has finished: the
        // close is asked for again on later ticks until one is granted, which ends the process.
        if (!m_closeAsked && QFile::exists(logPath() + QStringLiteral(".close")) &&
            !QApplication::activeModalWidget()) {
            if (!m_closeNoted) {
                m_closeNoted = true;
                note(QStringLiteral("CLOSE"));
            }
            m_closeAsked = true;
            QPointer<QWidget> target(window);
            QTimer::singleShot(0, this, [this, target] {
                // A granted close ends the process before close() returns.
                if (target)
                    target->close();
                m_closeAsked = false;
            });
        }
    }

    QTimer m_timer;
    QTimer m_guideClicks;
    QSet<QWidget*> m_done;
    QString m_company;
    bool m_mainNoted = false;
    bool m_closeNoted = false;
    bool m_closeAsked = false;
};

void startDriver()
{
    if (logPath().isEmpty())
        return;
    // Boxes may come before the event loop first runs.
    KVMessageBox::setAnswerer([](const KVMessageBox::Request& request) {
        note(QStringLiteral("BOX %1 | %2").arg(request.caption, request.text));
        const bool question = request.buttons == KVMessageBox::Buttons::YesNo ||
                              request.buttons == KVMessageBox::Buttons::YesNoCancel;
        return question ? KVMessageBox::Yes : KVMessageBox::Ok;
    });
    if (qEnvironmentVariableIsSet("KV_E2E_POINT_ANSWER"))
        KVRuntime::RegisterFunc(QStringLiteral("e2e.point"), [](void*, QString& params) {
            note(QStringLiteral("POINT"));
            params = SetFuncParamsValue(QString(), QStringLiteral("returncode"),
                                        qEnvironmentVariable("KV_E2E_POINT_ANSWER"));
            return true;
        });
    QTimer::singleShot(0, [] { new Driver; });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)
