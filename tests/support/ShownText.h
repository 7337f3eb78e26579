// What a reader sees of texts that Qt may render as markup.
#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>

class QToolBar;

namespace KVTest {

// The text of a label, or of a widget's tool tip, as shown: markup rendered where Qt renders it
// (rich text, or automatic text that looks like markup), the text itself otherwise.
QString shownText(const QLabel* label);
QString shownToolTip(const QWidget* widget);
// A tool tip text (of an item, or the one on screen) as shown.
QString shownToolTip(const QString& tip);
// The captions of the buttons a shown tool bar shows, in its order.
QStringList shownToolbarButtons(const QToolBar* bar);

} // namespace KVTest
