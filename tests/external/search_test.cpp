// The search for installed programs over desktop entries, and its log.
#include "ExternalFixtures.h"

#include "core/Gbk.h"
#include "external/f_3rdSearch.h"
#include "external/f_search3rdProgram.h"
#include "runtime/KVConfig.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace search_test {

using namespace ExternalTest;

namespace {

// Both of the first two programs stand for kaipiao once letter case and .exe are left aside; the
// third has ENABLE set to false. The tests create their Installation before calling this and the
// search or dialog after it, since KnownCount() already holds the entries right after
// construction.
void writeSetup()
{
    KVTest::writeFile(
        TAutoSearch3rdPro::SetupFile(),
        Gbk::encode(QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"GBK\"?><root><T3rdPrograms>"
            "<p><sysSimName>开票</sysSimName><sysFullName>Kaipiao</sysFullName>"
            "<ExeName>KaiPiao.exe</ExeName><ENABLE>true</ENABLE><startdelay>x</startdelay>"
            "<syslogin count=\"1\"><step1 cmdidex=\"1\"/></syslogin></p>"
            "<p><sysSimName>第二个同名</sysSimName><ExeName>kaipiao</ExeName><ENABLE>TRUE</"
            "ENABLE></p>"
            "<p><sysSimName>停用</sysSimName><ExeName>other</ExeName><ENABLE>false</ENABLE></p>"
            "</T3rdPrograms></root>")));
}

// The path is plain concatenation, so folder must end in a slash: desk/ and a give desk/a.desktop.
QString desktopEntry(const QString& folder, const QString& name, const QString& exec)
{
    const QString file = folder + name + QStringLiteral(".desktop");
    KVTest::writeFile(file, QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n")
                                .arg(name, exec)
                                .toUtf8());
    return file;
}

// An installation with the setup and one known program that a desktop entry starts.
struct OneProgram
{
    OneProgram()
    {
        writeSetup();
        KVTest::writeFile(program, "x");
        desktopEntry(desk, QStringLiteral("a"), program);
    }
    // Must stay the first member: program and desk are initialised after it, in declaration order,
    // and both call install.file().
    Installation install{false};
    QString program = install.file(QStringLiteral("opt/KaiPiao"));
    QString desk = install.file(QStringLiteral("desk/"));
};

} // namespace

// Four desktop entries meet three known programs: a and b start the same file, c names a disabled
// program whose file is not created, and d starts something the setup does not list. One find must
// be left, and the log must show the repeat and the miss.
TEST(ExternalSearch, FindsEachKnownProgramOnceAndLogsTheWalk)
{
    Installation install(false);
    writeSetup();
    const QString program = install.file(QStringLiteral("opt/KaiPiao"));
    KVTest::writeFile(program, "#!/bin/sh\n");
    const QString desk = install.file(QStringLiteral("desk/"));
    // These entries lie one level below the menu/ folder handed to the search, so b, c and d are
    // met only if the walk goes down into subfolders.
    const QString menu = install.file(QStringLiteral("menu/sub/"));
    desktopEntry(desk, QStringLiteral("a"), program + QStringLiteral(" --tax %f"));
    desktopEntry(menu, QStringLiteral("b"), program);
    desktopEntry(menu, QStringLiteral("c"), install.file(QStringLiteral("opt/other")));
    desktopEntry(menu, QStringLiteral("d"), QStringLiteral("/bin/true"));

    TAutoSearch3rdPro search;
    ASSERT_EQ(search.KnownCount(), 3);
    // The setup gives x, which is no number, and the delay falls back to 500.
    EXPECT_EQ(search.Known(0)->startdelay, 500);
    EXPECT_TRUE(search.Known(0)->syslogin.startsWith(QStringLiteral("<syslogin")));
    search.setShortcutFolders({desk, install.file(QStringLiteral("menu/"))});
    QStringList messages;
    int finished = 0;
    search.OnMessage = [&](const QString& text) { messages << text; };
    search.OnFinish = [&] { ++finished; };
    search.Search();
    ASSERT_EQ(search.FoundCount(), 1);
    const T3rdProInfo* found = search.Found(0);
    EXPECT_EQ(found->shortName, QStringLiteral("开票")); // the first of two with that name
    EXPECT_EQ(found->foundPath, program);
    // Exec was the program path followed by --tax %f. The path goes to foundPath, --tax stays, and
    // the %f marker for a file is dropped along with the blank before it.
    EXPECT_EQ(found->foundArguments, QStringLiteral("--tax"));
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(messages.contains(QStringLiteral("搜索软件结束,共找到1套新安装软件！")));
    const QString log = QString::fromUtf8(KVTest::readFile(SearchLogFile()));
    EXPECT_TRUE(log.contains(QStringLiteral("kaipiao -> Haveed！")));
    EXPECT_TRUE(log.contains(QStringLiteral(" find3rdSetup 1:  Can not Found!")));
}

