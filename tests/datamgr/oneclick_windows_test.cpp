// The windows of the one-click tool, shown offscreen and grabbed to PNG.
#include "oneclick_fixture.h"
#include "windowless_fixture.h"

#include "datamgr/DMAccountStore.h"
#include "datamgr/DMConfig.h"
#include "datamgr/DMFolderBackup.h"
#include "datamgr/DMMainForm.h"
#include "datamgr/DMOtherMgr.h"
#include "datamgr/DMRecoverForm.h"
#include "datamgr/DMWindowMode.h"
#include "uikit/f_DialogKeys.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace oneclick_windows_test {
namespace {

using namespace OneClickTest;

void grab(QWidget& window, const QString& name)
{
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.grab().save(KVTest::outputFolder() + name));
}

TEST(OneClickWindows, SizeTextsAndTheToolboxRegion)
{
    const struct
    {
        qint64 bytes;
        const char* pc;
        const char* device;
    } sizes[] = {
        {1024, "1024 字节", "1024 Byte "},
        {1536, "1.50 KB", "1.50 KB "},
        {1048576, "1,024.00 KB", "1,024.00 KB "},
        {1610612736, "1,536.00 MB", "1,536.00 MB "},
    };
    for (const auto& each : sizes) {
        EXPECT_EQ(DataMgr::FormatBackupSize(each.bytes, false), QString::fromUtf8(each.pc));
        EXPECT_EQ(DataMgr::FormatBackupSize(each.bytes, true), QString::fromUtf8(each.device));
    }
    EXPECT_TRUE(DataMgr::ToolboxOptionVisible(QStringLiteral("440100")));
    EXPECT_FALSE(DataMgr::ToolboxOptionVisible(QStringLiteral("440300")));
    EXPECT_FALSE(DataMgr::ToolboxOptionVisible(QStringLiteral("110100")));
    EXPECT_EQ(DataMgr::FreeSpaceText(qint64(1536) * 1048576 + 5), QStringLiteral("1536M"));
}

TEST(OneClickWindows, MainWindowShowsAndKeepsTheSettings)
{
    OneClickInstallation install;
    DataMgr::Tfrm_main main;
    grab(main, QStringLiteral("datamgr_main.png"));
    EXPECT_EQ(main.PathEdit()->text(), install.backupFolder());
    EXPECT_EQ(main.findChild<QLabel*>(QStringLiteral("lblSysTitle"))->text(),
              QStringLiteral("澄仓宁"));
    EXPECT_TRUE(main.SettingRadio(1)->isChecked());
    main.SettingRadio(3)->click();
    main.MaxDayEdit()->setValue(12);
    main.FileNumEdit()->setValue(4);
    DataMgr::ResetConfigMgr();
    EXPECT_EQ(DataMgr::GetConfigMgr().GetBackupSettingType(), 3);
    EXPECT_EQ(DataMgr::GetConfigMgr().GetReminderDay(), 12);
    EXPECT_EQ(DataMgr::GetConfigMgr().GetFileNumMax(), 4);
    main.ShowSettings(false);
    EXPECT_EQ(main.height(), DataMgr::MainHeightWithoutSettings);
    EXPECT_TRUE(main.SizeLabel()->text().endsWith(u'M'));
}

// A folder typed into the path field that cannot be made is refused when the field is left,
// and the setting stays what it was, not one of the folders typed on the way to it.
TEST(OneClickWindows, APathThatCannotBeMadeChangesNoSetting)
{
    OneClickInstallation install;
    ASSERT_TRUE(KVTest::writeFile(install.file(QStringLiteral("plain")), "a file"));
    DataMgr::Tfrm_main main;
    grab(main, QStringLiteral("datamgr_main_path.png"));
    const QString before = DataMgr::GetConfigMgr().GetBackupPath();
    QLineEdit* path = main.PathEdit();
    path->setFocus();
    path->clear();
    // Below a file: no folder can be made there. The installation's folder is typed on the way.
    QTest::keyClicks(path, install.file(QStringLiteral("plain/x")));
    {
        KVTest::MessageBoxRecorder ok(KVMessageBox::Ok);
        QTest::keyClick(path, Qt::Key_Return);
        ASSERT_EQ(ok.requests().size(), 1u);
        EXPECT_EQ(ok.requests().front().text, QStringLiteral("路径错误或无法创建，请检查。"));
    }
    DataMgr::ResetConfigMgr();
    EXPECT_EQ(DataMgr::GetConfigMgr().GetBackupPath(), before);
}

