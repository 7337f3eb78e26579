// The splash and the message box that the windowless backup and restore show, built as the tool
// builds them, with the pictures the installation ships.
#include "KVTestSupport.h"
#include "PlaceAtShow.h"
#include "core/Gbk.h"
#include "datamgr/DMLog.h"
#include "datamgr/DMMsgDlgForm.h"
#include "datamgr/DMSplash.h"
#include "datamgr/DMSplashForm.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtEndian>
#include <gtest/gtest.h>

namespace windowless_ui_test {
namespace {

using namespace DataMgr;

// Steps the splash by calling Tick by hand, so fades, frame changes and the hold before closing
// are checked by counting ticks and not by a clock. The message boxes are mostly checked for
// layout straight after construction, or run modally with a press queued beforehand by answer or
// escape, after which ResultCode is read. The last test goes through ShowMsgDlg instead, with a
// recorder supplying the reply, and expects the same numbers as the real buttons give. Pictures of
// the rendered windows are saved in the test output folder along the way.
QString splashFolder()
{
    return KVTest::buildTree() + QStringLiteral("Image/Splash/");
}

void ticks(TAnimationSplashForm& splash, int count)
{
    for (int i = 0; i < count; ++i)
        splash.Tick();
}

TEST(WindowlessSplash, FadesInWithTheStatusTextAnimatesAndFadesOutAfterItsHold)
{
    int item = -1;
    const std::unique_ptr<TAnimationSplashForm> made(MakeStatusSplash(splashFolder(), item));
    TAnimationSplashForm& splash = *made;
    ASSERT_TRUE(splash.HasBackground());
    EXPECT_EQ(splash.TextItem(item).rect, QRect(70, 33, 200, 20));
    EXPECT_FALSE(splash.TextItem(item).shadow);
    // The frames of the installation, placed beside the text whatever the file says.
    ASSERT_EQ(splash.Animations().size(), 1);
    const TAnimationFrames& frames = splash.Animations().at(0);
    EXPECT_EQ(frames.images.size(), 12);
    EXPECT_EQ(frames.ticksPerFrame, 4);
    EXPECT_EQ(QPoint(frames.x, frames.y), QPoint(20, 15));

    splash.SetItemText(item, QStringLiteral("正在进行数据还原，请勿关机"));
    splash.Start();
    // Each tick adds 7 to the alpha: 36 ticks give 252, and the 37th would give 259, which is
    // capped at 255.
    ticks(splash, 36);
    EXPECT_EQ(splash.Alpha(), 252);
    EXPECT_TRUE(splash.isVisible());
    splash.Tick();
    EXPECT_EQ(splash.Alpha(), 255) << "the fade-in takes 37 ticks";
    // 37 ticks at four ticks a frame: the tenth frame is next.
    EXPECT_EQ(splash.Animations().at(0).CurrentIndex(), 9);

    // A second text only changes the text.
    splash.SetItemText(item, QStringLiteral("正在进行数据备份，请勿关机"));
    // Start on a splash that is already up must not begin the fade again, so the alpha is still
    // 255 after the next tick.
    splash.Start();
    splash.Tick();
    EXPECT_EQ(splash.Alpha(), 255);
    const QImage picture = splash.Render();
    EXPECT_TRUE(picture.save(KVTest::outputFolder() + "windowless_splash.png"));
    EXPECT_EQ(picture.size(), splash.size());
    // White status text lies on the picture where the item is; the spinner left of it.
    bool textDrawn = false;
    // The scan covers x 70 to 169 and y 36 to 49, inside the item's rectangle of (70, 33) with
    // size 200 by 20, and stops at the first bright pixel. No glyph shape is assumed, so the check
    // holds with different fonts.
    for (int x = 70; x < 170 && !textDrawn; ++x)
        for (int y = 36; y < 50 && !textDrawn; ++y)
            textDrawn = picture.pixelColor(x, y).lightness() > 200;
    EXPECT_TRUE(textDrawn);
    EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0) << "rounded corners stay see-through";

