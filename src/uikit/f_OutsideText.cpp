#include "uikit/f_OutsideText.h"

#include <QLabel>
#include <QTextDocument>

namespace OutsideText {

QLabel* MakePlain(QLabel* label)
{
    label->setTextFormat(Qt::PlainText);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(label->textInteractionFlags() &
                                   ~(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard));
    return label;
}

QLabel* NewLabel(QWidget* parent, const QString& text)
{
    return MakePlain(new QLabel(text, parent));
}

QString ToolTip(const QString& text)
{
    // Escaped and wrapped in markup of our own, so that nothing of the text is taken as markup.
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

} // namespace OutsideText
