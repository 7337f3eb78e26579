/*
 * Checks how the frameless dialog base Tfrm_CustomDlgNew behaves when created from a worker,
 * maximised, dragged, sized, reskinned and driven by the keyboard, and how DialogKeys routes
 * Enter. Small subclasses stand in for module dialogs, and input is sent as synthetic Qt events,
 * so a test first shows its window and, where focus matters, waits until it is active. The first
 * group reads geometry, palettes and messages counted by FakeMainFrame. The customdlg_keys group
 * goes through showActive, then sends keys and compares the focus widget and press counters. Tests
 * that open a window build a TempInstallation first, so it outlives the dialog.
 */
#include "FakeMainFrame.h"
#include "KVTestSupport.h"

#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "runtime/KVConfig.h"
#include "uikit/f_CustomDlgNew.h"
#include "uikit/f_DialogKeys.h"
#include "uikit/f_VundImageButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

// A dialog that ends its modal run with a given result once it is shown.
class SelfClosingDialog : public Tfrm_CustomDlgNew
{
public:
    // The result is kept for done(), so a test can pick a number such as 7 that is neither
    // QDialog::Accepted (1) nor Rejected (0).
    explicit SelfClosingDialog(int result) : m_result(result) {}
    QThread* shownOn = nullptr;

protected:
    void showEvent(QShowEvent* event) override
    {
        Tfrm_CustomDlgNew::showEvent(event);
        // Showing runs on the thread that handles the event, so this records where the dialog was
        // really shown; it stays null if it never was.
        shownOn = QThread::currentThread();
        // The close is left to a timer because the show event arrives before the modal loop is
        // running; the timer then fires inside that loop. With this as context, it is dropped if
        // the dialog is destroyed first.
        QTimer::singleShot(30, this, [this] { done(m_result); });
    }

private:
    int m_result;
};

} // namespace

// The worker asks for the dialog, runs it modally and frees it, while the widget itself has to be
// shown on the application's thread. The lambda writes to locals by reference, so the test relies
// on runOnWorker returning only after the lambda has ended.
TEST(CustomDlgNew, CreatedAndShownModallyFromWorkerReturnsItsResult)
{
    KVTest::TempInstallation install;
    KVTest::FakeMainFrame mainFrame;
    SelfClosingDialog* dialog = nullptr;
    // Both outputs start at values the expectations reject, so the test cannot pass if the worker
    // never got as far as ShowModal.
    int result = 0;
    QThread* shownOn = nullptr;
    KVTest::runOnWorker([&] {
        dialog = Tfrm_CustomDlgNew::Create<SelfClosingDialog>(7);
        if (!dialog)
            return;
        result = dialog->ShowModal();
        // Copied out before Free gives the dialog up; after that the pointer is only compared with
        // null, not dereferenced.
        shownOn = dialog->shownOn;
        Tfrm_CustomDlgNew::Free(dialog);
    });
    // Asserted out here because an ASSERT inside the lambda would leave only the lambda and let
    // the test run on.
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(shownOn, qApp->thread());
}