// A desktop entry may name its program without a folder: the program on the path, or the name
// as it stands when the path has none.
TEST(ExternalSearch, AProgramNamedWithoutItsFolderIsTakenFromThePath)
{
    for (const bool onPath : {true, false}) {
        SCOPED_TRACE(onPath);
        Installation install(false);
        writeSetup();
        const QString bin = install.file(QStringLiteral("bin"));
        const QString program = bin + QStringLiteral("/kaipiao");
        KVTest::writeFile(program, "#!/bin/sh\n");
        ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        // Puts PATH back at the end of each pass, also when an ASSERT leaves the test early;
        // otherwise the bin folder of this installation would stay on the path for later tests.
        const auto restorePath = qScopeGuard([path] { qputenv("PATH", path); });
        // The folder goes in front so that its kaipiao wins over one installed on the machine. In
        // the other pass the file exists as well, but bin is not on PATH and the bare name stays.
        if (onPath)
            qputenv("PATH", QFile::encodeName(bin) + ':' + path);
        const QString desk = install.file(QStringLiteral("desk/"));
        desktopEntry(desk, QStringLiteral("a"), QStringLiteral("kaipiao --tax"));
        TAutoSearch3rdPro search;
        search.setShortcutFolders({desk});
        search.Search();
        ASSERT_EQ(search.FoundCount(), 1);
        EXPECT_EQ(search.Found(0)->foundPath, onPath ? program : QStringLiteral("kaipiao"));
        EXPECT_EQ(search.Found(0)->foundArguments, QStringLiteral("--tax"));
    }
}

TEST(ExternalSearch, CancelStopsBeforeTheCountAndTheFinish)
{
    Installation install(false);
    writeSetup();
    const QString desk = install.file(QStringLiteral("desk/"));
    desktopEntry(desk, QStringLiteral("a"), QStringLiteral("/bin/true"));
    TAutoSearch3rdPro search;
    search.setShortcutFolders({desk});
    QStringList messages;
    int finished = 0;
    // Cancel() is called from inside the search's own callback, at the first message. The closing
    // message comes through here too, so Cancel() has to bear being called again.
    search.OnMessage = [&](const QString& text) {
        messages << text;
        search.Cancel();
    };
    search.OnFinish = [&] { ++finished; };
    search.Search();
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(messages.last(), QStringLiteral("搜索已被取消！"));
    EXPECT_TRUE(messages.filter(QStringLiteral("共找到")).isEmpty());
}

// The desktop entry leads to a known, enabled program, so the count of 0 is the work of
// MarkExisting(). It is called before Search(), with the same path that the entry's Exec gives.
TEST(ExternalSearch, RegisteredProgramsAreNotOfferedAgain)
{
    OneProgram laid;
    const QString& program = laid.program;
    const QString& desk = laid.desk;
    TAutoSearch3rdPro search;
    search.setShortcutFolders({desk});
    search.MarkExisting(program);
    search.Search();
    EXPECT_EQ(search.FoundCount(), 0);
}

TEST(ExternalSearch, DialogListsTheFoundProgramsTicked)
{
    OneProgram laid;
    const QString& program = laid.program;
    const QString& desk = laid.desk;
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Yes);
    Tfrm_search3rdProgram dialog;
    // Folders must be set before show(): the dialog starts the search itself once it is shown, and
    // the test makes no call to Search().
    dialog.search().setShortcutFolders({desk});
    dialog.show();
    // Waiting keeps the event loop running. Both closing hints start with 搜索完毕, so the wait ends
    // whatever was found, and the exact text is compared afterwards.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dialog.lblHint->text().startsWith(QStringLiteral("搜索完毕")); }, 10000));
    EXPECT_TRUE(dialog.btnOk->isEnabled());
    EXPECT_EQ(dialog.lblHint->text(),
              QStringLiteral("搜索完毕,找到1款软件,请选择需要加入到系统中的软件"));
    ASSERT_EQ(dialog.XPTree->topLevelItemCount(), 1);
    EXPECT_EQ(dialog.XPTree->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_TRUE(dialog.grab().save(KVTest::outputFolder() + QStringLiteral("external_search.png")));
    dialog.btnOkClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(dialog.selCount(), 1);
    EXPECT_EQ(dialog.getselItems(0)->foundPath, program);
    EXPECT_EQ(dialog.getselItems(1), nullptr);
}

