// Checks of a window's picture as a person sees it: each control that should be seen lies
// wholly inside the grabbed picture and is drawn there.
#pragma once

#include <QImage>
#include <QList>
#include <QString>

class QWidget;

namespace KVTest {

// The controls of `window` that a person reads or works with and that are shown: edits,
// buttons, check boxes, and labels with a text.
QList<QWidget*> shownControls(const QWidget& window);

// Why `control` cannot be seen in `picture`, a grab of `window`; empty when it can: it is shown,
// lies wholly inside the picture, and its place there is not of one colour.
QString whyNotInPicture(const QWidget& window, const QImage& picture, const QWidget& control);

// Why the shown controls of `window` cannot all be seen in `picture`: one line per control that
// is not in the picture or overlaps another; empty when all can be seen.
QString whyControlsNotInPicture(const QWidget& window, const QImage& picture);

} // namespace KVTest
