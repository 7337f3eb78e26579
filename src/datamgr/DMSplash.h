// The splash of the windowless backup and restore: one line of status text over a picture where a
// display exists (datamgr/DMSplashForm.h). The status texts also go to the daily log, so a run
// without a display still tells its steps.
#pragma once

#include <QString>

namespace DataMgr {

// Shows the splash with `text` (made on the first call) and logs the text; callable from any
// thread. Where nobody sees windows only the log gets the text.
void SplashStatus(const QString& text);
// Fades the splash out after a few ticks; a later SplashStatus shows it again.
void CloseSplash();
// Fades the splash out at the end of the run and waits until it is gone.
void FreeSplash();

} // namespace DataMgr
