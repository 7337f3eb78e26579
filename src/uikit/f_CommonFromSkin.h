// The skin behind ICommonFormSkin and its geometry: caption-button rectangles, the hit test of
// the frame, and the edge blending that derives the skin's colours from its pictures.
#pragma once

#include "uikit/f_CommonFormSkinIntf.h"

#include <QImage>
#include <QRect>

namespace FormSkin {

enum class Hit {
    Client,
    Caption,
    MinButton,
    MaxButton,
    Close,
    TopLeft,
    Top,
    TopRight,
    Right,
    BottomRight,
    Bottom,
    BottomLeft,
    Left
};

struct TButtonIcons
{
    bool systemMenu = true; // the close button
    bool maximise = false;
    bool minimise = false;
};

struct TButtonRects
{
    QRect minimise, maximise, close;
};

// The pictures the skin draws with: "Client_Back", "Client_Title", "Min_Normal" … "Close_Down".
QImage SkinPicture(const QString& name);

TButtonRects ButtonRects(int formWidth, const TButtonIcons& icons);
Hit HitTest(const QPoint& point, const QSize& window, bool maximised, const TButtonIcons& icons,
            int titleHeight, int resizeMargin);
// Fades the picture's last 100 columns and rows into its average colour; returns that colour.
QColor BlendEdges(QImage& picture);

} // namespace FormSkin
