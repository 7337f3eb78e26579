#include "KVTestSupport.h"

#include "desktop/KVMessageBoxWindow.h"
#include "platform/KVMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// The tests run on the offscreen platform: a box there is seen by nobody, so the service must
// answer at once instead of waiting.
TEST(MessageBox, BoxesNobodyCanSeeAreNotWaitedFor)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    // Should a box wait after all, it is ended after a while, so the test fails instead of
    // hanging.
    bool rescued = false;
    QTimer rescue;
    QObject::connect(&rescue, &QTimer::timeout, [&rescued] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            rescued = true;
            box->reject();
        }
    });
    rescue.start(1000);

    EXPECT_FALSE(KVMessageBox::canAsk());
    EXPECT_FALSE(KVMessageBox::confirm(QStringLiteral("继续？")));
    EXPECT_EQ(KVMessageBox::error(QStringLiteral("出错")), KVMessageBox::Ok);
    EXPECT_EQ(KVMessageBox::show({QStringLiteral("?"), QString(), KVMessageBox::Icon::Question,
                                  KVMessageBox::Buttons::OkCancel}),
              KVMessageBox::Cancel);
    EXPECT_FALSE(rescued) << "a box waited for an answer nobody could give";

    KVTest::MessageBoxRecorder answerer(KVMessageBox::Yes);
    EXPECT_TRUE(KVMessageBox::canAsk());
    EXPECT_TRUE(KVMessageBox::confirm(QStringLiteral("继续？")));
}

// Every box also goes to stderr, one UTF-8 line each, whether an answerer or nobody answers
// it; the answer itself is not touched.
TEST(MessageBox, EveryBoxIsWrittenToStderrOfItsProcess)
{
    struct Case
    {
        const char* mode;
        const char* answers;
        QStringList lines;
    };
    const Case cases[] = {
        {"answered",
         "6 1",
         {QStringLiteral("确认删除: 删除公司？ 数据不可恢复。"), QStringLiteral("提示: 已保存")}},
        {"unseen", "1", {QStringLiteral("错误: 无法打开数据库")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        QProcess peer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        peer.setProcessEnvironment(environment);
        peer.start(QStringLiteral(MESSAGEBOX_PEER), {QLatin1String(c.mode)});
        ASSERT_TRUE(peer.waitForFinished(30000));
        const QStringList errors =
            QString::fromUtf8(peer.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(peer.exitCode(), 0) << errors.join(u'\n').toStdString();
        EXPECT_EQ(QString::fromUtf8(peer.readAllStandardOutput()).trimmed(),
                  QLatin1String(c.answers));
        // Qt may add warnings of its own.
        EXPECT_THAT(errors, ::testing::IsSupersetOf(c.lines)) << errors.join(u'\n').toStdString();
    }
}

// A box with a short text is still as wide as the title its window's frame shows (the title
// followed by the program's name) plus the frame's own buttons, so the title is not cut.
TEST(MessageBox, BoxesAreWideEnoughForTheirTitle)
{
    const QString program = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("瀚舟云台"));
    QMessageBox box;
    KVMessageBox::PrepareBox(box, {QStringLiteral("好"), QString(), KVMessageBox::Icon::Information,
                                   KVMessageBox::Buttons::Ok});
    box.show();
    const int title = box.fontMetrics().horizontalAdvance(QStringLiteral("提示 \u2014 瀚舟云台"));
    EXPECT_GE(box.width(), title + 100);
    QGuiApplication::setApplicationDisplayName(program);
}

// The boxes answer with the suite's own Chinese buttons, never the toolkit's English ones.
TEST(MessageBox, BoxesShowTheSuitesChineseButtons)
{
    const struct
    {
        KVMessageBox::Buttons buttons;
        QStringList captions;
    } cases[] = {
        {KVMessageBox::Buttons::Ok, {QStringLiteral("确定(&O)")}},
        {KVMessageBox::Buttons::OkCancel, {QStringLiteral("确定(&O)"), QStringLiteral("取消")}},
        {KVMessageBox::Buttons::YesNo, {QStringLiteral("是(&Y)"), QStringLiteral("否(&N)")}},
        {KVMessageBox::Buttons::YesNoCancel,
         {QStringLiteral("是(&Y)"), QStringLiteral("否(&N)"), QStringLiteral("取消")}},
    };
    for (const auto& c : cases) {
        QMessageBox box;
        KVMessageBox::PrepareBox(
            box, {QStringLiteral("已保存"), QString(), KVMessageBox::Icon::Question, c.buttons});
        QStringList captions;
        for (QAbstractButton* button : box.buttons())
            captions << button->text();
        EXPECT_THAT(captions, ::testing::UnorderedElementsAreArray(c.captions));
        EXPECT_EQ(box.windowTitle(), QStringLiteral("确认"));
        EXPECT_EQ(box.icon(), QMessageBox::Question);
        if (c.buttons == KVMessageBox::Buttons::YesNoCancel) {
            EXPECT_TRUE(
                box.grab().save(KVTest::outputFolder() + QStringLiteral("message_box.png")));
        }
    }
}

// Box texts may carry what a server said: markup is shown as written unless asked for.
TEST(MessageBox, TextsAreShownAsWrittenUnlessRichTextIsAsked)
{
    const QString text = QStringLiteral("<b>税</b><img src=\"file:///etc/hostname\">");
    for (const bool rich : {false, true}) {
        QMessageBox box;
        KVMessageBox::Request request{text, QString(), KVMessageBox::Icon::Information,
                                      KVMessageBox::Buttons::Ok};
        request.richText = rich;
        KVMessageBox::PrepareBox(box, request);
        const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), rich ? Qt::RichText : Qt::PlainText);
        EXPECT_EQ(label->text(), text);
    }
}

// A box carries the detail its request says it has, and only then.
TEST(MessageBox, TheDetailIsShownOnlyWhenTheRequestHasOne)
{
    for (const auto kind : {KVMessageBox::DetailKind::None, KVMessageBox::DetailKind::Text}) {
        QMessageBox box;
        KVMessageBox::Request request{QStringLiteral("上传失败"), QString(),
                                      KVMessageBox::Icon::Error, KVMessageBox::Buttons::Ok};
        request.detail = QStringLiteral("证书已过期");
        request.detailKind = kind;
        KVMessageBox::PrepareBox(box, request);
        EXPECT_EQ(box.detailedText(),
                  kind == KVMessageBox::DetailKind::None ? QString() : request.detail)
            << int(kind);
    }
}
