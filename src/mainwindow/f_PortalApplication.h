// The portal program's application object. An exception that escapes an event handler goes to
// the application's exception event (the main window sets it: the message is logged) instead
// of ending the program.
#pragma once

#include <QApplication>
#include <QString>
#include <functional>

using TAppExceptionEvent = std::function<void(const QString& message)>;

// The process's exception event; none: an escaping exception goes on as without the guard.
void SetAppExceptionEvent(TAppExceptionEvent handler);
// Runs one delivery of an event; an exception it throws goes to the exception event when one
// is set (the delivery then counts as not handled).
bool DeliverGuarded(const std::function<bool()>& deliver);

class TPortalApplication : public QApplication
{
public:
    TPortalApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
