// The chooser of a file to open, as every window of the suite shows it: the toolkit's own file
// dialog (never the desktop's, which speaks the machine's language), its columns in Chinese and
// the files' times in the suite's time (China Standard Time), whatever the machine's time zone
// and locale. A backup's time then reads the same in its name, the chooser and the data tool.
#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// The dialog, ready to show (the caller owns it).
QFileDialog* NewFileChooser(QWidget* owner, const QString& title, const QString& folder,
                            const QString& filter);
// Shows the chooser modally; the chosen file, empty when none.
QString ChooseFileToOpen(QWidget* owner, const QString& title, const QString& folder,
                         const QString& filter);
