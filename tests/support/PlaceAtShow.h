// Records where a watched window stands at the moment it is shown, for tests of windows that
// must be placed before they show (a window moved while being shown keeps a stale place on
// some window managers).
#pragma once

#include <QEvent>
#include <QObject>
#include <QRect>
#include <QWidget>

namespace KVTest {

class PlaceAtShow : public QObject
{
public:
    QRect place;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            place = static_cast<QWidget*>(watched)->geometry();
        return false;
    }
};

} // namespace KVTest
