#include "startup/f_StartAhead.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

// The start waits for the fonts read ahead before its first text, whether the application
// object was made or the start ended before it (then nothing of the toolkit is touched); a wait
// that never ends shows as the test's time-out.
TEST(FontsAhead, TheFirstTextsWaitEndsWithOrWithoutTheApplicationObject)
{
    {
        TFontsAhead fonts;
        fonts.ApplicationMade();
        fonts.WaitUntilRead();
        EXPECT_FALSE(QFontDatabase::families().isEmpty());
        fonts.Wait();
    }
    TFontsAhead fonts;
    fonts.WaitUntilRead();
    fonts.Wait();
}