TEST(CustomDlgNew, WorkerWithoutMainWindowGetsNoDialog)
{
    // A non-null marker that is never dereferenced: if it started as null, the check would pass
    // even when Create was not called.
    Tfrm_CustomDlgNew* dialog = reinterpret_cast<Tfrm_CustomDlgNew*>(1);
    // No FakeMainFrame exists in this test, which is the condition that makes Create return null
    // on a worker.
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

    // Showing the button is what enables maximising; the same title panel ignored a double-click
    // while it was hidden.
    dialog.sbtn_Max->show();
    dialog.show();
    QTest::qWait(10);
    // Taken after the dialog is on screen, so it is the exact rectangle that restoring must bring
    // back.
    const QRect normal = dialog.geometry();
    dialog.sbtn_MaxClick();
    QTest::qWait(10);
    EXPECT_TRUE(dialog.IsMaximised());
    EXPECT_EQ(dialog.geometry(), dialog.screen()->availableGeometry());
    // isHidden reads the button's own hidden flag, so the swap is checked independently of whether
    // its parents are visible.
    EXPECT_TRUE(dialog.sbtn_Max->isHidden());
    EXPECT_FALSE(dialog.sbtn_restore->isHidden());

    // No dragging while maximised.
    QTest::mousePress(dialog.pnl_Titile, Qt::LeftButton, {}, QPoint(300, 15));
    QTest::mouseMove(dialog.pnl_Titile, QPoint(350, 45));
    QTest::mouseRelease(dialog.pnl_Titile, Qt::LeftButton, {}, QPoint(350, 45));
    EXPECT_EQ(dialog.geometry(), dialog.screen()->availableGeometry());

    // The double-click goes to the title label this time, not the panel, so both parts of the
    // title bar have to react to it.
    QTest::mouseDClick(dialog.lblSysTitle, Qt::LeftButton);
    QTest::qWait(10);
    EXPECT_FALSE(dialog.IsMaximised());
    EXPECT_EQ(dialog.geometry(), normal);
    EXPECT_FALSE(dialog.sbtn_Max->isHidden());
    EXPECT_TRUE(dialog.sbtn_restore->isHidden());
}