// A folder typed into the path field is made when the field is left, and becomes the setting at
// once (the next backup goes there) and in the settings file.
TEST(OneClickWindows, APathTypedIsMadeAndKept)
{
    OneClickInstallation install;
    DataMgr::Tfrm_main main;
    main.show();
    // The keys go to the window's focus field whether the window has become active or not.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QString typed = install.file(QStringLiteral("elsewhere/kept"));
    KVTest::clickThroughWindow(main.PathEdit());
    QTest::keyClick(main.windowHandle(), Qt::Key_A, Qt::ControlModifier);
    for (const char key : typed.toStdString())
        QTest::keyClick(main.windowHandle(), key);
    QTest::keyClick(main.windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(QFileInfo(typed).isDir());
    EXPECT_EQ(DataMgr::GetConfigMgr().GetBackupPath(), typed + u'/');
    DataMgr::ResetConfigMgr();
    EXPECT_EQ(DataMgr::GetConfigMgr().GetBackupPath(), typed + u'/');
}

TEST(OneClickWindows, MainWindowOpensOnAFieldWithItsCloseButtonLastInTheTabChain)
{
    OneClickInstallation install;
    DataMgr::Tfrm_main main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QWidget* first = QApplication::focusWidget();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(DialogKeys::IsField(first)) << first->metaObject()->className();
    QList<QWidget*> chain{first};
    for (int presses = 0; presses < 30 && chain.size() == presses + 1; ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() != first)
            chain << QApplication::focusWidget();
    }
    EXPECT_EQ(chain.last(), main.findChild<QToolButton*>(QStringLiteral("sbtn_Close")));
}

TEST(OneClickWindows, RecoverWindowListsChecksAndAsksForTheCode)
{
    OneClickInstallation install;
    ASSERT_TRUE(KVTest::writeFile(
        install.backupFolder() + QStringLiteral("门户_20240101120000.zip"), QByteArray(1024, 'z')));
    ASSERT_TRUE(KVTest::writeFile(
        install.backupFolder() + QStringLiteral("门户_20240102120000.zip"), QByteArray(4096, 'z')));
    DataMgr::Tfrm_DataRecoverPC recover;
    recover.SetPath(install.backupFolder());
    grab(recover, QStringLiteral("datamgr_recover.png"));
    ASSERT_EQ(recover.Grid()->topLevelItemCount(), 2);
    EXPECT_EQ(recover.Grid()->topLevelItem(0)->checkState(0), Qt::Checked);
    recover.Grid()->setCurrentItem(recover.Grid()->topLevelItem(1));
    EXPECT_EQ(recover.Grid()->topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(recover.Grid()->topLevelItem(1)->checkState(0), Qt::Checked);

    {
        KVTest::MessageBoxRecorder boxes(KVMessageBox::Ok);
        recover.ConfirmEdit()->setText(QStringLiteral("0123"));
        recover.OkButton()->click();
        ASSERT_EQ(boxes.requests().size(), 1u);
        EXPECT_EQ(boxes.requests().front().text, QStringLiteral("请输入123。"));
    }
    // Deleting the checked archive reloads the list with the remaining one checked.
    const QString checked = recover.CheckedFile();
    {
        KVTest::MessageBoxRecorder yes(KVMessageBox::Yes);
        recover.DeleteRow(1);
    }
    EXPECT_FALSE(QFileInfo::exists(checked));
    ASSERT_EQ(recover.Grid()->topLevelItemCount(), 1);
    EXPECT_EQ(recover.Grid()->topLevelItem(0)->checkState(0), Qt::Checked);
}

// The code typed into 确认码 and Enter: the window goes on as its 确定 does (a wrong code is
// refused in words), never as its other buttons.
TEST(OneClickWindows, EnterAfterTheCodeConfirmsTheRestore)
{
    OneClickInstallation install;
    ASSERT_TRUE(KVTest::writeFile(
        install.backupFolder() + QStringLiteral("门户_20240101120000.zip"), QByteArray(1024, 'z')));
    DataMgr::Tfrm_DataRecoverPC recover;
    recover.SetPath(install.backupFolder());
    recover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&recover));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recover.focusWidget() == recover.ConfirmEdit(); }));
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Ok);
    for (const char key : std::string("0123"))
        QTest::keyClick(recover.windowHandle(), key);
    QTest::keyClick(recover.windowHandle(), Qt::Key_Return);
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests().front().text, QStringLiteral("请输入123。"));
    EXPECT_TRUE(recover.isVisible());
}

