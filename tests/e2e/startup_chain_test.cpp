// The whole start of the real portal program on a fresh installation: a user (the preloaded
// driver) logs in, creates the first company in the new-company guide and reaches the main
// window; the timing labels of the chain appear in order; a second start hands over; company
// switches sent from this process as copy data are answered; a failing step ends non-zero; a
// process point that asks to end the start ends it before the main window.
#include "KVEditionInstallation.h"
#include "KVTestSupport.h"
#include "ViewFiles.h"
#include "core/Gbk.h"
#include "platform/MessageRouter.h"
#include "runtime/KVLog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const QString kTaxpayer = QStringLiteral("91330100MA2E2E001X");

class StartupChain : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(KVTest::layBuildTreePrograms(install.root())); }

    void TearDown() override
    {
        for (QProcess* process : {&portal, &second})
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
    }

    QProcessEnvironment environment(bool withDriver) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KVPORTAL_HOME", install.root());
        env.insert("KVPORTAL_DRIVES", install.root() + "drives");
        env.insert("KVPORTAL_RUNTIME_DIR", runtime.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        if (withDriver) {
            env.insert("LD_PRELOAD", QStringLiteral(KV_E2E_DRIVER));
            env.insert("KV_E2E_LOG", driverLog());
            env.insert("KV_E2E_USER", "admin");
            env.insert("KV_E2E_PASSWORD", "Kv#2026e2e");
            env.insert("KV_E2E_NSRSBH", kTaxpayer);
            env.insert("KV_E2E_GRAB", KVTest::outputFolder() + "startup_main_window.png");
        }
        return env;
    }

    void start(QProcess& process, bool withDriver, const QString& commandLine = "FrameCode=A01")
    {
        process.setProcessEnvironment(environment(withDriver));
        process.start(KVTest::buildTree() + "KVPortalnew", {commandLine});
        ASSERT_TRUE(process.waitForStarted());
    }

    QString driverLog() const { return install.root() + "driver.log"; }
    QStringList driverLines() const { return KVTest::readLines(driverLog()); }

    bool waitForDriver(const QString& prefix) const
    {
        QDeadlineTimer deadline(120000);
        while (driverLines()
                   .filter(QRegularExpression("^" + QRegularExpression::escape(prefix)))
                   .isEmpty()) {
            if (deadline.hasExpired() || portal.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(50);
        }
        return true;
    }

    QString failureText()
    {
        return driverLines().join('\n') + "\n--- stderr:\n" +
               QString::fromUtf8(portal.readAllStandardError());
    }

    LRESULT sendToMainWindow(quintptr code, const QString& text) const
    {
        const HWND window = KVWin::findWindowOfProcess(portal.processId(), "Tfrm_MainFrame");
        EXPECT_NE(window, HWND(0));
        QByteArray payload = Gbk::encode(text);
        payload.append('\0');
        return KVWin::sendCopyData(window, code, payload, 0);
    }

    KVTest::EditionInstallation install{QStringLiteral("10")};
    KVTest::PrivateRuntimeFolder runtime;
    QProcess portal;
    QProcess second;
};

