// A guided tour that points at icons of a real desktop: an X server of the test's own with a
// window manager, a D-Bus session with the accessibility bus, and a desktop icon view (PCManFM's)
// that shows the entries of a desktop folder as icons.
#include "../mainwindow/GuideFixture.h"
#include "external/f_X11Windows.h"
#include "mainwindow/f_GuideDiagnostics.h"
#include "mainwindow/f_GuideTour.h"
#include "runtime/KVSession.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace desktop_icons_test {

using namespace GuideFixture;

namespace {

const QString Invoicing = QStringLiteral("开票软件");

const QString Forms = QStringLiteral(
    "<Form ID=\"Base\"><MaskLayer Image=\"Guide/Image/maskBackground.png\" AlphaBlend=\"150\"/>"
    "<HighLight Image=\"Guide/Image/HighLight.png\" Visible=\"1\" ExtendRect=\"-4,-4,4,4\"/>"
    "<MessageBox Width=\"300\" Height=\"160\"><Title FontSize=\"12\" HorAlign=\"HALeft\"/>"
    "<Message FontSize=\"10\" HorAlign=\"HALeft\"/></MessageBox><Buttons FontSize=\"9\">"
    "<Button Action=\"ACNext\" Caption=\"下一步\" Container=\"RCMsgBox\" VerAlign=\"VABottom\" "
    "HorAlign=\"HARight\" x=\"-14\" y=\"-12\"/></Buttons></Form>");

QString steps(const QString& firstIcon, const QString& secondIcon)
{
    return QStringLiteral("<Step ID=\"D1\" FormID=\"Base\" DesktopIcoNav=\"%1\">"
                          "<Content Title=\"开票\">双击这里打开开票软件。</Content></Step>"
                          "<Step ID=\"D2\" FormID=\"Base\" DesktopIcoNav=\"%2\">"
                          "<Content Title=\"第二个\">另一个图标。</Content></Step>")
        .arg(firstIcon, secondIcon);
}

void writeEntry(const QString& file, const QString& name)
{
    writeText(file, QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=/bin/true\n"
                                   "Icon=text-x-generic\n")
                        .arg(name));
    QFile::setPermissions(file, QFile::permissions(file) | QFile::ExeOwner);
}

bool windowManagerRuns()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    return xprop.waitForFinished(10'000) && xprop.readAll().contains("window id");
}

