// A temporary installation with the guide pictures and guide files written on demand.
#pragma once

#include "KVTestSupport.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace GuideFixture {

// Writes a picture; `textArea` ("l,t,r,b") marks its stretching part.
inline void writePicture(const QString& file, QSize size, QColor fill, QColor border = QColor(),
                         int borderWidth = 0, const QString& textArea = QString())
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    QImage image(size, QImage::Format_ARGB32);
    image.fill(fill);
    if (borderWidth > 0) {
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(border);
        painter.drawRect(0, 0, size.width(), borderWidth);
        painter.drawRect(0, size.height() - borderWidth, size.width(), borderWidth);
        painter.drawRect(0, 0, borderWidth, size.height());
        painter.drawRect(size.width() - borderWidth, 0, borderWidth, size.height());
    }
    if (!textArea.isEmpty())
        image.setText(QStringLiteral("TextArea"), textArea);
    ASSERT_TRUE(image.save(file));
}

// The default pictures of a guide under the installation's Guide/Image folder.
inline void writeGuidePictures(const QString& root)
{
    const QString images = root + QStringLiteral("Guide/Image/");
    writePicture(images + QStringLiteral("maskBackground.png"), QSize(8, 8), Qt::black);
    // White (the key colour) inside an orange frame: the inside shows the window.
    writePicture(images + QStringLiteral("HighLight.png"), QSize(20, 20), Qt::white,
                 QColor(0xFF, 0x8C, 0x00), 4, QStringLiteral("4,4,4,4"));
    writePicture(images + QStringLiteral("Pointer.png"), QSize(30, 30), QColor(0x2E, 0x8B, 0x57));
    writePicture(images + QStringLiteral("MessageBox.png"), QSize(260, 140),
                 QColor(0xFF, 0xF8, 0xDC), QColor(0x46, 0x82, 0xB4), 6,
                 QStringLiteral("10,10,10,10"));
    // Three stacked states: normal, hot, pressed.
    QImage button(64, 72, QImage::Format_ARGB32);
    QPainter painter(&button);
    painter.fillRect(0, 0, 64, 24, QColor(0x46, 0x82, 0xB4));
    painter.fillRect(0, 24, 64, 24, QColor(0x64, 0x95, 0xED));
    painter.fillRect(0, 48, 64, 24, QColor(0x19, 0x19, 0x70));
    painter.end();
    ASSERT_TRUE(button.save(images + QStringLiteral("button.png")));
    writePicture(images + QStringLiteral("scrollBtn.png"), QSize(12, 36), Qt::gray);
    writePicture(images + QStringLiteral("scrollMid.png"), QSize(12, 30), Qt::darkGray);
}

inline void writeText(const QString& file, const QString& text)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    ASSERT_TRUE(KVTest::writeFile(file, text.toUtf8()));
}

// A guide document: the forms and the steps given as XML fragments.
inline QString guideXml(const QString& forms, const QString& steps, const QString& id = "Tour")
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Guide ID=\"%1\">\n"
                          "<Forms>%2</Forms>\n<GuideSteps>%3</GuideSteps>\n</Guide>\n")
        .arg(id, forms, steps);
}

} // namespace GuideFixture
