// The main window's skin: the settings of the installation reach the window at creation and
// again with every skin change (private 1303); the micro portal's skin file comes before the
// system configuration; the tab strip or the navigation bar follows the multi-tab mode.
#include "KVTestSupport.h"
#include "core/Gbk.h"
#include "desktop/KVSkin.h"
#include "desktop/KVWindowsFonts.h"
#include "mainwindow/f_AppStandardBanner.h"
#include "mainwindow/f_BaseAppBanner.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "mainwindow/f_MainFrameSkin.h"
#include "platform/MessageRouter.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_CustomForm.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QTabBar>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Handed to the window as its work-area callback, so layout does not depend on the screen of the
// machine that runs the tests.
const QRect SkinTestWorkArea(0, 0, 1600, 900);

// Hands back the result of the write, and nodiscard makes the caller look at it: a write that
// failed unnoticed would let the next check run against the old settings.
[[nodiscard]] bool writeSkinTestValue(const QString& file, const QString& section,
                                      const QString& key, const QString& value)
{
    return KVRuntime::WriteIniValueString(file, section, key, value);
}

// Writes to the system configuration. The micro portal test calls writeSkinTestValue itself for
// its skin file, so that the same key can hold different values in the two places.
[[nodiscard]] bool setSkinTestSysValue(const QString& section, const QString& key,
                                       const QString& value)
{
    return writeSkinTestValue(KVRuntime::GetSysConfigFile(), section, key, value);
}

// Reads the Window role of the palette and not painted pixels, so no repaint is needed before a
// check.
QColor windowColour(const QWidget* widget)
{
    return widget->palette().color(QPalette::Window);
}

// A main window at work in its own installation; skin changes are sent as 1303.
class MainFrameSkin : public ::testing::Test
{
protected:
    // The register of sub-applications is shared by the whole process. Without clearing it, the
    // portal registered by one test could still supply its skin file to the next. This runs before
    // the members are destroyed, so the window still exists here.
    void TearDown() override { SubApps::Clear(); }

    // Goes through the message handle, the same way a skin change arrives at run time. makeWindow
    // must have run, as atWork is null until then. The checks that follow a call rely on the
    // message being handled before sendMessage returns.
    void reapply()
    {
        KVWin::sendMessage(atWork->Commands().Handle(), MainFrameCmd::ReapplySkin, 0, 0);
    }
    void makeWindow()
    {
        // atWork was built on a reference to the old window, so it has to go before the assignment
        // to frame destroys that window. This matters when a test calls makeWindow repeatedly, as
        // the multi-tab test does for each of its rows.
        atWork.reset();
        frame = std::make_unique<Tfrm_MainFrame>([] { return SkinTestWorkArea; });
        atWork = std::make_unique<TMainFrameAtWork>(*frame, TMainFrameServices{});
        frame->show();
    }

    // The order of declaration sets the lifetimes. Members are destroyed in reverse, so atWork
    // goes first, then the window it refers to, and the installation with its files last.
    KVTest::TempInstallation install;
    std::unique_ptr<Tfrm_MainFrame> frame;
    std::unique_ptr<TMainFrameAtWork> atWork;
};

} // namespace

