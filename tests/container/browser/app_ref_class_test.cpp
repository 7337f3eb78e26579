// Classes reached by name: the portal's own class and the registry that makes them.
#include "container/browser/f_AppRefClass.h"

#include <QMetaObject>

#include <gtest/gtest.h>

namespace app_ref_class_test {

TEST(AppRefClass, ThePortalsClassIsMadeByNameAndAnswersThroughItsMethods)
{
    const std::unique_ptr<TAppCefInterface> instance =
        TAppCefInterface::CreateInstance(QStringLiteral("QuenzorAppCefClass"));
    ASSERT_NE(instance, nullptr);
    // Starts at -1, so the 0 expected below can only have been written by the call.
    int shown = -1;
    // The method is looked up by name in the meta-object, and false comes back when none fits. A
    // direct connection runs it before invokeMethod returns, so the answer can be read on the next
    // line.
    ASSERT_TRUE(QMetaObject::invokeMethod(instance.get(), "AppShowForm", Qt::DirectConnection,
                                          Q_RETURN_ARG(int, shown)));
    EXPECT_EQ(shown, 0);
    QString sum;
    ASSERT_TRUE(QMetaObject::invokeMethod(instance.get(), "AppGetInvoiceSum", Qt::DirectConnection,
                                          Q_RETURN_ARG(QString, sum)));
    EXPECT_EQ(sum, QStringLiteral("58"));
    // Each call makes a new instance.
    EXPECT_NE(TAppCefInterface::CreateInstance(QStringLiteral("QuenzorAppCefClass")), instance);
}

TEST(AppRefClass, OnlyRegisteredNamesMakeInstances)
{
    // The name has to be unknown on entry, since the first lookup must give nullptr.
    const QString name = QStringLiteral("TestAppCefClass");
    EXPECT_EQ(TAppCefInterface::CreateInstance(name), nullptr);
    TAppCefInterface::RegisterClass(name, [] { return std::make_unique<QuenzorAppCefClass>(); });
    EXPECT_NE(TAppCefInterface::CreateInstance(name), nullptr);
    // The registration belongs to the class, not to this test, so it is taken out again.
    TAppCefInterface::UnregisterClass(name);
    EXPECT_EQ(TAppCefInterface::CreateInstance(name), nullptr);
}

} // namespace app_ref_class_test
