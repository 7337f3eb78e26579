#include "FakeMainFrame.h"
#include "KVTestSupport.h"

#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "runtime/KVConfig.h"
#include "uikit/f_CustomDlgNew.h"
#include "uikit/f_VundImageButton.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A dialog that ends its modal run with a given result once it is shown.
class SelfClosingDialog : public Tfrm_CustomDlgNew
{
public:
    explicit SelfClosingDialog(int result) : m_result(result) {}
    QThread* shownOn = nullptr;

protected:
    void showEvent(QShowEvent* event) override
    {
        Tfrm_CustomDlgNew::showEvent(event);
        shownOn = QThread::currentThread();
        QTimer::singleShot(30, this, [this] { done(m_result); });
    }

private:
    int m_result;
};

} // namespace

TEST(CustomDlgNew, CreatedAndShownModallyFromWorkerReturnsItsResult)
{
    KVTest::TempInstallation install;
    KVTest::FakeMainFrame mainFrame;
    SelfClosingDialog* dialog = nullptr;
    int result = 0;
    QThread* shownOn = nullptr;
    KVTest::runOnWorker([&] {
        dialog = Tfrm_CustomDlgNew::Create<SelfClosingDialog>(7);
        if (!dialog)
            return;
        result = dialog->ShowModal();
        shownOn = dialog->shownOn;
        Tfrm_CustomDlgNew::Free(dialog);
    });
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(shownOn, qApp->thread());
}

TEST(CustomDlgNew, WorkerWithoutMainWindowGetsNoDialog)
{
    Tfrm_CustomDlgNew* dialog = reinterpret_cast<Tfrm_CustomDlgNew*>(1);
    KVTest::runOnWorker([&] { dialog = Tfrm_CustomDlgNew::Create(); });
    EXPECT_EQ(dialog, nullptr);
}

TEST(CustomDlgNew, MaximiseFillsWorkAreaAndSwapsButtons)
{
    KVTest::TempInstallation install;
    Tfrm_CustomDlgNew dialog;
    dialog.SetTitle(QStringLiteral("最大化"));

    // The maximise button hidden by the descendant: a title double-click does nothing.
    QTest::mouseDClick(dialog.pnl_Titile, Qt::LeftButton, {}, QPoint(300, 15));
    EXPECT_FALSE(dialog.IsMaximised());

    dialog.sbtn_Max->show();
    dialog.show();
    QTest::qWait(10);
    const QRect normal = dialog.geometry();
    dialog.sbtn_MaxClick();
    QTest::qWait(10);
    EXPECT_TRUE(dialog.IsMaximised());
    EXPECT_EQ(dialog.geometry(), dialog.screen()->availableGeometry());
    EXPECT_TRUE(dialog.sbtn_Max->isHidden());
    EXPECT_FALSE(dialog.sbtn_restore->isHidden());

    // No dragging while maximised.
    QTest::mousePress(dialog.pnl_Titile, Qt::LeftButton, {}, QPoint(300, 15));
    QTest::mouseMove(dialog.pnl_Titile, QPoint(350, 45));
    QTest::mouseRelease(dialog.pnl_Titile, Qt::LeftButton, {}, QPoint(350, 45));
    EXPECT_EQ(dialog.geometry(), dialog.screen()->availableGeometry());

    QTest::mouseDClick(dialog.lblSysTitle, Qt::LeftButton);
    QTest::qWait(10);
    EXPECT_FALSE(dialog.IsMaximised());
    EXPECT_EQ(dialog.geometry(), normal);
    EXPECT_FALSE(dialog.sbtn_Max->isHidden());
    EXPECT_TRUE(dialog.sbtn_restore->isHidden());
}

