// The suite's skinned message box stands for the standard box of the message-box service: the
// same caption, icon, buttons and answers for Enter, Esc and its close button; asked from a
// worker thread it shows on the main thread and hands the answer back.
#include "KVTestSupport.h"

#include "desktop/KVMessageBoxWindow.h"
#include "platform/KVWindowServices.h"
#include "uikit/f_MainFrameMsg.h"
#include "uikit/f_MsgDlgBox.h"
#include "uikit/f_VundImageButton.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>

namespace {

using KVMessageBox::Buttons;
using KVMessageBox::Icon;
using KVMessageBox::Result;

QStringList captionsOf(const Tfrm_MsgDlg& box)
{
    QStringList captions;
    for (const QPushButton* button : box.pnl_bottom->findChildren<QPushButton*>())
        captions << button->text();
    return captions;
}

TEST(SkinnedMessageBox, ButtonsAndTheAnswersOfEnterEscAndTheCloseButtonAreTheStandardBoxs)
{
    KVTest::TempInstallation install;
    const struct
    {
        Buttons buttons;
        QStringList captions;
        Result enter, escape;
    } cases[] = {
        {Buttons::Ok, {QStringLiteral("确定(&O)")}, KVMessageBox::Ok, KVMessageBox::Ok},
        {Buttons::OkCancel,
         {QStringLiteral("确定(&O)"), QStringLiteral("取消")},
         KVMessageBox::Ok,
         KVMessageBox::Cancel},
        {Buttons::YesNo,
         {QStringLiteral("是(&Y)"), QStringLiteral("否(&N)")},
         KVMessageBox::Yes,
         KVMessageBox::No},
        {Buttons::YesNoCancel,
         {QStringLiteral("是(&Y)"), QStringLiteral("否(&N)"), QStringLiteral("取消")},
         KVMessageBox::Yes,
         KVMessageBox::Cancel},
    };
    for (const auto& c : cases) {
        const KVMessageBox::Request request{QStringLiteral("继续？"), QString(), Icon::Question,
                                            c.buttons};
        const auto answerTo = [&](const std::function<void(Tfrm_MsgDlg&)>& act) {
            Tfrm_MsgDlg box(request);
            box.show();
            act(box);
            EXPECT_FALSE(box.isVisible());
            return box.Answer();
        };
        SCOPED_TRACE(c.captions.join(u' ').toStdString());
        Tfrm_MsgDlg box(request);
        EXPECT_EQ(captionsOf(box), c.captions);
        EXPECT_EQ(answerTo([](Tfrm_MsgDlg& b) { QTest::keyClick(&b, Qt::Key_Return); }), c.enter);
        EXPECT_EQ(answerTo([](Tfrm_MsgDlg& b) { QTest::keyClick(&b, Qt::Key_Escape); }), c.escape);
        EXPECT_EQ(answerTo([](Tfrm_MsgDlg& b) {
                      QTest::mouseClick(b.sbtn_Close, Qt::LeftButton, {},
                                        b.sbtn_Close->rect().center());
                  }),
                  c.escape);
        // Each button answers for itself.
        for (const Result answer :
             {KVMessageBox::Ok, KVMessageBox::Yes, KVMessageBox::No, KVMessageBox::Cancel}) {
            if (!box.Button(answer))
                continue;
            EXPECT_EQ(answerTo([answer](Tfrm_MsgDlg& b) { b.Button(answer)->click(); }), answer);
        }
    }
}

// The letter of a caption answers with its button, alone or with Alt, typed to the box as the
// keyboard does; a letter of no caption leaves the box open.
TEST(SkinnedMessageBox, TheLetterOfACaptionAnswersWithItsButton)
{
    KVTest::TempInstallation install;
    const struct
    {
        Buttons buttons;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Result answer;
    } cases[] = {
        {Buttons::YesNo, Qt::Key_N, Qt::NoModifier, KVMessageBox::No},
        {Buttons::YesNo, Qt::Key_Y, Qt::NoModifier, KVMessageBox::Yes},
        {Buttons::YesNo, Qt::Key_N, Qt::AltModifier, KVMessageBox::No},
        {Buttons::YesNoCancel, Qt::Key_N, Qt::NoModifier, KVMessageBox::No},
        {Buttons::OkCancel, Qt::Key_O, Qt::NoModifier, KVMessageBox::Ok},
    };
    for (const auto& c : cases) {
        Tfrm_MsgDlg box({QStringLiteral("继续？"), QString(), Icon::Question, c.buttons});
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        QTest::keyClick(box.windowHandle(), c.key, c.modifiers);
        // A shortcut (Alt) presses its button as a click shown for a moment.
        EXPECT_TRUE(QTest::qWaitFor([&box] { return !box.isVisible(); })) << c.key;
        EXPECT_EQ(box.Answer(), c.answer) << c.key;
    }
    Tfrm_MsgDlg box({QStringLiteral("继续？"), QString(), Icon::Question, Buttons::YesNo});
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    QTest::keyClick(box.windowHandle(), Qt::Key_X);
    EXPECT_TRUE(box.isVisible());
}

// The button Enter answers is told apart at a glance: the others are drawn in another colour.
TEST(SkinnedMessageBox, TheButtonEnterAnswersStandsOut)
{
    KVTest::TempInstallation install;
    for (const Buttons buttons : {Buttons::OkCancel, Buttons::YesNo, Buttons::YesNoCancel}) {
        Tfrm_MsgDlg box({QStringLiteral("继续？"), QString(), Icon::Question, buttons});
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        const QList<QPushButton*> shown = box.pnl_bottom->findChildren<QPushButton*>();
        ASSERT_GE(shown.size(), 2);
        const auto colourOf = [](QPushButton* button) {
            return button->grab().toImage().pixelColor(3, button->height() / 2);
        };
        const QColor enter = colourOf(shown.first());
        EXPECT_TRUE(shown.first()->isDefault());
        for (QPushButton* other : shown.mid(1)) {
            const QColor colour = colourOf(other);
            EXPECT_GT(std::abs(colour.blue() - enter.blue()) + std::abs(colour.red() - enter.red()),
                      60)
                << other->text().toStdString();
        }
        if (buttons == Buttons::YesNo) {
            EXPECT_TRUE(box.grab().save(KVTest::outputFolder() +
                                        QStringLiteral("message_box_default_button.png")));
        }
    }
}

TEST(SkinnedMessageBox, CaptionIconAndTextAsTheStandardBoxShowsThem)
{
    KVTest::TempInstallation install;
    Tfrm_MsgDlg error({QStringLiteral("<b>失败</b>"), QString(), Icon::Error, Buttons::Ok});
    EXPECT_EQ(error.Title(), QStringLiteral("错误"));
    EXPECT_EQ(error.windowTitle(), QStringLiteral("错误"));
    EXPECT_FALSE(error.lblIcon->pixmap().isNull());
    // What a server or a file said is shown as it is, markup included.
    EXPECT_EQ(error.lblMsg->textFormat(), Qt::PlainText);
    EXPECT_EQ(error.lblMsg->text(), QStringLiteral("<b>失败</b>"));
    EXPECT_TRUE(error.windowFlags() & Qt::FramelessWindowHint);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&error);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::AlertMessage);

    Tfrm_MsgDlg titled(
        {QStringLiteral("已保存。"), QStringLiteral("网络设置"), Icon::Information, Buttons::Ok});
    EXPECT_EQ(titled.Title(), QStringLiteral("网络设置"));
    // The whole message shows: a long one wraps inside the box.
    Tfrm_MsgDlg longer({QString(200, QChar(u'长')), QString(), Icon::Warning, Buttons::Ok});
    longer.show();
    EXPECT_GT(longer.lblMsg->height(), longer.lblMsg->fontMetrics().height() * 2);
    EXPECT_LE(longer.lblMsg->geometry().right(), longer.pnl_client->width());
}

