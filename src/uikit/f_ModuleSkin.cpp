/*
 * Builds the skin's font and puts it, with the skin's colours, on a window.
 */
#include "uikit/f_ModuleSkin.h"

#include "desktop/KVSkin.h"

#include <QFont>
#include <QPalette>
#include <QWidget>

QFont SkinSystemFont()
{
    QFont font(KVRuntime::gsSysFont());
    // 9 points give 9 * 96 / 72 = 12 pixels.
    font.setPixelSize(qRound(KVRuntime::giSysFontSize() * 96.0 / 72.0));
    return font;
}

void ApplySkinFontAndColours(QWidget* window)
{
    window->setFont(SkinSystemFont());
    // Works on a copy, so the other colour roles stay.
    QPalette colours = window->palette();
    colours.setColor(QPalette::WindowText, KVRuntime::gclSysFontColor());
    colours.setColor(QPalette::Window, KVRuntime::gclModuleBackColor());
    window->setPalette(colours);
}