    // Closing holds five ticks, then fades out and hides; a later start shows it again.
    splash.Close(5);
    ticks(splash, 5);
    EXPECT_EQ(splash.Alpha(), 255);
    // The fade-out takes 7 off per tick: 255 - 36 * 7 leaves 3, and the next tick would pass below
    // zero, so it ends at 0, hides the form and stops it.
    ticks(splash, 36);
    EXPECT_EQ(splash.Alpha(), 3);
    splash.Tick();
    EXPECT_FALSE(splash.IsRunning());
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(splash.Alpha(), 0);
    // After the fade-out the alpha begins again from 0, so one tick gives 7.
    splash.Start();
    splash.Tick();
    EXPECT_TRUE(splash.isVisible());
    EXPECT_EQ(splash.Alpha(), 7);
}

TEST(WindowlessSplash, AMissingPictureShowsNothingAndDamagedFramesAreRefused)
{
    KVTest::TempInstallation install(false);
    TAnimationSplashForm splash(install.file(QStringLiteral("Image/Splash/SplashBack.png")));
    EXPECT_FALSE(splash.HasBackground());
    // Starting without a background picture has to be harmless: the form neither runs nor becomes
    // visible, even after a tick.
    splash.Start();
    splash.Tick();
    EXPECT_FALSE(splash.IsRunning());
    EXPECT_FALSE(splash.isVisible());

    QString error;
    const QString missing = install.file(QStringLiteral("none.dat"));
    EXPECT_FALSE(TAnimationFrames::Load(missing, &error));
    EXPECT_EQ(error, QStringLiteral("File %1 not found").arg(missing));
    QByteArray frames = KVTest::readFile(splashFolder() + QStringLiteral("SplashImgs.dat"));
    ASSERT_GT(frames.size(), 100);
    const QString cut = install.file(QStringLiteral("cut.dat"));
    ASSERT_TRUE(KVTest::writeFile(cut, frames.left(frames.size() - 10)));
    EXPECT_FALSE(TAnimationFrames::Load(cut, &error));
    frames[40] = 'X'; // the first frame is no picture any more
    const QString damaged = install.file(QStringLiteral("damaged.dat"));
    ASSERT_TRUE(KVTest::writeFile(damaged, frames));
    EXPECT_FALSE(TAnimationFrames::Load(damaged, &error));

    // A header cut short, or whose block length is negative or runs past the file's end.
    const auto withBlockLength = [&frames](qint64 length) {
        // Works on a copy, so each case starts from the same bytes. The qint64 parameter matters,
        // because it makes qToLittleEndian write all eight bytes of the length field, from offset
        // 16 to 23.
        QByteArray bytes = frames;
        qToLittleEndian(length, bytes.data() + 16);
        return bytes;
    };
    const QString header = install.file(QStringLiteral("header.dat"));
    // 20 bytes end in the middle of the length field. The header takes 24 bytes, so size - 24
    // bytes follow it and a length of size - 23 claims one byte too many. These bytes also carry
    // the broken first frame, so getting the header message shows that the header is checked
    // before the frames are decoded.
    for (const QByteArray& bytes :
         {frames.left(20), withBlockLength(-1), withBlockLength(frames.size() - 23)}) {
        ASSERT_TRUE(KVTest::writeFile(header, bytes));
        EXPECT_FALSE(TAnimationFrames::Load(header, &error));
        EXPECT_EQ(error, QStringLiteral("%1: 动画文件头损坏").arg(header)) << bytes.size();
    }
}

TEST(WindowlessSplash, WithoutADisplayTheStatusGoesToTheLogOnly)
{
    KVTest::TempInstallation install(false);
    SplashStatus(QStringLiteral("正在进行数据还原，请勿关机"));
    // No splash was made, so CloseSplash and FreeSplash must both accept being called with none.
    EXPECT_EQ(CurrentSplash(), nullptr);
    CloseSplash();
    FreeSplash();
    // The log is GBK text with CRLF line ends. The closing bracket before the message belongs to
    // the prefix of the log line, so the match covers the whole message up to its line end.
    EXPECT_TRUE(Gbk::decode(KVTest::readFile(GetDBBackupLogFile()))
                    .contains(QStringLiteral("】正在进行数据还原，请勿关机\r\n")));
}

// Presses `button` once the box runs; the box's answer.
int answer(Tfrm_MsgDlg& box, QPushButton* button)
{
    // exec blocks until the box closes, so the click is queued first and delivered by the event
    // loop that exec runs. With the box as context the call is dropped if the box is destroyed
    // earlier.
    QTimer::singleShot(0, &box, [button] { button->click(); });
    box.exec();
    return box.ResultCode();
}

// Queues Esc in the same way as answer queues a click, and sends it to the box itself and not to
// one of its buttons.
int escape(Tfrm_MsgDlg& box)
{
    QTimer::singleShot(0, &box, [&box] { QTest::keyClick(&box, Qt::Key_Escape); });
    box.exec();
    return box.ResultCode();
}

// Lists the button texts from left to right. It asks isHidden and not isVisible, because children
// of a box that was not shown yet are never visible, while isHidden tells whether the box hid them
// itself.
QStringList shownButtons(const Tfrm_MsgDlg& box)
{
    QStringList texts;
    for (QPushButton* each : {box.sBtnLeft(), box.sBtnCenter(), box.sBtnRight()})
        if (!each->isHidden())
            texts << each->text();
    return texts;
}

TEST(WindowlessMessageBox, EachKindHasItsTitleIconAndButtons)
{
    // The last row passes 9, a kind without a name of its own, and expects the title, icon and
    // button of MsgInfo.
    const struct
    {
        quint8 kind;
        const char16_t* title;
        const char* icon;
        QStringList buttons;
    } kinds[] = {
        {MsgInfo, u"提示信息", "imgInfo", {"确定(&O)"}},
        {MsgError, u"错误信息", "imgError", {"确定(&O)"}},
        {MsgWarn, u"警告信息", "imgWarn", {"确定(&O)"}},
        {MsgOkCancel, u"确认信息", "imgConfirm", {"确定(&O)", "取消"}},
        {MsgYesNoCancel, u"确认信息", "imgConfirm", {"是(&Y)", "否(&N)", "取消"}},
        {MsgYesNo, u"确认信息", "imgConfirm", {"是(&Y)", "否(&N)"}},
        {MsgYesNoAlso, u"确认信息", "imgConfirm", {"是(&Y)", "否(&N)"}},
        {9, u"提示信息", "imgInfo", {"确定(&O)"}},
    };
    for (const auto& each : kinds) {
        SCOPED_TRACE(int(each.kind));
        Tfrm_MsgDlg box(each.kind, QStringLiteral("数据库还原成功。"), {}, {}, false);
        EXPECT_EQ(box.windowTitle(), QString::fromUtf16(each.title));
        EXPECT_EQ(box.Icon()->objectName(), QLatin1String(each.icon));
        EXPECT_EQ(shownButtons(box), each.buttons);
        EXPECT_TRUE(box.sBtnDetail()->isHidden());
        EXPECT_TRUE(box.pnlRemind()->isHidden());
        EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(box.windowFlags().testFlag(Qt::FramelessWindowHint));
    }
    // A short message: 300 wide, its one button 16 pixels before the right edge.
    Tfrm_MsgDlg box(MsgInfo, QStringLiteral("数据库还原成功。"), {}, {}, false);
    EXPECT_EQ(box.width(), 300);
    // The box adds two spaces to the message, which count in the label's width.
    EXPECT_EQ(box.lblMsg()->text(), QStringLiteral("数据库还原成功。  "));
    box.show();
    // The point at x = width() is just past the button's last pixel, so its place in the box is
    // 300 - 16 = 284 when the margin is right.
    EXPECT_EQ(box.sBtnLeft()->mapTo(&box, QPoint(box.sBtnLeft()->width(), 0)).x(), 300 - 16);
    const QImage shot = box.grab().toImage();
    EXPECT_TRUE(shot.save(KVTest::outputFolder() + "windowless_msgdlg_info.png"));
    EXPECT_EQ(shot.pixelColor(0, 60), QColor(142, 142, 142)) << "one-pixel frame";
    EXPECT_EQ(shot.pixelColor(150, box.height() - 3), QColor(240, 243, 247)) << "button bar";
    EXPECT_EQ(answer(box, box.sBtnLeft()), 1);
}

TEST(WindowlessMessageBox, StandsInTheMiddleOfTheScreenBeforeItIsShown)
{
    // A window moved only while it is being shown keeps a stale place on some window managers:
    // a click meant for its buttons then misses them.
    Tfrm_MsgDlg box(MsgInfo, QStringLiteral("数据库备份成功。"), {}, {}, false);
    KVTest::PlaceAtShow watch;
    // The filter must be in place before show(), or it would miss the moment of showing whose
    // geometry is compared below.
    box.installEventFilter(&watch);
    box.show();
    const QRect screen = box.screen()->availableGeometry();
    // QRect::center rounds down to whole pixels, so a correctly centred box can be off by one on
    // each axis, hence a tolerance of 2.
    EXPECT_LE((watch.place.center() - screen.center()).manhattanLength(), 2) << watch.place.x();
    EXPECT_EQ(box.geometry(), watch.place);
}

// The codes are 1 for the left button, 2 for the centre and 3 for the right one, Esc or the close
// button. A ticked reminder turns 1 into 10 and 3 into 30, but leaves the centre button's 2 and
// the single button's 1 as they are.
TEST(WindowlessMessageBox, ButtonsEscapeAndTheReminderGiveTheirCodes)
{
    // The reminder text is passed in each case, so `reminded` just sets whether the box starts
    // ticked.
    const auto make = [](quint8 kind, bool reminded) {
        return std::make_unique<Tfrm_MsgDlg>(kind, QStringLiteral("是否需要自动备份数据库？"),
                                             QString(), QStringLiteral("下次不再提示"), reminded);
    };
    {
        auto box = make(MsgOkCancel, true);
        EXPECT_FALSE(box->pnlRemind()->isHidden());
        EXPECT_TRUE(box->cbxRemind()->isChecked());
        EXPECT_EQ(answer(*box, box->sBtnLeft()), 10);
    }
    {
        auto box = make(MsgYesNo, true);
        EXPECT_EQ(answer(*box, box->sBtnRight()), 30);
    }
    {
        auto box = make(MsgYesNoCancel, false);
        // Built unticked and ticked afterwards: the answer must follow the state at the press, not
        // the one given to the constructor.
        box->cbxRemind()->setChecked(true); // the user ticks it
        EXPECT_EQ(answer(*box, box->sBtnLeft()), 10);
    }
    {
        auto box = make(MsgYesNoCancel, true);
        EXPECT_EQ(answer(*box, box->sBtnCenter()), 2);
    }
    {
        auto box = make(MsgYesNoCancel, false);
        EXPECT_EQ(escape(*box), 3) << "Esc is the right button without the reminder";
    }
    {
        auto box = make(MsgInfo, true);
        EXPECT_EQ(answer(*box, box->sBtnLeft()), 1) << "single-button kinds answer 1";
    }
    {
        auto box = make(MsgInfo, false);
        // Esc gives 3 even where a single button is shown, so a caller can tell it from a press of
        // that button, which gives 1.
        EXPECT_EQ(escape(*box), 3);
    }
    {
        auto box = make(MsgYesNo, false);
        // The close button is found by its object name, so renaming it breaks this lookup. It is a
        // QToolButton, which answer does not take, so the click is queued here.
        QToolButton* close = box->findChild<QToolButton*>(QStringLiteral("sbtn_Close"));
        ASSERT_NE(close, nullptr);
        QTimer::singleShot(0, close, &QToolButton::click);
        box->exec();
        EXPECT_EQ(box->ResultCode(), 3);
    }
}

TEST(WindowlessMessageBox, LongMessagesWrapAndDetailsOpenBelow)
{
    // Wider than one line of 400 pixels: the box is 500 wide and the message wraps.
    const QString long_ = QString(60, QChar(u'备'));
    Tfrm_MsgDlg wide(MsgWarn, long_, {}, {}, false);
    EXPECT_EQ(wide.width(), 500);
    EXPECT_TRUE(wide.lblMsg()->wordWrap());
    EXPECT_EQ(wide.lblMsg()->width(), 400);
    EXPECT_GE(wide.lblMsg()->height(), 3 * wide.lblMsg()->fontMetrics().height());
    const int messageBottom = wide.lblMsg()->geometry().bottom();
    EXPECT_LE(messageBottom + 10, wide.lblMsg()->parentWidget()->height());

    // Between 200 and 400 pixels: as wide as the message needs.
    Tfrm_MsgDlg medium(MsgInfo, QString(16, QChar(u'备')), {}, {}, false);
    // The box is the label plus 80 pixels on one side and 20 on the other. The same sum gives the
    // limits: 200 + 100 = 300 at the narrowest and 400 + 100 = 500 at the widest.
    EXPECT_EQ(medium.width(), medium.lblMsg()->width() + 80 + 20);
    EXPECT_GT(medium.width(), 300);

    Tfrm_MsgDlg box(MsgError, QStringLiteral("数据库还原失败，请重试。"),
                    QStringLiteral("RestorDBByBakup 执行出错"), {}, false);
    ASSERT_FALSE(box.sBtnDetail()->isHidden());
    EXPECT_EQ(box.sBtnDetail()->text(), QStringLiteral("显示详细信息"));
    EXPECT_LT(box.sBtnDetail()->geometry().right(), box.sBtnLeft()->x());
    EXPECT_EQ(box.moInfo()->toPlainText(), QStringLiteral("RestorDBByBakup 执行出错"));
    const int closed = box.height();
    box.show();
    box.sBtnDetail()->click();
    // Opening the details adds 150 pixels, and closing them must return to exactly the old height,
    // so that repeated clicks do not let the box creep.
    EXPECT_EQ(box.height(), closed + 150);
    EXPECT_FALSE(box.pnlDetail()->isHidden());
    EXPECT_EQ(box.sBtnDetail()->text(), QStringLiteral("隐藏详细信息"));
    EXPECT_TRUE(box.grab().toImage().save(KVTest::outputFolder() + "windowless_msgdlg_detail.png"));
    box.sBtnDetail()->click();
    EXPECT_EQ(box.height(), closed);
    EXPECT_EQ(box.sBtnDetail()->text(), QStringLiteral("显示详细信息"));

    // Three buttons and the detail button do not fit 300 pixels: the box grows for them.
    Tfrm_MsgDlg crowded(MsgYesNoCancel, QStringLiteral("继续？"), QStringLiteral("原因"), {},
                        false);
    // The final width is left open. What counts is that the detail button keeps 8 pixels from the
    // left edge and ends before the first answer button.
    EXPECT_GE(crowded.sBtnDetail()->x(), 8);
    EXPECT_LT(crowded.sBtnDetail()->geometry().right(), crowded.sBtnLeft()->x());
}

// The controls under `area` a person can reach, by the names a screen reader speaks ("" where
// it has none).
QStringList spokenControls(const QWidget& area)
{
    QStringList names;
    for (QWidget* each : area.findChildren<QWidget*>()) {
        // isVisible also needs each parent to be shown, so the box must be on screen and the
        // details open for their controls to be listed.
        if (!each->isVisible() || each->focusPolicy() == Qt::NoFocus)
            continue;
        const QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(each);
        names << (accessible ? accessible->text(QAccessible::Name) : QString());
    }
    // Sorting makes the result independent of the order in which the children were created.
    names.sort();
    return names;
}

TEST(WindowlessMessageBox, EveryControlAPersonReachesHasAName)
{
    Tfrm_MsgDlg box(MsgYesNo, QStringLiteral("是否需要自动备份数据库？"),
                    QStringLiteral("上次备份：无"), QStringLiteral("下次不再提示"), false);
    box.show();
    // The click below goes through the window, so the window has to be exposed first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // The details opened as a person opens them: a click on the window where the button is.
    KVTest::clickThroughWindow(box.sBtnDetail());
    ASSERT_TRUE(box.pnlDetail()->isVisible());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&box)->text(QAccessible::Name),
              QStringLiteral("确认信息"));
    // The names come in code point order, as spokenControls sorts them. The button texts lose
    // their mnemonic sign: "是(&Y)" is spoken as "是(Y)".
    EXPECT_EQ(spokenControls(*box.Body()),
              QStringList({QStringLiteral("下次不再提示"), QStringLiteral("否(N)"),
                           QStringLiteral("是(Y)"), QStringLiteral("详细信息"),
                           QStringLiteral("隐藏详细信息")}));
}

