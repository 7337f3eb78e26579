#include "ShownText.h"

#include <QTextDocument>

namespace KVTest {

namespace {
QString shownAs(const QString& text, Qt::TextFormat format)
{
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}
} // namespace

QString shownText(const QLabel* label)
{
    return shownAs(label->text(), label->textFormat());
}

QString shownToolTip(const QWidget* widget)
{
    return shownAs(widget->toolTip(), Qt::AutoText);
}

} // namespace KVTest
