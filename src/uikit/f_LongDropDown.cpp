#include "f_LongDropDown.h"

#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QPointer>
#include <QProxyStyle>

namespace KVLongDropDown {

namespace {

// The application's style, but for a drop-down that opens as a scrolled list.
class ScrolledDropDownStyle : public QProxyStyle
{
public:
    ScrolledDropDownStyle() : QProxyStyle(QApplication::style()->name()) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        return hint == SH_ComboBox_Popup ? 0
                                         : QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// One for the process, kept by the application like its own style: a list and its drop-down
// use it up to their end, whichever window goes first.
QStyle* scrolledDropDownStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new ScrolledDropDownStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace

void Make(QComboBox* list)
{
    list->setStyle(scrolledDropDownStyle());
    static_cast<QListView*>(list->view())->setUniformItemSizes(true);
}

} // namespace KVLongDropDown