// A restore from the window asks once, as it starts: the window only warns and takes the code,
// and the one question names the clients of the agency's installation that go back (the
// agency's own record is none of them), those added after the backup that will be gone, and
// the running portal it closes (whose unsaved work is lost); then the portal is ended.
TEST(OneClickWindows, RestoreAsksOnceNamingTheClientsAndTheRunningPortal)
{
    OneClickInstallation install;
    install.setSoftType(100);
    const auto addCompany = [&install](const char* type, const char* qysh, const char* qymc) {
        sqlite3* account = DataMgrTest::OpenKeyedDatabase(
            install.file(QStringLiteral("Data/Main/KVAccount.db")), DataMgr::AccountStoreKey());
        DataMgrTest::ExecSql(
            account, QStringLiteral("INSERT INTO companies(qyType, nsrsbh, data) VALUES "
                                    "('%1', '%2', '{\"qymc\":\"%3\"}')")
                         .arg(QLatin1String(type), QLatin1String(qysh), QString::fromUtf8(qymc))
                         .toUtf8());
        sqlite3_close(account);
    };
    addCompany("20", "91350100AG0001", "明账财税代理");
    // The window program's host answers the engine with boxes; the tests after this one bring
    // their own host or none.
    DataMgr::InstallWindowModeHost();
    const auto ownHost = qScopeGuard([] { DataMgr::SetToolHost({}); });
    {
        KVTest::MessageBoxRecorder yes(KVMessageBox::Yes);
        QString error;
        ASSERT_EQ(DataMgr::BackupToFolder(install.backupFolder(), error), 0) << error.toStdString();
    }
    addCompany("10", "91350100MA2YL8P52E", "青禾餐饮");
    // The portal of the installation runs.
    const QString portalProgram = install.file(QStringLiteral("KVPortalnew"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), portalProgram));
    QProcess portal;
    portal.start(portalProgram, {QStringLiteral("300")});
    ASSERT_TRUE(portal.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return DataMgr::FindProcessIdByPath(portalProgram) != 0; }));

    DataMgr::Tfrm_main owner;
    DataMgr::Tfrm_DataRecoverPC recover(&owner);
    recover.SetPath(install.backupFolder());
    recover.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recover.CheckedFile().isEmpty(); }));
    for (const QLabel* label : recover.findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("吗？"))) << label->text().toStdString();
    std::vector<KVMessageBox::Request> boxes;
    {
        KVTest::MessageBoxRecorder yes(KVMessageBox::Yes);
        recover.ConfirmEdit()->setText(QString::fromLatin1(DataMgr::ConfirmCode));
        recover.OkButton()->click();
        boxes = yes.requests();
    }
    std::vector<QString> questions;
    for (const KVMessageBox::Request& box : boxes)
        if (box.buttons == KVMessageBox::Buttons::YesNo)
            questions.push_back(box.text);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions.front().contains(
        QStringLiteral("备份中全部2户客户（北京甲公司、广州乙公司）的数据都将恢复到备份时的状态")))
        << questions.front().toStdString();
    EXPECT_TRUE(questions.front().contains(
        QStringLiteral("本机备份之后新增的1户客户（青禾餐饮）不在备份中，恢复后将被删除。")))
        << questions.front().toStdString();
    EXPECT_TRUE(questions.front().contains(
        QStringLiteral("恢复前将关闭正在运行的门户，其中未保存的内容将丢失。")))
        << questions.front().toStdString();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, QStringLiteral("数据恢复完成。"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return portal.state() == QProcess::NotRunning; }, 15000));
    // The restore starts the portal it closed again; this one ends with the test.
    (void)DataMgr::KillProcessesByPath(portalProgram);
}