// The desktop: a window manager for all tests, and for each an icon view over a desktop folder
// of its own.
class Desktop : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        icons = Automation::X11DesktopIcons();
        // The first look-up asks the desktop's programs to show themselves on the accessibility
        // bus, before the icon view starts.
        EXPECT_TRUE(icons->IconBounds(Invoicing).isEmpty());
        windowManager = new QProcess;
        windowManager->start(QStringLiteral("openbox"), {});
        ASSERT_TRUE(windowManager->waitForStarted(10'000));
        ASSERT_TRUE(QTest::qWaitFor(windowManagerRuns, 30'000));
    }
    static void TearDownTestSuite()
    {
        stop(windowManager);
        delete windowManager;
        icons.reset();
    }
    // Events are served meanwhile: a program that ends may still ask this one's accessibility.
    static void stop(QProcess* process)
    {
        process->terminate();
        if (!QTest::qWaitFor([&] { return process->state() == QProcess::NotRunning; }, 10'000)) {
            process->kill();
            process->waitForFinished(10'000);
        }
    }

    void SetUp() override
    {
        writeGuidePictures(m_install.root());
        startIconView(QStringLiteral("desktop-home/"));
        InstallFunNavigation({{}, {}, icons});
    }
    void TearDown() override
    {
        KVRuntime::SetDebug(false);
        InstallFunNavigation({});
        stop(&iconView);
    }

    // An icon view over the desktop folder of a new home holding our entry.
    void startIconView(const QString& homeName)
    {
        home = m_install.file(homeName);
        writeEntry(desktopFolder() + QStringLiteral("invoicing.desktop"), Invoicing);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral(".config"));
        // GTK 2 loads its accessibility bridge only as a module.
        environment.insert(QStringLiteral("GTK_MODULES"), QStringLiteral("gail:atk-bridge"));
        iconView.setProcessEnvironment(environment);
        iconView.start(QStringLiteral("pcmanfm"), {QStringLiteral("--desktop")});
        ASSERT_TRUE(iconView.waitForStarted(10'000));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !icons->IconBounds(Invoicing).isEmpty(); }, 60'000))
            << iconView.readAllStandardError().toStdString();
    }
    QString desktopFolder() const { return home + QStringLiteral("Desktop/"); }
    QString guideFolder() const { return m_install.file(QStringLiteral("Guide/")); }
    void writeGuide(const QString& firstIcon, const QString& secondIcon)
    {
        writeText(guideFolder() + QStringLiteral("Desk.xml"),
                  guideXml(Forms, steps(firstIcon, secondIcon), "DeskTour"));
    }
    // Where the icon lies on the work area, the overlay's target rectangle.
    static QRect iconOnWorkArea(const QString& label)
    {
        return icons->IconBounds(label).translated(
            -QGuiApplication::primaryScreen()->availableGeometry().topLeft());
    }

    static inline std::shared_ptr<IDesktopIcons> icons;
    static inline QProcess* windowManager = nullptr;
    KVTest::TempInstallation m_install;
    QString home;
    QProcess iconView;
};

} // namespace

TEST_F(Desktop, ATourOnTheDesktopPointsAtTheIconUnderAllWindowsAndTellsWhenItIsGone)
{
    // A window of another program, shown before the tour, covers a part of the screen.
    QWidget other;
    other.setWindowTitle(QStringLiteral("其他程序"));
    other.setGeometry(700, 300, 300, 400);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    writeGuide(Invoicing, Invoicing);
    KVRuntime::SetDebug(true);
    TFunNavigation tour;
    ASSERT_TRUE(tour.parseConfig(guideFolder(), QStringLiteral("Desk.xml")));
    // The debug tool window only keeps the log here; shown, it could cover the message box.
    TGuideToolWindow* toolWindow = TGuideToolWindow::Instance();
    ASSERT_TRUE(toolWindow);
    toolWindow->hide();
    tour.Start();
    ASSERT_TRUE(tour.IsRunning()) << tour.GetLastErrorMsg().toStdString();
    EXPECT_TRUE(tour.OnDesktop());
    EXPECT_EQ(tour.Target(), nullptr);
    const QRect icon = iconOnWorkArea(Invoicing);
    EXPECT_EQ(tour.Highlight(), icon);
    EXPECT_EQ(tour.geometry(), QGuiApplication::primaryScreen()->availableGeometry());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tour));

    // The overlay lies over the desktop's icons, and under the other program's window although
    // it was shown later.
    const QPoint overIcon = tour.mapToGlobal(icon.center());
    const QPoint underOther = other.mapToGlobal(QPoint(200, 300));
    EXPECT_TRUE(QTest::qWaitFor([&] { return icons->ShowsAt(tour.winId(), {overIcon}); }, 10'000));
    EXPECT_FALSE(icons->ShowsAt(tour.winId(), {underOther}));
    // A window closed over the icon stays in the server's stack, unmapped: it covers nothing.
    {
        QWidget closed;
        closed.setGeometry(QRect(overIcon - QPoint(40, 40), QSize(80, 80)));
        closed.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&closed));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !icons->ShowsAt(tour.winId(), {overIcon}); }, 10'000));
        closed.hide();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return icons->ShowsAt(tour.winId(), {overIcon}); }, 10'000));
    }
    ASSERT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
        KVTest::outputFolder() + QStringLiteral("desktop_icon_tour.png")));

    // The desktop goes: the tour keeps its step and logs that it cannot find the icon.
    stop(&iconView);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return toolWindow->LogText().contains(QStringLiteral("获取桌面图标失败！")); },
        30'000));
    EXPECT_EQ(tour.Highlight(), icon);
    EXPECT_TRUE(tour.IsRunning());
    tour.Stop();
    EXPECT_FALSE(tour.OnDesktop());
}

TEST_F(Desktop, AStepWhoseIconTheDesktopDoesNotShowFailsAndSaysSo)
{
    // The first step's icon is missing: the tour does not start.
    writeGuide(QStringLiteral("不存在的图标"), Invoicing);
    TFunNavigation tour;
    ASSERT_TRUE(tour.parseConfig(guideFolder(), QStringLiteral("Desk.xml")));
    tour.Start();
    EXPECT_FALSE(tour.IsRunning());
    EXPECT_EQ(tour.GetLastErrorMsg(), QStringLiteral("图标\"不存在的图标\"导航失败！"));

    // A later step's icon is missing: that step fails with the same words. Labels are compared
    // whole: a part of one names no icon.
    writeGuide(Invoicing, QStringLiteral("开票"));
    ASSERT_TRUE(tour.parseConfig(guideFolder(), QStringLiteral("Desk.xml")));
    tour.Start();
    ASSERT_TRUE(tour.IsRunning());
    tour.NextStep();
    EXPECT_EQ(tour.GetLastErrorMsg(), QStringLiteral("图标\"开票\"导航失败！"));
    EXPECT_TRUE(tour.Highlight().isEmpty());
    tour.Stop();

    // Steps shown only where their target exists: the one whose icon is missing is dropped.
    writeText(guideFolder() + QStringLiteral("Desk.xml"),
              guideXml(Forms,
                       QStringLiteral("<Step ID=\"Gone\" FormID=\"Base\" ShowFlag=\"2\" "
                                      "DesktopIcoNav=\"不存在的图标\"><Content>无</Content></Step>"
                                      "<Step ID=\"Here\" FormID=\"Base\" ShowFlag=\"2\" "
                                      "DesktopIcoNav=\"%1\"><Content>有</Content></Step>")
                           .arg(Invoicing),
                       "DeskTour"));
    ASSERT_TRUE(tour.parseConfig(guideFolder(), QStringLiteral("Desk.xml")));
    ASSERT_EQ(tour.Steps().size(), 1u);
    EXPECT_EQ(tour.Steps().front().ID, QStringLiteral("Here"));
}

} // namespace desktop_icons_test