TEST(SkinnedMessageBox, AWorkerThreadGetsTheAnswerGivenOnTheMainThread)
{
    KVTest::TempInstallation install;
    std::atomic<int> answer{-1};
    std::atomic<bool> shownOnMainThread{false};
    QTimer answering;
    QObject::connect(&answering, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<Tfrm_MsgDlg*>(QApplication::activeModalWidget())) {
            shownOnMainThread = box->thread() == QApplication::instance()->thread();
            box->Button(KVMessageBox::No)->click();
        }
    });
    answering.start(10);
    // The box as the window services show it once the skinned box is installed.
    KVMsgDlgBox::Install();
    std::unique_ptr<QThread> worker(QThread::create([&answer] {
        answer = KVRuntime::WindowServices().ShowBox(
            {QStringLiteral("删除？"), QString(), Icon::Question, Buttons::YesNo});
    }));
    worker->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return worker->isFinished(); }, 5000));
    worker->wait();
    EXPECT_TRUE(shownOnMainThread);
    EXPECT_EQ(answer, KVMessageBox::No);
    KVMessageBox::setBoxWindow({});
}

// A box shown while the start-up splash stays on top of every window comes above it, the
// suite's box and the toolkit's alike; without the splash, a box over a window stays ordinary.
TEST(SkinnedMessageBox, ABoxDuringTheStartComesAboveTheSplash)
{
    KVTest::TempInstallation install;
    QWidget window;
    window.show();
    bool onTop = false;
    QTimer answering;
    QObject::connect(&answering, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            box->close();
        }
    });
    answering.start(10);
    const auto showBox = [] {
        (void)KVRuntime::WindowServices().ShowBox(
            {QStringLiteral("本次使用安装目录中原有的门户数据库启动"), QString(), Icon::Warning,
             Buttons::Ok});
    };
    for (const bool skinned : {true, false}) {
        SCOPED_TRACE(skinned ? "the suite's box" : "the toolkit's box");
        if (skinned)
            KVMsgDlgBox::Install();
        ShowSplashStatus(QStringLiteral("启动瀚舟云台"));
        showBox();
        EXPECT_TRUE(onTop) << "the splash covers the box";
        CloseSplashStatus();
        showBox();
        EXPECT_FALSE(onTop) << "a box over an ordinary window stays on top of everything";
        KVMessageBox::setBoxWindow({});
    }
}

} // namespace