// The main window opens in the middle of the screen; the restore window and a hint box open
// over the main window's client area, never over its title bar.
TEST(OneClickWindows, WindowsOpenCentredAndDialogsOverTheirOwnersClientArea)
{
    OneClickInstallation install;
    DataMgr::Tfrm_main main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QRect screen = main.screen()->availableGeometry();
    EXPECT_LE(std::abs(main.geometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(main.geometry().center().y() - screen.center().y()), 1);

    const QRect client(main.Body()->mapToGlobal(QPoint(0, 0)), main.Body()->size());
    DataMgr::Tfrm_DataRecoverPC recover(&main);
    recover.SetPath(install.backupFolder());
    DataMgr::Tfrm_HintBase hint(false, &main);
    hint.SetHintText(QStringLiteral("数据备份完成。"));
    QImage picture(screen.size(), QImage::Format_ARGB32);
    picture.fill(Qt::darkGray);
    QPainter painter(&picture);
    main.render(&painter, main.geometry().topLeft() - screen.topLeft());
    for (DataMgr::Tfrm_base* dialog :
         {static_cast<DataMgr::Tfrm_base*>(&recover), static_cast<DataMgr::Tfrm_base*>(&hint)}) {
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        const QRect placed = dialog->geometry();
        EXPECT_GE(placed.top(), client.top()) << dialog->windowTitle().toStdString();
        EXPECT_LE(std::abs(placed.center().x() - client.center().x()), 1);
        dialog->render(&painter, placed.topLeft() - screen.topLeft());
        dialog->hide();
    }
    painter.end();
    EXPECT_TRUE(picture.save(KVTest::outputFolder() + QStringLiteral("datamgr_placement.png")));
}

// The buttons of both hint boxes stand on the white panel of the hint, not on the form's
// ground beneath it.
TEST(OneClickWindows, HintBoxButtonsStandOnTheWhitePanel)
{
    for (const bool yesNo : {false, true}) {
        DataMgr::Tfrm_HintBase box(yesNo);
        box.SetHintText(QStringLiteral("数据备份完成。"));
        const QString name = yesNo ? QStringLiteral("datamgr_hint_buttons_yesno.png")
                                   : QStringLiteral("datamgr_hint_buttons_ok.png");
        grab(box, name);
        const QImage picture = box.grab().toImage().scaled(box.size());
        const auto place = [&box](const QWidget* button) {
            return QRect(button->mapTo(&box, QPoint(0, 0)), button->size());
        };
        QList<QPoint> beside{
            QPoint(place(box.FirstButton()).left() - 3, place(box.FirstButton()).center().y())};
        for (const QPushButton* button : {box.FirstButton(), box.SecondButton()})
            if (button)
                beside << QPoint(place(button).center().x(), place(button).bottom() + 3);
        for (const QPoint& point : beside)
            EXPECT_EQ(picture.pixelColor(point), QColor(Qt::white))
                << "at " << point.x() << ',' << point.y();
    }
}

// A hint of many lines (a restore question naming many clients) is shown whole: the box grows.
TEST(OneClickWindows, ALongHintIsShownWhole)
{
    DataMgr::Tfrm_HintBase box(true);
    const QString text =
        QStringLiteral("数据恢复后原办税软件中的数据将被覆盖。") +
        QStringLiteral("备份中全部8户客户（福州青禾食品有限公司、福州青禾餐饮有限公司、"
                       "福州远帆国际贸易有限公司、福州明账财税代理有限公司）")
            .repeated(3);
    box.SetHintText(text);
    grab(box, QStringLiteral("datamgr_hint_long.png"));
    const QLabel* hint = box.findChild<QLabel*>(QStringLiteral("lblHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
    EXPECT_GT(box.height(), 175);
}

TEST(OneClickWindows, HintBoxesAnswerSixSevenOrTwo)
{
    DataMgr::Tfrm_HintBase box(true);
    box.SetHintText(
        QStringLiteral("数据恢复后原办税软件中的数据将被覆盖，您确定要进行数据恢复操作吗？"));
    grab(box, QStringLiteral("datamgr_hint_yesno.png"));
    box.FirstButton()->click();
    EXPECT_EQ(box.result(), 6);
    box.show();
    box.SecondButton()->click();
    EXPECT_EQ(box.result(), 7);
    box.show();
    QTest::mouseClick(box.findChild<QWidget*>(QStringLiteral("sbtn_Close")), Qt::LeftButton);
    EXPECT_NE(box.result(), 6);
    EXPECT_NE(box.result(), 7);
}

} // namespace
} // namespace oneclick_windows_test