// The press at (300, 15) and the move to (340, 35) differ by (40, 20), so a dialog at (100, 100)
// must end at (140, 120).
TEST(CustomDlgNew, TitleDragMovesNormalWindow)
{
    KVTest::TempInstallation install;
    Tfrm_CustomDlgNew dialog;
    dialog.move(100, 100);
    dialog.show();
    QTest::qWait(10);
    QTest::mousePress(dialog.pnl_Titile, Qt::LeftButton, {}, QPoint(300, 15));
    // A move event has no button of its own, hence NoButton; the held left button is given in the
    // button state, which is how a drag differs from hovering.
    QMouseEvent move(QEvent::MouseMove, QPointF(340, 35),
                     QPointF(dialog.pnl_Titile->mapToGlobal(QPoint(340, 35))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so the position can be checked at once.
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
    // SetClientSize takes the size of the client area and adds the bars to the height only: 200 +
    // 85 = 285 here. With the bottom bar hidden it gives 200 + 35 = 235, so that bar accounts for
    // 50.
    EXPECT_EQ(dialog.size(), QSize(400, 285));
    dialog.pnl_bottom->hide();
    dialog.SetClientSize(400, 200);
    EXPECT_EQ(dialog.size(), QSize(400, 235));
    // The bar has to be shown again before the next SetClientSize, because a hidden bar is left
    // out of the height.
    dialog.pnl_bottom->show();
    dialog.SetClientSize(480, 240);
    auto* text = new QLabel(QStringLiteral("中文内容显示正常：纳税人识别号"), dialog.pnl_client);
    text->move(20, 20);
    dialog.show();
    QTest::qWait(20);
    dialog.grab().save(KVTest::outputFolder() + QStringLiteral("custom_dialog.png"));

    const QString ini = KVRuntime::GetSysConfigFile();
    // Asserted, since the colour checks below mean nothing if the new values never reached the ini
    // file.
    ASSERT_TRUE(KVRuntime::WriteIniValueString(ini, QStringLiteral("Skin"),
                                               QStringLiteral("FormBottomBarColor"),
                                               QStringLiteral("#336699")));
    ASSERT_TRUE(KVRuntime::WriteIniValueString(ini, QStringLiteral("Skin"),
                                               QStringLiteral("FormTitleFontColor"),
                                               QStringLiteral("#FFEE00")));
    // The dialog is already open and takes the new colours only on this message. The palettes are
    // read on the next lines, so it has to be handled before sendMessage returns.
    KVWin::sendMessage(dialog.Handle(), KVMsg::SkinChanged, 0, 0);
    EXPECT_EQ(dialog.pnl_bottom->palette().color(QPalette::Window), QColor(0x33, 0x66, 0x99));
    EXPECT_EQ(dialog.lblSysTitle->palette().color(QPalette::WindowText), QColor(0xFF, 0xEE, 0x00));

    QTest::keyClick(&dialog, Qt::Key_F1);
    EXPECT_EQ(mainFrame.count(KVMsg::HelpF1), 1);

    QTest::mouseClick(dialog.sbtn_Close, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

// The low byte is red, the middle one green and the high one blue. For 0xCA8B41 that gives red
// 0x41, green 0x8B and blue 0xCA, the reverse of the usual #RRGGBB order.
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
    // This runs after the base constructor, so a position worked out there would fit the old size;
    // centring has to wait for the show.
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
    // One pixel of slack, because QRect::center() rounds to whole pixels when a side has an even
    // length.
    EXPECT_NEAR(dialog.geometry().center().x(), area.center().x(), 1);
    EXPECT_NEAR(dialog.geometry().center().y(), area.center().y(), 1);
    dialog.grab().save(KVTest::outputFolder() + QStringLiteral("custom_dialog_large.png"));

    // Shown again after the user moved it, it stays where it was put.
    dialog.hide();
    // A spot in the corner, away from the centred place, so centring a second time would be
    // noticed.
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
    // mapToGlobal is evaluated on every call, so the global position follows the title bar after
    // the dialog has moved.
    auto moveTo = [title](QPoint p) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(title->mapToGlobal(p)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(title, &move);
    };
    // Read from the application, not fixed, so the test holds for any platform setting. With a
    // distance of 10, a move of 9 leaves the dialog at x = 100 and a move of 15 puts it at 115:
    // once the drag starts, the whole offset counts, not just the part beyond the threshold.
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

namespace customdlg_keys {

// A dialog as the modules build theirs: fields in the client area, its buttons in the bottom
// bar, the first of them the one Enter presses.
class FieldsDialog : public Tfrm_CustomDlgNew
{
public:
    FieldsDialog()
    {
        SetTitle(QStringLiteral("字段"));
        auto* column = new QVBoxLayout(pnl_client);
        hidden = new QLineEdit(pnl_client);
        // Hidden explicitly, so showing the dialog does not reveal it. Together with the disabled
        // field it stands ahead of name, and the opening focus has to skip both.
        hidden->hide();
        disabled = new QLineEdit(pnl_client);
        disabled->setEnabled(false);
        name = new QLineEdit(pnl_client);
        code = new QLineEdit(pnl_client);
        for (QWidget* field : {hidden, disabled, name, code})
            column->addWidget(field);
        ok = AddBottomButton(QStringLiteral("确定"));
        cancel = AddBottomButton(QStringLiteral("取消"));
        // Only counts and leaves the dialog open, so a test can tell OK being pressed from the
        // dialog closing; the cancel button does close it.
        QObject::connect(ok, &QPushButton::clicked, [this] { ++okPresses; });
        QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
    QLineEdit *hidden, *disabled, *name, *code;
    QPushButton *ok, *cancel;
    int okPresses = 0;
};

void showActive(QDialog& dialog)
{
    dialog.show();
    // Focus is given only to the active window, so waiting for exposure would not be enough. A
    // failed ASSERT leaves just this helper, and the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

// The controls Tab goes through from the focus until it comes back there.
QList<QWidget*> tabChain(QDialog& dialog)
{
    // Needs a control that already has the focus, since the first key is sent to it.
    QList<QWidget*> chain{QApplication::focusWidget()};
    // The limit of 20 turns a chain that never closes into a reported failure instead of an
    // endless loop; the controls gathered so far are still returned.
    for (int presses = 0; presses < 20; ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The starting control is not added a second time, so a closed chain can be compared
        // directly with an expected list.
        if (QApplication::focusWidget() == chain.first())
            return chain;
        chain << QApplication::focusWidget();
    }
    ADD_FAILURE() << "Tab never came back to where it started in "
                  << dialog.windowTitle().toStdString();
    return chain;
}

TEST(CustomDlgKeys, OpensOnTheFirstShownFieldAndTheTitleButtonsComeLast)
{
    KVTest::TempInstallation install;
    FieldsDialog dialog;
    dialog.sbtn_Max->show(); // a dialog that can be maximised: two title-bar buttons
    showActive(dialog);
    EXPECT_EQ(QApplication::focusWidget(), dialog.name);
    const QList<QWidget*> chain = tabChain(dialog);
    // The hidden and the disabled field are missing here, and so is the restore button, which
    // stays hidden while the dialog is not maximised.
    const QList<QWidget*> expected{dialog.name,   dialog.code,     dialog.ok,
                                   dialog.cancel, dialog.sbtn_Max, dialog.sbtn_Close};
    EXPECT_EQ(chain, expected);
    for (QWidget* control : chain)
        EXPECT_TRUE(control->isVisible() && control->isEnabled())
            << control->metaObject()->className();
}

TEST(CustomDlgKeys, EnterInAFieldPressesTheDefaultButtonAndTypingFillsTheField)
{
    KVTest::TempInstallation install;
    FieldsDialog dialog;
    showActive(dialog);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
    EXPECT_EQ(dialog.name->text(), QStringLiteral("abc"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(dialog.okPresses, 1);
    EXPECT_TRUE(dialog.isVisible()) << "Enter closed the dialog";
    EXPECT_TRUE(dialog.ok->isDefault());
    EXPECT_FALSE(dialog.cancel->isDefault());
}

TEST(CustomDlgKeys, FocusTheDialogChoseItselfStays)
{
    KVTest::TempInstallation install;
    FieldsDialog dialog;
    // Set before the dialog is shown: Qt remembers the choice for the window, and the dialog's own
    // search for a first field must not replace it.
    dialog.code->setFocus();
    // Takes the default role from the first bottom button, so Enter in the field now rejects the
    // dialog and okPresses stays 0.
    dialog.cancel->setDefault(true);
    showActive(dialog);
    EXPECT_EQ(QApplication::focusWidget(), dialog.code);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(dialog.okPresses, 0);
    EXPECT_FALSE(dialog.isVisible()) << "Enter pressed the dialog's own default, 取消";
}

TEST(CustomDlgKeys, DialogWithoutFieldsOpensOnItsDefaultButton)
{
    KVTest::TempInstallation install;
    Tfrm_CustomDlgNew dialog;
    auto* column = new QVBoxLayout(dialog.pnl_client);
    auto* versions = new QScrollArea(dialog.pnl_client); // scrolled by the keys, no field
    auto* text = new QLabel(QStringLiteral("<a href=\"#\">详情</a>"), dialog.pnl_client);
    // The label can now take the focus by Tab, as the scroll area can by its keys, yet neither
    // counts as a field and the focus must go to the button.
    text->setFocusPolicy(Qt::TabFocus);
    column->addWidget(versions);
    column->addWidget(text);
    TModalSpeedButton* ok = dialog.AddBottomButton(QStringLiteral("确定"));
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    showActive(dialog);
    EXPECT_EQ(QApplication::focusWidget(), ok);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// A key as the keyboard gives it: to the window, which hands it to the control with the focus.
void press(QWidget& window, Qt::Key key)
{
    // The key goes through the QWindow, which exists only once the widget has been shown, so the
    // window must be on screen before this is called.
    QTest::keyClick(window.windowHandle(), key);
}

void type(QWidget& window, const QString& text)
{
    // toLatin1 turns characters outside Latin-1 into 0, so this suits plain text such as digits,
    // not Chinese.
    for (const QChar c : text)
        QTest::keyClick(window.windowHandle(), c.toLatin1());
}

// Enter in a field presses the button that completes the dialog, wherever it stands in the
// bottom bar; a button that adds, deletes or opens another task is never pressed by it, and a
// dialog without a completing button answers Enter in a field with nothing.
TEST(CustomDlgKeys, EnterInAFieldPressesOnlyTheButtonThatCompletesTheDialog)
{
    KVTest::TempInstallation install;
    // The index counts captions in the order they are added. A leading space or a mnemonic does
    // not stop 确定 from being recognised: " 确定" in second place gives 1, "确定(&O)" in first place
    // gives 0.
    const struct
    {
        QStringList captions;
        int pressed; // -1: none
    } cases[] = {
        {{"增加企业", "确定"}, 1},   {{"显示密码", "确定"}, 1},      {{"保存", "稍后再修改"}, 0},
        {{"取消", " 确定"}, 1},      {{"确定(&O)", "取消"}, 0},      {{"选择切换"}, 0},
        {{"U盾类", "开票盘类"}, -1}, {{"增加", "修改", "删除"}, -1},
    };
    for (const auto& c : cases) {
        const std::string what = c.captions.join(u'|').toStdString();
        // A new dialog for each case, so no default button or focus carries over from the one
        // before.
        Tfrm_CustomDlgNew dialog;
        auto* field = new QLineEdit(dialog.pnl_client);
        (new QVBoxLayout(dialog.pnl_client))->addWidget(field);
        // Sized in full before the connections are made, because each handler writes to its own
        // slot through a reference to this list.
        QList<int> presses(c.captions.size(), 0);
        for (int i = 0; i < c.captions.size(); ++i)
            QObject::connect(dialog.AddBottomButton(c.captions.at(i)), &QPushButton::clicked,
                             [&presses, i] { ++presses[i]; });
        showActive(dialog);
        ASSERT_EQ(QApplication::focusWidget(), field) << what;
        type(dialog, QStringLiteral("91350"));
        press(dialog, Qt::Key_Return);
        // Every button is checked, so a press on the wrong one fails just as a missing press does.
        for (int i = 0; i < c.captions.size(); ++i)
            EXPECT_EQ(presses.at(i), i == c.pressed ? 1 : 0)
                << what << ": " << c.captions.at(i).toStdString();
        EXPECT_EQ(field->text(), QStringLiteral("91350")) << what;
    }
}

// Enter in a query field runs the query; the dialog's default button stays for the other places.
TEST(CustomDlgKeys, EnterInAQueryFieldRunsTheQueryOnly)
{
    KVTest::TempInstallation install;
    FieldsDialog dialog;
    int queries = 0;
    // Attached to name alone; code keeps the usual behaviour, which the second half of the test
    // relies on.
    DialogKeys::RunOnEnter(dialog.name, [&queries] { ++queries; });
    showActive(dialog);
    ASSERT_EQ(QApplication::focusWidget(), dialog.name);
    press(dialog, Qt::Key_Return);
    // Key_Return is the main key and Key_Enter the one on the number pad; both must run the query,
    // hence a count of 2.
    press(dialog, Qt::Key_Enter);
    EXPECT_EQ(queries, 2);
    EXPECT_EQ(dialog.okPresses, 0);
    press(dialog, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), dialog.code);
    press(dialog, Qt::Key_Return);
    EXPECT_EQ(queries, 2);
    EXPECT_EQ(dialog.okPresses, 1);
}

// A tool bar's 保存 as the pages make theirs, counting its presses.
QToolButton* saveButton(QWidget* page, int& presses)
{
    auto* save = new QToolButton(page);
    save->setText(QStringLiteral("保存"));
    save->setFocusPolicy(Qt::TabFocus);
    // The counter is captured by reference, so the caller's variable has to stay alive as long as
    // the button can be clicked.
    QObject::connect(save, &QToolButton::clicked, [&presses] { ++presses; });
    return save;
}

// A focused button takes Enter as it takes Space, also where the toolkit leaves Enter to the
// window: a tool bar's button, a push button of a window that is no dialog, a dialog's button
// that may not be its default. A check box is a field: Enter does not tick it.
TEST(ButtonKeys, EnterPressesTheFocusedButtonAsSpaceDoes)
{
    KVTest::TempInstallation install;
    DialogKeys::Install();
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    int saves = 0, minimises = 0, adds = 0;
    QToolButton* save = saveButton(&page, saves);
    auto* minimise = new QPushButton(QStringLiteral("－"), &page);
    auto* tick = new QCheckBox(QStringLiteral("记住密码"), &page);
    // The casts give the list a single element type; without them it could not be deduced from
    // three different pointer types.
    for (QWidget* control : {static_cast<QWidget*>(save), static_cast<QWidget*>(minimise),
                             static_cast<QWidget*>(tick)})
        column->addWidget(control);
    Tfrm_CustomDlgNew dialog;
    QPushButton* add = dialog.AddBottomButton(QStringLiteral("增加"));
    QObject::connect(minimise, &QPushButton::clicked, [&minimises] { ++minimises; });
    QObject::connect(add, &QPushButton::clicked, [&adds] { ++adds; });
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    // Three keys on two buttons, so each counter must end at 3; a key handled twice would show up
    // as a higher number.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        save->setFocus();
        press(page, key);
        minimise->setFocus();
        press(page, key);
    }
    EXPECT_EQ(saves, 3);
    EXPECT_EQ(minimises, 3);
    tick->setFocus();
    press(page, Qt::Key_Return);
    EXPECT_FALSE(tick->isChecked());
    // Hidden first, so the dialog can become the active window and receive the next key.
    page.hide();
    showActive(dialog);
    // With no field in the dialog, the focus opens on its only bottom button, although 增加 is not a
    // command that completes a dialog.
    ASSERT_EQ(QApplication::focusWidget(), add);
    press(dialog, Qt::Key_Return);
    EXPECT_EQ(adds, 1);
}

// A page without a dialog's default button: Enter in any of its fields presses its 保存.
TEST(ButtonKeys, EnterInAFieldOfAPagePressesItsCommand)
{
    KVTest::TempInstallation install;
    DialogKeys::Install();
    QWidget page;
    auto* form = new QFormLayout(&page);
    int saves = 0, tests = 0;
    QToolButton* save = saveButton(&page, saves);
    auto* address = new QComboBox(&page);
    address->setEditable(true);
    auto* port = new QLineEdit(&page);
    auto* proxy = new QCheckBox(QStringLiteral("使用代理服务器"), &page);
    auto* test = new QPushButton(QStringLiteral("测试连接"), &page);
    form->addRow(save);
    form->addRow(QStringLiteral("服务器地址："), address);
    form->addRow(QStringLiteral("端口："), port);
    form->addRow(proxy);
    form->addRow(test);
    QObject::connect(test, &QPushButton::clicked, [&tests] { ++tests; });
    // Ties Enter in the page's fields to 保存; the push button for testing the connection is on the
    // same page and must stay untouched.
    DialogKeys::EnterPresses(&page, save);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    // An editable combo box, a line edit and a check box each send one Enter, which makes 3 saves.
    for (QWidget* field : {static_cast<QWidget*>(address), static_cast<QWidget*>(port),
                           static_cast<QWidget*>(proxy)}) {
        field->setFocus();
        press(page, Qt::Key_Return);
    }
    EXPECT_EQ(saves, 3);
    EXPECT_EQ(tests, 0);
    // A focused button takes Enter for itself, so tests rises to 1 while saves stays at 3.
    test->setFocus();
    press(page, Qt::Key_Return);
    EXPECT_EQ(tests, 1);
    EXPECT_EQ(saves, 3);
}

// A dialog whose layout needs more room than it was sized for opens in the middle all the same.
TEST(CustomDlgKeys, ADialogWidenedByItsLayoutOpensInTheMiddle)
{
    KVTest::TempInstallation install;
    Tfrm_CustomDlgNew dialog;
    auto* row = new QHBoxLayout(dialog.pnl_client);
    auto* wide = new QLineEdit(dialog.pnl_client);
    // Wider than the 420 asked for below, so the layout has to stretch the dialog beyond the size
    // it was given.
    wide->setMinimumWidth(500);
    row->addWidget(wide);
    dialog.SetClientSize(420, 200);
    showActive(dialog);
    // Makes sure the widening really happened; otherwise the check of the middle would prove
    // nothing about it.
    ASSERT_GT(dialog.width(), 500);
    const QPoint middle = dialog.screen()->availableGeometry().center();
    EXPECT_LE(std::abs(dialog.geometry().center().x() - middle.x()), 1)
        << dialog.geometry().center().x() << " " << middle.x();
}

} // namespace customdlg_keys
