// The host's skin as every window of the suite takes it: the system font at its size and in its
// colour, on the module background colour.
#pragma once

class QFont;
class QWidget;

// The skin's system font; its size, given in points, as pixels of a 96-dpi screen.
QFont SkinSystemFont();

// Gives the window the skin's system font, font colour and module background colour.
void ApplySkinFontAndColours(QWidget* window);
