// The chooser of a file to open, as every window of the suite shows it: the toolkit's own file
// dialog (never the desktop's, which speaks the machine's language) inside the suite's skinned
// dialog frame, its four columns wide enough for what they hold and in Chinese, the files' times
// in the suite's time (China Standard Time) whatever the machine's time zone and locale. A
// backup's time then reads the same in its name, the chooser and the data tool.
#pragma once

#include "uikit/f_CustomDlgNew.h"

#include <QString>

class QFileDialog;

class TFileChooser : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    // An empty title leaves the file dialog's own ("打开").
    TFileChooser(QWidget* owner, const QString& title, const QString& folder,
                 const QString& filter);

    QFileDialog* Files() const { return m_files; }
    // The chosen file once the chooser closed with it; empty otherwise.
    QString ChosenFile() const;

private:
    QFileDialog* m_files = nullptr;
};

// Shows the chooser modally; the chosen file, empty when none.
QString ChooseFileToOpen(QWidget* owner, const QString& title, const QString& folder,
                         const QString& filter);