TEST(CustomDlgNew, TitleDragMovesNormalWindow)
{
    KVTest::TempInstallation install;
    Tfrm_CustomDlgNew dialog;
    dialog.move(100, 100);
    dialog.show();
    QTest::qWait(10);
    QTest::mousePress(dialog.pnl_Titile, Qt::LeftButton, {}, QPoint(300, 15));
    QMouseEvent move(QEvent::MouseMove, QPointF(340, 35),
                     QPointF(dialog.pnl_Titile->mapToGlobal(QPoint(340, 35))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog.pnl_Titile, &move);
    EXPECT_EQ(dialog.pos(), QPoint(140, 120));
}

TEST(CustomDlgNew, SkinChangeReachesOpenDialogAndF1AsksMainWindowForHelp)
{
    KVTest::TempInstallation install;
    KVTest::FakeMainFrame mainFrame;
    Tfrm_CustomDlgNew dialog;
    dialog.SetTitle(QStringLiteral("提示信息"));
    dialog.SetClientSize(400, 200);
    EXPECT_EQ(dialog.size(), QSize(400, 285));
    dialog.pnl_bottom->hide();
    dialog.SetClientSize(400, 200);
    EXPECT_EQ(dialog.size(), QSize(400, 235));
    dialog.pnl_bottom->show();
    dialog.SetClientSize(480, 240);
    auto* text = new QLabel(QStringLiteral("中文内容显示正常：纳税人识别号"), dialog.pnl_client);
    text->move(20, 20);
    dialog.show();
    QTest::qWait(20);
    dialog.grab().save(KVTest::outputFolder() + QStringLiteral("custom_dialog.png"));

    const QString ini = KVRuntime::GetSysConfigFile();
    ASSERT_TRUE(KVRuntime::WriteIniValueString(ini, QStringLiteral("Skin"),
                                               QStringLiteral("FormBottomBarColor"),
                                               QStringLiteral("#336699")));
    ASSERT_TRUE(KVRuntime::WriteIniValueString(ini, QStringLiteral("Skin"),
                                               QStringLiteral("FormTitleFontColor"),
                                               QStringLiteral("#FFEE00")));
    KVWin::sendMessage(dialog.Handle(), KVMsg::SkinChanged, 0, 0);
    EXPECT_EQ(dialog.pnl_bottom->palette().color(QPalette::Window), QColor(0x33, 0x66, 0x99));
    EXPECT_EQ(dialog.lblSysTitle->palette().color(QPalette::WindowText), QColor(0xFF, 0xEE, 0x00));

    QTest::keyClick(&dialog, Qt::Key_F1);
    EXPECT_EQ(mainFrame.count(KVMsg::HelpF1), 1);

    QTest::mouseClick(dialog.sbtn_Close, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(CustomDlgNew, ColourValuesKeepRedInTheLowByte)
{
    struct Case
    {
        unsigned value;
        QColor colour;
    };
    const Case cases[] = {{0x0000FF, QColor(255, 0, 0)},
                          {0x00FF00, QColor(0, 255, 0)},
                          {0xFF0000, QColor(0, 0, 255)},
                          {13273921, QColor(0x41, 0x8B, 0xCA)}}; // 0xCA8B41
    for (const Case& c : cases)
        EXPECT_EQ(FromTColor(c.value), c.colour) << std::hex << c.value;
}

namespace {

// A dialog that gives itself its size after the base has been built, as module dialogs do.
class LargeDialog : public Tfrm_CustomDlgNew
{
public:
    LargeDialog() { SetClientSize(720, 420); }
};

} // namespace

TEST(CustomDlgNew, DialogSizedAfterConstructionIsCentredOnTheWorkAreaWhenShown)
{
    KVTest::TempInstallation install;
    LargeDialog dialog;
    dialog.SetTitle(QStringLiteral("居中显示"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QRect area = dialog.screen()->availableGeometry();
    EXPECT_NEAR(dialog.geometry().center().x(), area.center().x(), 1);
    EXPECT_NEAR(dialog.geometry().center().y(), area.center().y(), 1);
    dialog.grab().save(KVTest::outputFolder() + QStringLiteral("custom_dialog_large.png"));

    // Shown again after the user moved it, it stays where it was put.
    dialog.hide();
    dialog.move(area.topLeft() + QPoint(5, 5));
    dialog.show();
    EXPECT_EQ(dialog.pos(), area.topLeft() + QPoint(5, 5));
}

TEST(CustomDlgNew, TitleDragStartsOnlyPastTheDragDistance)
{
    KVTest::TempInstallation install;
    Tfrm_CustomDlgNew dialog;
    dialog.move(100, 100);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QWidget* title = dialog.pnl_Titile;
    auto moveTo = [title](QPoint p) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(title->mapToGlobal(p)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(title, &move);
    };
    const int distance = QApplication::startDragDistance();
    const QPoint press(300, 15);
    QTest::mousePress(title, Qt::LeftButton, {}, press);
    moveTo(press + QPoint(distance - 1, 0)); // a trembling click
    EXPECT_EQ(dialog.pos(), QPoint(100, 100));
    moveTo(press + QPoint(distance + 5, 0));
    EXPECT_EQ(dialog.pos(), QPoint(100 + distance + 5, 100));
    QTest::mouseRelease(title, Qt::LeftButton, {}, press + QPoint(distance + 5, 0));

    // After the release, moves drag nothing.
    moveTo(press + QPoint(distance + 40, 0));
    EXPECT_EQ(dialog.pos(), QPoint(100 + distance + 5, 100));
}
