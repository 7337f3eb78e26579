#include "platform/IniFile.h"

#include "core/Gbk.h"

#include <QFile>
#include <QSaveFile>

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Profile values lose one pair of enclosing quotes when read.
QString unquote(const QString& value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

} // namespace

IniFile::IniFile(const QString& path) : m_path(path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    m_existed = true;
    const QByteArray raw = file.readAll();
    if (raw.isEmpty())
        return;
    const QString text = Gbk::decode(raw);
    m_newline = text.contains(u"\r\n") ? QStringLiteral("\r\n") : QStringLiteral("\n");
    m_endsWithNewline = text.endsWith(u'\n');
    QStringList lines = text.split(u'\n');
    if (m_endsWithNewline)
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        m_lines.push_back(parseLine(line));
    }
}

IniFile::Line IniFile::parseLine(const QString& text)
{
    Line line;
    line.text = text;
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(u'[')) {
        const int close = trimmed.indexOf(u']');
        if (close > 0) {
            line.kind = Kind::Section;
            line.name = trimmed.mid(1, close - 1).trimmed();
        }
        return line;
    }
    const int eq = trimmed.indexOf(u'=');
    if (eq > 0) {
        line.kind = Kind::Entry;
        line.name = trimmed.left(eq).trimmed();
        line.value = trimmed.mid(eq + 1).trimmed();
    }
    return line;
}

int IniFile::findSection(const QString& section) const
{
    const QString wanted = section.trimmed();
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Kind::Section && sameName(m_lines[i].name, wanted))
            return static_cast<int>(i);
    }
    return -1;
}

int IniFile::sectionEnd(int header) const
{
    int i = header + 1;
    while (i < static_cast<int>(m_lines.size()) && m_lines[i].kind != Kind::Section)
        ++i;
    return i;
}

int IniFile::findEntry(int header, const QString& key) const
{
    const QString wanted = key.trimmed();
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        if (m_lines[i].kind == Kind::Entry && sameName(m_lines[i].name, wanted))
            return i;
    }
    return -1;
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const
{
    const int header = findSection(section);
    if (header < 0)
        return defaultValue;
    const int entry = findEntry(header, key);
    return entry < 0 ? defaultValue : unquote(m_lines[entry].value);
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    const QString value = readString(section, key);
    int pos = 0;
    if (pos < value.size() && (value[pos] == u'-' || value[pos] == u'+'))
        ++pos;
    const int digitsStart = pos;
    while (pos < value.size() && value[pos].isDigit())
        ++pos;
    if (pos == digitsStart)
        return defaultValue;
    bool ok = false;
    const int result = value.left(pos).toInt(&ok);
    return ok ? result : defaultValue;
}

bool IniFile::sectionExists(const QString& section) const
{
    return findSection(section) >= 0;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    const int header = findSection(section);
    return header >= 0 && findEntry(header, key) >= 0;
}

QStringList IniFile::sections() const
{
    QStringList result;
    for (const Line& line : m_lines) {
        if (line.kind == Kind::Section && !result.contains(line.name, Qt::CaseInsensitive))
            result << line.name;
    }
    return result;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList result;
    const int header = findSection(section);
    if (header < 0)
        return result;
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        if (m_lines[i].kind == Kind::Entry &&
            !result.contains(m_lines[i].name, Qt::CaseInsensitive))
            result << m_lines[i].name;
    }
    return result;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    const QString cleanKey = key.trimmed();
    Line entry = parseLine(cleanKey + u'=' + value);
    int header = findSection(section);
    if (header < 0) {
        m_lines.push_back(parseLine(u'[' + section.trimmed() + u']'));
        m_lines.push_back(entry);
        return;
    }
    const int existing = findEntry(header, cleanKey);
    if (existing >= 0) {
        // Keep the key's own spelling in the file.
        entry = parseLine(m_lines[existing].name + u'=' + value);
        m_lines[existing] = entry;
        return;
    }
    // Append after the last non-blank line of the section.
    int insertAt = sectionEnd(header);
    while (insertAt > header + 1 && m_lines[insertAt - 1].text.trimmed().isEmpty())
        --insertAt;
    m_lines.insert(m_lines.begin() + insertAt, entry);
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    const int header = findSection(section);
    if (header < 0)
        return;
    const int entry = findEntry(header, key);
    if (entry >= 0)
        m_lines.erase(m_lines.begin() + entry);
}

void IniFile::eraseSection(const QString& section)
{
    const int header = findSection(section);
    if (header < 0)
        return;
    m_lines.erase(m_lines.begin() + header, m_lines.begin() + sectionEnd(header));
}

QByteArray IniFile::toGbk() const
{
    QString text;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        text += m_lines[i].text;
        if (i + 1 < m_lines.size() || m_endsWithNewline)
            text += m_newline;
    }
    return Gbk::encode(text);
}

bool IniFile::save() const
{
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = toGbk();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString IniFile::read(const QString& path, const QString& section, const QString& key,
                      const QString& defaultValue)
{
    return IniFile(path).readString(section, key, defaultValue);
}

bool IniFile::write(const QString& path, const QString& section, const QString& key,
                    const QString& value)
{
    IniFile file(path);
    file.writeString(section, key, value);
    return file.save();
}