TEST_F(StartupChain, FirstStartCreatesTheCompanyInTheGuideAndReachesTheMainWindow)
{
    install.addOperator("admin", "Kv#2026e2e", true);
    start(portal, true);
    ASSERT_TRUE(waitForDriver("MAINWINDOW")) << failureText().toStdString();
    const QStringList lines = driverLines();
    EXPECT_EQ(lines.filter(QRegularExpression("^LOGIN")).size(), 1);
    EXPECT_FALSE(lines.filter(QRegularExpression("^GUIDE")).isEmpty()) << "the guide was walked";
    EXPECT_TRUE(lines.filter("MAINWINDOW").first().contains(kTaxpayer))
        << lines.join('\n').toStdString();

    // The timing labels of the chain, in their order.
    const QStringList log = KVTest::readLines(KVRuntime::DebugLogFile());
    const QStringList labels{"1 SystemInit_GlobalParam consume：",
                             "1.0 LoadBaseAppContainerInfo consume：",
                             "2.1 CheckAppIsRun consume：",
                             "11 LoadSubAppInfo consume：",
                             "13 LoadMainDBConnect consume：",
                             "15.1 Application.CreateForm(Tfrm_MainFrame, frm_MainFrame)",
                             "15.4 ExcProcCustomPoint consume：",
                             "16 LoadLoginForm consume：",
                             "18 InitGlobalUserInfo consume：",
                             "21 InitGlobalCompanyInfo consume：",
                             "25 FilterUserAuthrz consume：",
                             "30 InitMainFrame consume：",
                             "36 GetKVAccountImp.SYNCData consume："};
    qsizetype at = 0;
    for (const QString& label : labels) {
        while (at < log.size() && !log[at].contains(label))
            ++at;
        EXPECT_LT(at, log.size()) << "missing or out of order: " << label.toStdString();
    }

    // A second start hands over to the running portal and ends.
    start(second, false);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(portal.state(), QProcess::Running);

    EXPECT_TRUE(waitForDriver("GRABBED")) << "the picture of the main window for a person";
    // Closing the main window ends the program normally.
    QFile close(driverLog() + ".close");
    ASSERT_TRUE(close.open(QIODevice::WriteOnly));
    close.close();
    ASSERT_TRUE(portal.waitForFinished(60000));
    EXPECT_EQ(portal.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(portal.exitCode(), 0) << failureText().toStdString();
}

TEST_F(StartupChain, CompanySwitchFromAnotherProcessNeedsTheOperatorsPermit)
{
    install.addOperator("admin", "Kv#2026e2e", true);
    start(portal, true);
    ASSERT_TRUE(waitForDriver("MAINWINDOW")) << failureText().toStdString();
    // The enterprise edition lets the operator work for the first company only.
    install.addCompany("91330100MA2E2E002Y", QStringLiteral("另一企业"));

    EXPECT_EQ(sendToMainWindow(2304, "Nsrsbh=" + kTaxpayer + ";UseCache=0;"), 0);
    EXPECT_EQ(sendToMainWindow(2304, "Nsrsbh=91330100MA2E2E002Y;"), LRESULT(-1));
    EXPECT_EQ(sendToMainWindow(2304, "Nsrsbh=NOSUCHTAXPAYER;"), LRESULT(-1));
    EXPECT_EQ(sendToMainWindow(2306, "nsrsbh=;"), 0);
    EXPECT_EQ(sendToMainWindow(2311, kTaxpayer), 0) << "the switched company is resumable";
}

TEST_F(StartupChain, SecondRunChoosesTheExistingCompany)
{
    install.addOperator("admin", "Kv#2026e2e", true);
    install.addCompany(kTaxpayer, QStringLiteral("测试企业有限公司"));
    start(portal, true);
    ASSERT_TRUE(waitForDriver("MAINWINDOW")) << failureText().toStdString();
    EXPECT_TRUE(driverLines().filter(QRegularExpression("^GUIDE")).isEmpty());
    EXPECT_TRUE(driverLines().filter("MAINWINDOW").first().contains(kTaxpayer));
}

TEST_F(StartupChain, AProcessPointBeforeTheMainWindowThatAsksToEndStopsTheStart)
{
    install.addOperator("admin", "Kv#2026e2e", true);
    install.addCompany(kTaxpayer, QStringLiteral("测试企业有限公司"));
    // One point of a sub-application between the privilege update and the main window.
    QString nodes;
    for (const char* marker : {"KVLogin", "KVGuide", "KVCommanySwitch", "KVAuthUpdate"})
        nodes += QStringLiteral("<node><id>%1</id><type>KV</type></node>").arg(marker);
    nodes += QStringLiteral("<node><id>Point</id><type>SubApp</type><procprop><excmode>Always"
                            "</excmode><funccode>e2e.point</funccode></procprop></node>"
                            "<node><id>KVMainForm</id><type>KV</type></node>");
    // The process list lies with the micro portal of the installation.
    ASSERT_TRUE(KVTest::writeViewFile(install.file("Apps/Home/SysInitPrcoess.app"),
                                      "<sysprcoess>" + nodes + "</sysprcoess>"));

    const struct
    {
        const char* answer;
        bool mainWindow;
    } cases[] = {{"1", false}, {"0", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        QFile::remove(driverLog());
        QProcessEnvironment env = environment(true);
        env.insert("KV_E2E_POINT_ANSWER", c.answer);
        QProcess& process = c.mainWindow ? second : portal;
        process.setProcessEnvironment(env);
        process.start(KVTest::buildTree() + "KVPortalnew", {"FrameCode=A01"});
        ASSERT_TRUE(process.waitForStarted());
        if (c.mainWindow) {
            QDeadlineTimer deadline(120000);
            while (driverLines().filter(QRegularExpression("^MAINWINDOW")).isEmpty() &&
                   !deadline.hasExpired() && process.state() != QProcess::NotRunning)
                QThread::msleep(50);
        } else {
            ASSERT_TRUE(process.waitForFinished(60000)) << driverLines().join('\n').toStdString();
        }
        EXPECT_EQ(driverLines().filter(QRegularExpression("^POINT")).size(), 1)
            << driverLines().join('\n').toStdString();
        EXPECT_EQ(driverLines().filter(QRegularExpression("^MAINWINDOW")).size(),
                  c.mainWindow ? 1 : 0)
            << driverLines().join('\n').toStdString();
    }
}

TEST_F(StartupChain, AFailingStepShowsItsMessageAndEndsNonZero)
{
    // Without the business component the login step cannot run.
    ASSERT_TRUE(QFile::remove(install.file("Modules/KVModules.so")));
    start(portal, true);
    ASSERT_TRUE(portal.waitForFinished(60000));
    EXPECT_NE(portal.exitCode(), 0);
    const QStringList boxes = driverLines().filter(QRegularExpression("^BOX"));
    ASSERT_EQ(boxes.size(), 1) << failureText().toStdString();
    EXPECT_TRUE(boxes.first().contains("70017001")) << boxes.first().toStdString();

    // A frame code the portal does not know ends the start in its first step.
    start(second, true, "FrameCode=A09");
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_EQ(driverLines().filter(QRegularExpression("^BOX.*FrameCode \\[A09\\]")).size(), 1)
        << driverLines().join('\n').toStdString();
}

} // namespace
