/*
 * Copies view models value by value through their interfaces, so the source may be any
 * implementation, including one that came from the modules library. A null source leaves the
 * target as it was. The copies nest: an image model copies its four states, and each state copies
 * its picture part first and then its margins.
 */
#include "mainwindow/f_KVViewModelIntf.h"

void TBaseColorModel::AssignFrom(IColorModel* source)
{
    if (!source)
        return;
    Color = source->GetColor();
    GradientColorStart = source->GetGradientColorStart();
    GradientColorEnd = source->GetGradientColorEnd();
}

void TBaseImageProperty::AssignPictureFrom(IImageProperty* source)
{
    if (!source)
        return;
    ImageFile = source->GetImageFile();
    Width = source->GetWidth();
    Height = source->GetHeight();
    Stretch = source->GetStretch();
    Tile = source->GetTile();
    Visible = source->GetVisible();
    Transparent = source->GetTransparent();
}

void TBaseImageProperty::AssignFrom(IImageProperty* source)
{
    if (!source)
        return;
    AssignPictureFrom(source);
    LeftMargin = source->GetLeftMargin();
    TopMargin = source->GetTopMargin();
    RightMargin = source->GetRightMargin();
    BottomMargin = source->GetBottomMargin();
}

void TBaseImageModel::AssignFrom(IImageModel* source)
{
    if (!source)
        return;
    // The states are members that are filled in place, so pointers handed out earlier by GetNormal
    // and its siblings stay valid and show the new values.
    Normal.AssignFrom(source->GetNormal());
    Selected.AssignFrom(source->GetSelected());
    Disable.AssignFrom(source->GetDisable());
    Focus.AssignFrom(source->GetFocus());
}

void TBaseFontModel::AssignFrom(IFont* source)
{
    if (!source)
        return;
    Name = source->GetName();
    Size = source->GetSize();
    Color = source->GetColor();
    Bold = source->GetBold();
    Italic = source->GetItalic();
    Underline = source->GetUnderline();
}

void TExecPropModel::AssignFrom(IExecPropModel* source)
{
    if (!source)
        return;
    EventType = source->GetEventType();
    AppType = source->GetAppType();
    AppCode = source->GetAppCode();
    ExtraCode = source->GetExtraCode();
    Params = source->GetParams();
    ExecMode = source->GetExecMode();
}
