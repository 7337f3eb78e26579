#include "KVTestSupport.h"

#include "platform/KVMessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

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
