#include "mainwindow/f_FunNavigationIntf.h"

#include <QMutex>
#include <QObject>
#include <QWidget>

namespace {

QMutex g_factoryMutex;
TFunNavigationFactory g_factory;
TFunNavigationFactory g_exFactory;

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

TFunNavigationFactory factoryOf(const TFunNavigationFactory& slot)
{
    QMutexLocker lock(&g_factoryMutex);
    return slot;
}

std::unique_ptr<IFunctionNavInterface> NewFunNavigationEx()
{
    const TFunNavigationFactory factory = factoryOf(g_exFactory);
    return factory ? factory() : NewFunNavigation();
}

} // namespace

void SetFunNavigationExFactory(TFunNavigationFactory factory)
{
    QMutexLocker lock(&g_factoryMutex);
    g_exFactory = std::move(factory);
}

void SetFunNavigationFactory(TFunNavigationFactory factory)
{
    QMutexLocker lock(&g_factoryMutex);
    g_factory = std::move(factory);
}

std::unique_ptr<IFunctionNavInterface> NewFunNavigation()
{
    const TFunNavigationFactory factory = factoryOf(g_factory);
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
