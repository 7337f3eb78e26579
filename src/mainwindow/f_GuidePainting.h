// Pictures and texts of the guided tour's overlay: nine-grid stretching of a picture around its
// text area, the see-through hole of the highlight, and wrapped, aligned lines of text.
#pragma once

#include "mainwindow/f_GuideModel.h"

#include <QFont>
#include <QImage>
#include <QMargins>
#include <QRect>
#include <QStringList>

class QPainter;

// The part of a picture that stretches: the insets named by its "TextArea" text
// ("left,top,right,bottom"), else the whole picture.
QMargins TextAreaInsets(const QImage& image);
QSize TextAreaSize(const QImage& image);
// The picture resized so that its text area takes `textSize`; the border keeps its size.
QImage NineGridResized(const QImage& image, QSize textSize);
// The see-through part of the highlight picture, where it is opaque in the key colour, gets
// the highlight's alpha, both in the picture and in the mask under it.
void PunchHole(QImage& highlight, QImage& mask, QPoint at, int colorKey, int alpha);

QFont GuideFont(const TNavFont& navFont);
int GuideLineHeight(const QFont& font);
// The text broken into lines that fit `width`; an empty paragraph stays an empty line.
QStringList WrappedLines(const QString& text, const QFont& font, int width);
// Draws the lines as a block aligned in the area (VATop/VAMid/VABottom, HALeft/HAMid/HARight).
void DrawGuideLines(QPainter& painter, const QStringList& lines, const QRect& area,
                    const TNavFont& navFont, quint8 verAlign, quint8 horAlign);
