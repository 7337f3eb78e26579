#include "mainwindow/f_FunNavigationIntf.h"

#include "core/KVLockedHook.h"

#include <QObject>
#include <QWidget>

namespace {

KVLockedHook<TFunNavigationFactory> g_factory;
KVLockedHook<TFunNavigationFactory> g_exFactory;

std::unique_ptr<IFunctionNavInterface> NewFunNavigationEx();

// The main window's two tours, a child of the window so that they go with it.
class TMainFrameTours : public QObject
{
public:
    explicit TMainFrameTours(QWidget* window) : QObject(window)
    {
        setObjectName(QStringLiteral("TMainFrameTours"));
    }
    std::unique_ptr<IFunctionNavInterface> tour;
    std::unique_ptr<IFunctionNavInterface> assistantTour;
};

TMainFrameTours* toursOf(QWidget* window)
{
    if (!window)
        return nullptr;
    auto* tours = window->findChild<TMainFrameTours*>(QStringLiteral("TMainFrameTours"),
                                                      Qt::FindDirectChildrenOnly);
    return tours ? tours : new TMainFrameTours(window);
}

IFunctionNavInterface* kept(std::unique_ptr<IFunctionNavInterface>& slot, QWidget* window,
                            bool checked = false)
{
    if (!slot) {
        slot = checked ? NewFunNavigationEx() : NewFunNavigation();
        if (slot)
            slot->SetTarget(window);
    }
    return slot.get();
}

std::unique_ptr<IFunctionNavInterface> NewFunNavigationEx()
{
    const TFunNavigationFactory factory = g_exFactory.Get();
    return factory ? factory() : NewFunNavigation();
}

} // namespace

void SetFunNavigationExFactory(TFunNavigationFactory factory)
{
    g_exFactory.Set(std::move(factory));
}

void SetFunNavigationFactory(TFunNavigationFactory factory)
{
    g_factory.Set(std::move(factory));
}

std::unique_ptr<IFunctionNavInterface> NewFunNavigation()
{
    const TFunNavigationFactory factory = g_factory.Get();
    return factory ? factory() : nullptr;
}

IFunctionNavInterface* MainFrameFunNavigation(QWidget* mainWindow)
{
    TMainFrameTours* tours = toursOf(mainWindow);
    return tours ? kept(tours->tour, mainWindow) : nullptr;
}

IFunctionNavInterface* MainFrameFunNavigationEx(QWidget* mainWindow,
                                                std::function<bool(const QString&)> check)
{
    TMainFrameTours* tours = toursOf(mainWindow);
    if (!tours)
        return nullptr;
    const bool fresh = !tours->assistantTour;
    IFunctionNavInterface* tour = kept(tours->assistantTour, mainWindow, true);
    if (tour && fresh)
        tour->SetOnCheckParams(std::move(check));
    return tour;
}