TEST(ExternalSearch, NothingFoundIsSaidOnceAndAnEmptyChoiceIsTold)
{
    {
        // The inner block ends this installation, its dialog and its recorder before OneProgram
        // lays out the next installation, so the two do not overlap.
        Installation install(false);
        writeSetup();
        KVTest::MessageBoxRecorder boxes;
        Tfrm_search3rdProgram dialog;
        dialog.search().setShortcutFolders({install.file(QStringLiteral("desk/"))});
        dialog.show();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return dialog.lblHint->text().startsWith(QStringLiteral("搜索完毕")); }, 10000));
        EXPECT_EQ(dialog.lblHint->text(), QStringLiteral("搜索完毕,在您的系统中没找到新软件！"));
        // A button a person sees as one, not a caption the size of its text.
        EXPECT_GE(dialog.btnOk->width(), 80);
        EXPECT_GE(dialog.btnOk->height(), 30);
        KVTest::clickThroughWindow(dialog.btnOk);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.selCount(), 0);
        EXPECT_TRUE(boxes.requests().empty()) << "the hint has said it already";
    }
    // Found, but every program unticked: that nothing is added is news, and is said.
    OneProgram laid;
    KVTest::MessageBoxRecorder boxes;
    Tfrm_search3rdProgram dialog;
    dialog.search().setShortcutFolders({laid.desk});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dialog.lblHint->text().startsWith(QStringLiteral("搜索完毕")); }, 10000));
    ASSERT_EQ(dialog.XPTree->topLevelItemCount(), 1);
    dialog.XPTree->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    KVTest::clickThroughWindow(dialog.btnOk);
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests()[0].text, QStringLiteral("当前没有新的软件可以加入到系统中！"));
    // The dialog is accepted even though nothing was chosen, so a caller has to look at selCount()
    // and not at the result alone.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selCount(), 0);
}

// The search dialog's gauge: the fill picture tiles the done part of the inner area, nothing at 0,
// the whole inner width at 100.
TEST(ExternalSearch, TheGaugeFillsItsDonePartWithThePicture)
{
    Tfrm_search3rdProgram dialog;
    TTGaugeEx* gauge = dialog.gauProgress;
    gauge->setRange(0, 10);
    const QColor white(Qt::white);
    // Whatever is not pure white counts as filled, text and frame included, so the sampled
    // positions must stay clear of both.
    const auto filledAt = [&](const QImage& picture, int x) {
        return picture.pixelColor(x, picture.height() / 2) != white;
    };
    struct Case
    {
        int value;
        // Sampled at a tenth of the width, and threeQuarters at nine tenths. With value 5 of 10
        // the fill ends in the middle, between the two points.
        bool quarter;
        bool threeQuarters;
        bool rightEdge;
    };
    const Case cases[] = {
        {0, false, false, false}, {5, true, false, false}, {10, true, true, true}};
    for (const Case& c : cases) {
        gauge->setValue(c.value);
        // The dialog is not shown; grab() paints the gauge all the same. Positions come from the
        // image's width, so they still fit when screen scaling makes the image larger than the
        // widget.
        const QImage picture = gauge->grab().toImage();
        // Away from the centred percentage text.
        const int width = picture.width();
        EXPECT_EQ(filledAt(picture, width / 10), c.quarter) << c.value;
        EXPECT_EQ(filledAt(picture, width * 9 / 10), c.threeQuarters) << c.value;
        EXPECT_EQ(filledAt(picture, width - 5), c.rightEdge) << c.value;
        if (c.value == 5) {
            EXPECT_TRUE(
                picture.save(KVTest::outputFolder() + QStringLiteral("external_gauge.png")));
        }
    }
}

} // namespace search_test