// One window lives through the whole table, and what a row writes stays in the configuration for
// the rows after it. The order therefore matters: colours are written before the row that makes
// them visible, and some rows expect a value left by the row above.
TEST_F(MainFrameSkin, SkinChangesApplyTheInstallationsSettingsAnew)
{
    // Must come before the first write, since the checks below are about an installation that
    // names none of these settings.
    makeWindow();
    // The defaults at creation.
    EXPECT_FALSE(frame->pnlAppStatusBar()->isHidden());
    EXPECT_EQ(frame->pnlNavBar()->BorderWidth(), 0);
    EXPECT_EQ(windowColour(frame->pnlNavBar()), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(frame->pnlBoarder()->BorderWidth(), 0);
    EXPECT_EQ(frame->lbl_qymc_bottom()->palette().color(QPalette::WindowText),
              QColor(0x46, 0x45, 0x45));
    EXPECT_EQ(frame->lbl_qymc_bottom()->font().pointSize(), 11);
    EXPECT_TRUE(frame->pnlMenuRightMergin()->isHidden());

    // QImage::save does not create folders, so Images has to exist first.
    ASSERT_TRUE(QDir().mkpath(install.file(QStringLiteral("Images"))));
    // The size of 40 by 25 serves as the mark of this picture: the rows compare only the size of
    // the strip's background.
    QImage strip(40, 25, QImage::Format_RGB32);
    strip.fill(Qt::darkCyan);
    ASSERT_TRUE(strip.save(install.file(QStringLiteral("Images/status.png"))));

    // One setting to write and what the window must look like after the next reapply. The check is
    // a function because some rows need several steps, one of them even a second reapply.
    struct Row
    {
        QString section;
        QString key;
        QString value;
        std::function<void()> check;
    };
    const Row rows[] = {
        {"StatusBar", "HideStatusBar", "1",
         [&] { EXPECT_TRUE(frame->pnlAppStatusBar()->isHidden()); }},
        {"StatusBar", "HideStatusBar", "0",
         [&] { EXPECT_FALSE(frame->pnlAppStatusBar()->isHidden()); }},
        {"StatusBar", "BackImage", "Images\\status.png",
         [&] { EXPECT_EQ(frame->pnlAppStatusBar()->Background().size(), QSize(40, 25)); }},
        {"StatusBar", "BackImage", "Images\\missing.png",
         [&] {
             // The size is the one loaded by the row before, so this row has to stay directly
             // after it.
             EXPECT_EQ(frame->pnlAppStatusBar()->Background().size(), QSize(40, 25))
                 << "a missing picture leaves the strip as it was";
         }},
        {"mainview", "NavBarBackColor", "$00FF0000",
         [&] { EXPECT_EQ(windowColour(frame->pnlNavBar()), QColor(Qt::blue)); }},
        {"mainview", "NavBarBoarderColor", "$000000FF",
         [&] { EXPECT_EQ(frame->pnlNavBar()->BorderWidth(), 0) << "no border until shown"; }},
        {"mainview", "ShowNavBarBoarder", "1",
         [&] {
             EXPECT_EQ(frame->pnlNavBar()->BorderWidth(), 1);
             // The colour was written by the row before. Colour texts keep red in the lowest byte,
             // so $000000FF is (255, 0, 0).
             EXPECT_EQ(frame->pnlNavBar()->BorderColor(), QColor(Qt::red));
             auto* client = static_cast<TBorderPanel*>(frame->pnl_Client());
             EXPECT_EQ(client->BorderWidth(), 0) << "the list panel is hidden";
             // The list panel stays shown for the remaining rows. After the second reapply the
             // client area has the same width and colour of border as the navigation bar.
             frame->SetListPanelShown(true);
             reapply();
             EXPECT_EQ(client->BorderWidth(), 1);
             EXPECT_EQ(client->BorderColor(), QColor(Qt::red));
         }},
        {"mainview", "ShowNavBarBoarder", "0",
         [&] {
             EXPECT_EQ(frame->pnlNavBar()->BorderWidth(), 0);
             // The list panel is still shown from the row before, so the width of 0 comes from the
             // setting and not from a hidden list.
             EXPECT_EQ(static_cast<TBorderPanel*>(frame->pnl_Client())->BorderWidth(), 0);
         }},
        {"mainview", "boarderwidth", "3",
         [&] {
             EXPECT_EQ(frame->pnlBoarder()->BorderWidth(), 3);
             // boarderColor is not written until the next row, so white is the default.
             EXPECT_EQ(frame->pnlBoarder()->BorderColor(), QColor(Qt::white));
             // A changed border only marks the layout for later, when events are processed.
             // Activating it here brings the geometry up to date at once. With a border of 3 the
             // body then starts at (3, 3).
             frame->pnlBoarder()->layout()->activate();
             EXPECT_EQ(frame->pnlBoarder()
                           ->findChild<QWidget*>(QStringLiteral("pnl_Body"))
                           ->geometry()
                           .topLeft(),
                       QPoint(3, 3));
         }},
        {"mainview", "boarderColor", "clLime",
         [&] { EXPECT_EQ(frame->pnlBoarder()->BorderColor(), QColor(Qt::green)); }},
        {"StatusBar", "StatusQymcFontSize", "14",
         [&] { EXPECT_EQ(frame->lbl_qymc_bottom()->font().pointSize(), 14); }},
        {KVRuntime::gsSysSkinScheme(), "StatusQymcColor", "$0000FF00",
         [&] {
             // The key is written to the section named by the current skin scheme, not to a fixed
             // one. $0000FF00 sets the middle byte alone, which is green.
             EXPECT_EQ(frame->lbl_qymc_bottom()->palette().color(QPalette::WindowText),
                       QColor(Qt::green));
         }},
        {"mainview", "MenuRightMerginColor", "$00FFFF00",
         [&] { EXPECT_TRUE(frame->pnlMenuRightMergin()->isHidden()); }},
        {"mainview", "MenuRightMergin", "12",
         [&] {
             EXPECT_FALSE(frame->pnlMenuRightMergin()->isHidden());
             EXPECT_EQ(frame->pnlMenuRightMergin()->minimumWidth(), 12);
             // The colour comes from the row before, which left the panel hidden because its width
             // was still 0. $00FFFF00 is blue FF, green FF, red 00, hence cyan.
             EXPECT_EQ(windowColour(frame->pnlMenuRightMergin()), QColor(Qt::cyan));
             // The margin is added to the list's own minimum of 195, giving 207, and is not taken
             // out of it.
             EXPECT_EQ(frame->pnl_ListBox()->minimumWidth(), 195 + 12);
         }},
        {"mainview", "MenuRightMergin", "0",
         [&] {
             EXPECT_TRUE(frame->pnlMenuRightMergin()->isHidden());
             // Back to exactly 195: the width is worked out from the base each time, so repeated
             // skin changes do not pile margins up.
             EXPECT_EQ(frame->pnl_ListBox()->minimumWidth(), 195);
         }},
        {"Skin", "SysFontSize", "12",
         [&] { EXPECT_EQ(frame->lblMenuCaption()->font().pointSize(), 12); }},
        {"Skin", "SysFont", "DejaVu Sans",
         [&] {
             EXPECT_EQ(frame->lblMenuCaption()->font().family(), u"DejaVu Sans");
             // The size is still the 12 of the row before, so naming a family does not reset it.
             EXPECT_EQ(frame->lblMenuCaption()->font().pointSize(), 12);
         }},
        {"Skin", "SysFont", "宋体",
         [&] {
             // DejaVu Sans is left from the row before, which shows that the refused name changes
             // nothing.
             EXPECT_EQ(frame->lblMenuCaption()->font().family(), u"DejaVu Sans")
                 << "宋体 is never taken";
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE((row.section + u'/' + row.key + u'=' + row.value).toStdString());
        // A failed write ends the test, because later rows build on the values of earlier ones.
        ASSERT_TRUE(setSkinTestSysValue(row.section, row.key, row.value));
        reapply();
        row.check();
    }
}

// The two files disagree on HideStatusBar (1 in the skin file, 0 in the system file), while
// boarderwidth stands in the system file alone. Together they show that precedence is settled key
// by key and not file by file.
TEST_F(MainFrameSkin, TheMicroPortalsSkinFileComesBeforeTheSystemConfiguration)
{
    TSubAppInfo portal;
    portal.code = portal.shortCode = QStringLiteral("09000");
    // The path ends in a slash because file names are appended to it directly.
    portal.path = install.file(QStringLiteral("Apps/Portal/"));
    SubApps::RegisterSubApp(portal);
    SubApps::SetMicroPortalCode(portal.shortCode);
    const QString skinFile = portal.path + QStringLiteral("AppComs/Skins/SysSkin.ini");
    ASSERT_TRUE(QDir().mkpath(portal.path + QStringLiteral("AppComs/Skins")));
    ASSERT_TRUE(writeSkinTestValue(skinFile, QStringLiteral("StatusBar"),
                                   QStringLiteral("HideStatusBar"), QStringLiteral("1")));
    ASSERT_TRUE(setSkinTestSysValue(QStringLiteral("StatusBar"), QStringLiteral("HideStatusBar"),
                                    QStringLiteral("0")));
    ASSERT_TRUE(setSkinTestSysValue(QStringLiteral("mainview"), QStringLiteral("boarderwidth"),
                                    QStringLiteral("2")));
    // Checks which file is chosen before a window exists, so a wrong file can be told from a value
    // wrongly applied.
    EXPECT_EQ(KVRuntime::GetSysSkinConfigFile(), skinFile);
    makeWindow();
    EXPECT_TRUE(frame->pnlAppStatusBar()->isHidden()) << "the skin file's value";
    EXPECT_EQ(frame->pnlBoarder()->BorderWidth(), 2) << "a key the skin file lacks";

    ASSERT_TRUE(writeSkinTestValue(skinFile, QStringLiteral("StatusBar"),
                                   QStringLiteral("HideStatusBar"), QStringLiteral("0")));
    // Only the skin file was changed since creation, so the strip can reappear only if that file
    // is read again on the message.
    reapply();
    EXPECT_FALSE(frame->pnlAppStatusBar()->isHidden());
}

// Each row gets a new window, as the mode is read when the window is made; the reapply at the end
// only checks that nothing moves.
TEST_F(MainFrameSkin, MultiTabModeShowsTheTabStripWhereItsPositionSays)
{
    struct Row
    {
        const char* multiTab;
        const char* position;
        const char* returnParent;
        // From here on the expected results; the three texts above are written to the
        // configuration as they stand.
        bool strip;
        bool atBottom;
        bool returnToParent;
    };
    // In the first row position and return-to-parent are both 1 and still have no effect, because
    // the multi-tab mode is off.
    const Row rows[] = {
        {"0", "1", "1", false, false, false},
        {"1", "0", "0", true, false, false},
        {"1", "1", "1", true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("MultiTab=") + row.multiTab + " MultiTabPos=" + row.position);
        // Each row writes all three keys, so no value is left over from the row before.
        for (const auto& [key, value] :
             {std::pair{"MultiTab", row.multiTab}, std::pair{"MultiTabPos", row.position},
              std::pair{"ReturnParentForm", row.returnParent}})
            ASSERT_TRUE(setSkinTestSysValue(QStringLiteral("SysCofig"), QLatin1String(key),
                                            QLatin1String(value)));
        makeWindow();
        EXPECT_EQ(frame->MultiTabMode(), row.strip);
        EXPECT_EQ(frame->ReturnToParentForm(), row.returnToParent);
        EXPECT_EQ(frame->pnlTools()->maximumHeight(), 33);
        EXPECT_EQ(frame->pnl_MultTab()->isHidden(), !row.strip);
        // The strip and the navigation bar share one place: the unused one is hidden and its
        // maximum height is 0, the used one gets 33 or 26.
        EXPECT_EQ(frame->pnl_MultTab()->maximumHeight(), row.strip ? 33 : 0);
        EXPECT_EQ(frame->pnlNavBar()->isHidden(), row.strip);
        EXPECT_EQ(frame->pnlNavBar()->maximumHeight(), row.strip ? 0 : 26);
        EXPECT_EQ(frame->pcWindows()->shape(),
                  row.atBottom ? QTabBar::RoundedSouth : QTabBar::RoundedNorth);
        auto* column = static_cast<QBoxLayout*>(frame->pnlTools()->parentWidget()->layout());
        // In the column that holds pnlTools, index 0 is the top and count() - 1 the bottom.
        EXPECT_EQ(column->indexOf(frame->pnlTools()), row.atBottom ? column->count() - 1 : 0);
        // The position holds through a skin change.
        reapply();
        EXPECT_EQ(column->indexOf(frame->pnlTools()), row.atBottom ? column->count() - 1 : 0);
    }
}

TEST_F(MainFrameSkin, EveryTabButTheFirstClosesByItsButton)
{
    makeWindow();
    QTabBar* strip = frame->pcWindows();
    EXPECT_TRUE(strip->tabsClosable());
    // A QPointer turns null when its form is deleted, which is how the checks at the end tell the
    // closed form from the open one.
    QList<QPointer<Tfrm_Custom>> forms;
    for (const char* code : {"0101", "0102"}) {
        forms << new Tfrm_Custom(frame->pnl_Client());
        // For the first form this gives "!00!|F|0101|申报|" followed by the form's handle, sent as
        // GBK bytes.
        QByteArray columns = Gbk::encode(QStringLiteral("!00!|F|%1|申报|%2")
                                             .arg(QLatin1String(code))
                                             .arg(forms.last()->Handle()));
        // The closing zero is part of the data sent; the one QByteArray keeps behind its contents
        // does not count in its size.
        columns.append('\0');
        KVWin::sendCopyData(atWork->Commands().Handle(), MainFrameCmd::OpenModuleForm, columns);
    }
    ASSERT_EQ(strip->count(), 2);
    EXPECT_EQ(strip->tabButton(0, QTabBar::RightSide), nullptr) << "the first sheet has none";
    auto* close = strip->tabButton(1, QTabBar::RightSide);
    ASSERT_NE(close, nullptr);
    // Emitted by hand, since the first tab has no button to click. The request for it must be
    // turned down by the handler too.
    emit strip->tabCloseRequested(0);
    EXPECT_EQ(atWork->Tabs().Count(), 2);
    emit strip->tabCloseRequested(1);
    // No event loop runs in the test, so a form that deletes itself with deleteLater would stay
    // alive without this call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(atWork->Tabs().Count(), 1);
    EXPECT_TRUE(forms[1].isNull()) << "the tab's form closed itself";
    EXPECT_FALSE(forms[0].isNull());
}

TEST(SkinColors, ColourTextsOfTheSkin)
{
    // No other expected colour equals (1, 2, 3), so a fallback cannot pass for a parsed colour.
    const QColor fallback(1, 2, 3);
    // Numbers, hexadecimal after $ or decimal, are read with blue in the high byte and red in the
    // low one: $9F6935 is blue 9F, green 69, red 35. Names work with or without the cl prefix,
    // blanks around the text are ignored, and unreadable, empty or unknown texts give the
    // fallback.
    const std::pair<const char*, QColor> rows[] = {
        {"$00FF0000", Qt::blue},
        {"$000000FF", Qt::red},
        {"$00D8D8D8", {0xD8, 0xD8, 0xD8}},
        {"$9F6935", {0x35, 0x69, 0x9F}},
        {"255", Qt::red},
        {"clWhite", Qt::white},
        {"red", Qt::red},
        {" $0000FF00 ", Qt::green},
        {"$zz", fallback},
        {"", fallback},
        {"clNoSuchColour", fallback},
    };
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(ParseColorText(QLatin1String(text), fallback), expected) << text;
}

// The fonts of Chinese Windows that skins and windows name are drawn in the CJK face installed
// here, and the skin's system font is the application's.
TEST(SkinFonts, WindowsFamiliesAreDrawnInTheInstalledCjkFace)
{
    // The setting and the application font belong to the whole process, so both are remembered
    // here and put back at the end.
    const QString skinFont = KVRuntime::gsSysFont();
    const QFont applicationFont = QApplication::font();
    ASSERT_TRUE(setSkinTestSysValue(QStringLiteral("Skin"), QStringLiteral("SysFont"),
                                    QStringLiteral("微软雅黑")));
    // Comes after the setting is written, because the application font checked below is taken from
    // it.
    KVWindowsFonts::Install();
    for (const char16_t* family : {u"微软雅黑", u"宋体", u"SimSun"}) {
        SCOPED_TRACE(QString::fromUtf16(family).toStdString());
        // QFontInfo tells the face really used, whereas QFont::family would only repeat the name
        // asked for.
        EXPECT_EQ(QFontInfo(QFont(QString::fromUtf16(family))).family().toStdString(),
                  "WenQuanYi Micro Hei");
    }
    // Named by the stand-in's own name, the same face is found without a fontconfig search for
    // the missing family's fall-backs: the banner's font is named so. An installed family keeps
    // its own name.
    EXPECT_EQ(KVWindowsFonts::InstalledFamily(QStringLiteral("宋体")).toStdString(),
              "WenQuanYi Micro Hei");
    EXPECT_EQ(KVWindowsFonts::InstalledFamily(QStringLiteral("DejaVu Sans")).toStdString(),
              "DejaVu Sans");
    TAppStandardBanner banner;
    EXPECT_EQ(banner.font().families(), QStringList{QStringLiteral("WenQuanYi Micro Hei")});
    EXPECT_EQ(QFontInfo(banner.font()).family().toStdString(), "WenQuanYi Micro Hei");
    // The application font keeps the name from the skin and only resolves to the installed face,
    // unlike the banner's font, which asks for that face by name.
    EXPECT_EQ(QApplication::font().families(), QStringList{QStringLiteral("微软雅黑")});
    EXPECT_EQ(QFontInfo(QApplication::font()).family().toStdString(), "WenQuanYi Micro Hei");

    // EXPECT and not ASSERT, so that the application font is restored even if this write fails.
    EXPECT_TRUE(setSkinTestSysValue(QStringLiteral("Skin"), QStringLiteral("SysFont"), skinFont));
    QApplication::setFont(applicationFont);
}
