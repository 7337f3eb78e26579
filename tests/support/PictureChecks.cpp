/*
 * Judges a grabbed window picture by geometry and pixels. The whole-window check collects the
 * controls, runs the single-control check on each, then compares their rectangles pairwise,
 * gathering reasons line by line. Both checks map positions to window coordinates, so nested
 * controls compare directly.
 */
#include "PictureChecks.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace KVTest {

QList<QWidget*> shownControls(const QWidget& window)
{
    QList<QWidget*> controls;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // Visibility is asked relative to the window, so the window itself need not be on screen.
        if (!widget->isVisibleTo(&window))
            continue;
        const auto* label = qobject_cast<const QLabel*>(widget);
        if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractButton*>(widget) ||
            (label && !label->text().trimmed().isEmpty()))
            controls << widget;
    }
    return controls;
}

QString whyNotInPicture(const QWidget& window, const QImage& picture, const QWidget& control)
{
    const QString name = control.objectName().isEmpty()
                             ? QString::fromLatin1(control.metaObject()->className())
                             : control.objectName();
    if (!control.isVisibleTo(&window))
        return name + QStringLiteral(" is hidden");
    const QRect place(control.mapTo(&window, QPoint(0, 0)), control.size());
    const qreal ratio = picture.devicePixelRatio();
    // Widget geometry is in logical pixels, pixel() in device pixels: at ratio 2, a 30x15 control
    // at (10,20) becomes 60x30 at (20,40).
    const QRect inPicture(place.topLeft() * ratio, place.size() * ratio);
    // Must precede the scan, which may read only coordinates inside the image.
    if (place.isEmpty() || !picture.rect().contains(inPicture))
        return name + QStringLiteral(" lies outside the picture");
    const QRgb first = picture.pixel(inPicture.topLeft());
    // One pixel differing from the top left one is enough to count as drawn.
    for (int y = inPicture.top(); y <= inPicture.bottom(); ++y)
        for (int x = inPicture.left(); x <= inPicture.right(); ++x)
            if (picture.pixel(x, y) != first)
                return QString();
    return name + QStringLiteral(" is not drawn");
}

QString whyControlsNotInPicture(const QWidget& window, const QImage& picture)
{
    QStringList reasons;
    const QList<QWidget*> controls = shownControls(window);
    for (const QWidget* control : controls)
        if (const QString why = whyNotInPicture(window, picture, *control); !why.isEmpty())
            reasons << why;
    // Controls that a person must tell apart do not lie on one another (a control inside
    // another, like a button's own label, is part of it).
    for (qsizetype i = 0; i < controls.size(); ++i)
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            const QWidget* a = controls[i];
            const QWidget* b = controls[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            // Touching edges do not intersect: a 10 wide control at x 0 ends at 9, so a neighbour
            // may start at 10.
            const QRect ra(a->mapTo(&window, QPoint(0, 0)), a->size());
            const QRect rb(b->mapTo(&window, QPoint(0, 0)), b->size());
            if (ra.intersects(rb))
                reasons << QStringLiteral("%1 overlaps %2").arg(a->objectName(), b->objectName());
        }
    return reasons.join(u'\n');
}

} // namespace KVTest
