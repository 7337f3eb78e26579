// Labels and tool tips that show text from outside the suite (a company's or an operator's
// name, a message, a server's answer): drawn as written, never as markup, a link or a picture.
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace OutsideText {

// Makes the label draw every text it is given as plain text, and follow no link; the label.
QLabel* MakePlain(QLabel* label);
// A new label of that kind showing `text`.
QLabel* NewLabel(QWidget* parent, const QString& text = QString());
// A tool tip that shows `text` as written: tool tips otherwise guess markup from the text.
QString ToolTip(const QString& text);
// Gives the widget that tool tip, and `text` itself as its description on the accessibility
// bus, which would otherwise speak the tool tip's markup.
void SetToolTip(QWidget* widget, const QString& text);

} // namespace OutsideText
