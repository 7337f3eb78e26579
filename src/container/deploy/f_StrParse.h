// The caption markup of the assistant's help items: "[COLOR=<n>;URL=<params>]text[/COLOR]"
// segments (nested, opening marker in any case) inside plain text. The portal uses the plain
// text; the segments keep colour, address, default-browser flag and browser type.
#pragma once

#include <QString>

#include <vector>

class TStrParse
{
public:
    struct Segment
    {
        int Start = 0; // position of the opening "[" in the source
        int Color = 0;
        QString Url;
        bool UseDefaultBrowser = true; // anything but "0"
        QString BrowserType = QStringLiteral("webkit");
        QString Text; // the segment's plain text, inner segments included
    };

    explicit TStrParse(const QString& source);

    const QString& PlainText() const { return m_plain; }
    const std::vector<Segment>& Segments() const { return m_segments; }
    // "未找到结束标记，开始位置<n>" for each segment without its closing marker.
    const QString& ErrorText() const { return m_error; }

private:
    // Plain text from pos up to the closing marker of the current depth (or the end).
    QString parse(int& pos, int depth, bool& closed);

    QString m_source;
    QString m_plain;
    QString m_error;
    std::vector<Segment> m_segments;
};
