// Test main: a widget application on the offscreen platform with a runtime folder of its own
// (so parallel test programs never see each other's windows, locks or shared memory), then
// GoogleTest.
#include "KVTestSupport.h"

#include <QApplication>

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    KVTest::PrivateRuntimeFolder runtime;
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleMock(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