TEST(WindowlessMessageBox, WhereNobodySeesItTheServiceAnswersInTheBoxsCodes)
{
    {
        // The recorder answers while it lives, so each block keeps its reply from reaching the
        // next.
        KVTest::MessageBoxRecorder yes(KVMessageBox::Yes);
        EXPECT_EQ(ShowMsgDlg(MsgYesNo, QStringLiteral("是否需要自动备份数据库？")), 1);
        EXPECT_EQ(ShowMsgDlg(MsgYesNo, QStringLiteral("?"), {}, QStringLiteral("不再提示"), true),
                  10);
        ASSERT_EQ(yes.requests().size(), 2u);
        EXPECT_EQ(yes.requests()[0].caption, QStringLiteral("确认信息"));
        EXPECT_EQ(yes.requests()[0].buttons, KVMessageBox::Buttons::YesNo);
    }
    {
        KVTest::MessageBoxRecorder no(KVMessageBox::No);
        EXPECT_EQ(ShowMsgDlg(MsgYesNo, QStringLiteral("?")), 3);
        // No means 3 in a box of two buttons, where it stands on the right, but 2 in a box of
        // three, where it stands in the centre. MsgInfo answers 1 whatever the reply.
        EXPECT_EQ(ShowMsgDlg(MsgYesNoCancel, QStringLiteral("?")), 2);
        EXPECT_EQ(ShowMsgDlg(MsgInfo, QStringLiteral("数据库还原成功。")), 1);
        EXPECT_EQ(no.requests().back().caption, QStringLiteral("提示信息"));
    }
    {
        KVTest::MessageBoxRecorder cancel(KVMessageBox::Cancel);
        EXPECT_EQ(ShowMsgDlg(MsgOkCancel, QStringLiteral("?"), QStringLiteral("细节")), 3);
        EXPECT_EQ(cancel.requests().back().detail, QStringLiteral("细节"));
        // Asked from a worker thread, as the backup asks.
        int code = 0;
        // The lambda writes to a local by reference, so runOnWorker must not return before it has
        // run. 0 is no valid answer, so an untouched `code` fails the check.
        KVTest::runOnWorker([&] { code = ShowMsgDlg(MsgYesNoCancel, QStringLiteral("?")); });
        EXPECT_EQ(code, 3);
    }
}

} // namespace
} // namespace windowless_ui_test
