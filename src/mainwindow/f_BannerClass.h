// A banner class the main window can create by name; the program keeps the registry of them.
#pragma once

#include <QString>

#include <functional>

class QObject;
class QWidget;

struct TBannerClass
{
    QString className;
    std::function<QObject*(QWidget* parent)> create;
};
