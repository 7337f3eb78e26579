// What a reader sees of texts that Qt may render as markup.
#pragma once

#include <QLabel>
#include <QString>

namespace KVTest {

// The text of a label, or of a widget's tool tip, as shown: markup rendered where Qt renders it
// (rich text, or automatic text that looks like markup), the text itself otherwise.
QString shownText(const QLabel* label);
QString shownToolTip(const QWidget* widget);

} // namespace KVTest
