// The geometry of the guided tour's overlay: where the pointer and the message box go around
// the highlight, how buttons sit in their containers, and how the message scrolls. All
// rectangles are relative to the target window's top-left corner.
#pragma once

#include "mainwindow/f_GuideModel.h"

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

// Edge offsets applied to a rectangle: each number moves its edge towards right or bottom.
QRect MovedEdges(const QRect& rect, const TNavEdges& edges);

// A rectangle of `size` aligned in the container like a button, then moved by (x, y).
QRect AlignedIn(const QRect& container, QSize size, quint8 verAlign, quint8 horAlign, int x, int y);

struct TPointerPlacement
{
    bool mirrorH = false;
    bool mirrorV = false;
    QPoint start;
    QPoint far;
    // The top-left corner of the pointer picture's text area.
    QPoint topLeft() const { return {qMin(start.x(), far.x()), qMin(start.y(), far.y())}; }
};

// highlight: with the step's pointer margins applied; pointer: the pointer's text area;
// messageText: the message-box picture's text area.
TPointerPlacement PlacePointer(const QRect& highlight, QSize target, QSize pointer,
                               QSize messageText);

struct TMessageBoxPlacement
{
    QRect text;    // the text area
    QRect picture; // where the picture is drawn: the RCMsgBox container
};

// frame: the picture's parts outside its text area (after the message margins);
// pointer: null when the highlight is empty.
TMessageBoxPlacement PlaceMessageBox(QSize target, QSize picture, const QMargins& frame,
                                     const TPointerPlacement* pointer);

// How many of `total` lines of `lineHeight` show in an area `areaHeight` high.
int VisibleLineCount(int total, int lineHeight, int areaHeight);
// The first visible line after scrolling by delta (kept on a line of the text).
int ScrolledFirstLine(int first, int delta, int total);
// The scroll thumb's Y for the first visible line, and the first line for a thumb Y.
int ThumbYForLine(int first, int total, int minimum, int maximum);
int FirstLineForThumbY(int y, int total, int minimum, int maximum);
