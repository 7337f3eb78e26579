/*
 * Parses an ini file into a list of classified lines and answers lookups by scanning that list, so
 * comments, blank lines and their order survive a rewrite. Objects share immutable parsed contents
 * through a static cache, and the first edit gives an object a copy of its own. An edit is both
 * applied to that copy and recorded, so that save() can load a file that changed on disk and
 * replay the edits on it in order. Edits stay in memory until save() succeeds.
 */
#include "platform/IniFile.h"

#include "core/Gbk.h"

#include "platform/NamedMutex.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>

#include <sys/stat.h>

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Profile values lose one pair of enclosing quotes when read.
QString unquote(const QString& value)
{
    // The size check keeps a lone quote from counting as both ends. One pair goes at most, and
    // ends that differ stay as they are.
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

// Longest wait in save(), 10 seconds; when it runs out the save fails and the edits stay pending.
constexpr int kSaveLockTimeoutMs = 10000;

bool containsAny(const QString& text, std::initializer_list<char16_t> characters)
{
    for (const char16_t c : characters)
        if (text.contains(QChar(c)))
            return true;
    return false;
}

void warnRefused(const QString& path, const QString& what, const QString& text)
{
    // CR and LF are shown as escapes, so the refused text cannot break up the log message either.
    qWarning().noquote() << QStringLiteral("IniFile: refused to write %1 \"%2\" to %3: it would "
                                           "add lines of its own")
                                .arg(what,
                                     QString(text)
                                         .replace(QStringLiteral("\r"), QStringLiteral("\\r"))
                                         .replace(QStringLiteral("\n"), QStringLiteral("\\n")),
                                     path);
}

// Whether the file holds exactly these bytes.
bool holds(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A file that cannot be opened gives false, so the caller goes on to write it. Comparing sizes
    // first avoids reading a file that cannot match.
    return file.open(QIODevice::ReadOnly) && file.size() == bytes.size() && file.readAll() == bytes;
}

} // namespace

IniFile::IniFile(const QString& path) : m_path(path), m_content(load(path)) {}

// A failed stat returns the default stamp, so two looks at a missing file compare equal and its
// empty content can be served from the cache too.
IniFile::Stamp IniFile::stampOf(const QString& path)
{
    struct stat st
    {
    };
    Stamp stamp;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return stamp;
    stamp.present = true;
    stamp.device = quint64(st.st_dev);
    stamp.inode = quint64(st.st_ino);
    stamp.size = qint64(st.st_size);
    // Widened before multiplying, so seconds and nanoseconds fit one number: 2 s and 5 ns give
    // 2000000005.
    stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

std::shared_ptr<const IniFile::Content> IniFile::load(const QString& path)
{
    // Parsed files by absolute path; an entry serves while the file's stamp is unchanged.
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<const Content>> cache;
    // The absolute path lets relative and absolute spellings of a file share one entry.
    const QString key = QFileInfo(path).absoluteFilePath();
    const Stamp stamp = stampOf(path);
    {
        QMutexLocker lock(&mutex);
        const auto it = cache.constFind(key);
        if (it != cache.constEnd() && it.value()->stamp == stamp)
            return it.value();
    }
    // Parsed without the mutex, so a slow read does not hold up other threads. Two threads may
    // parse the same file at once; the later insert replaces the entry, and both results stay
    // alive through their shared pointers.
    auto content = std::make_shared<const Content>(parse(path));
    QMutexLocker lock(&mutex);
    cache.insert(key, content);
    return content;
}

IniFile::Content IniFile::parse(const QString& path)
{
    Content content;
    // Taken before the read: a change while reading makes the next look read the file again.
    content.stamp = stampOf(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return content;
    content.existed = true;
    const QByteArray raw = file.readAll();
    // Splitting an empty text would yield one blank line; returning here keeps the defaults
    // instead: no lines, CRLF and a final newline.
    if (raw.isEmpty())
        return content;
    const QString text = Gbk::decode(raw);
    // One CRLF anywhere makes CRLF the terminator of every line when the file is written again.
    content.newline = text.contains(u"\r\n") ? QStringLiteral("\r\n") : QStringLiteral("\n");
    content.endsWithNewline = text.endsWith(u'\n');
    // "a\r\nb\r\n" splits into "a\r", "b\r" and an empty tail; the tail is dropped and each CR
    // cut, leaving "a" and "b".
    QStringList lines = text.split(u'\n');
    if (content.endsWithNewline)
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        content.lines.push_back(parseLine(line));
    }
    return content;
}

// Keeps the text untouched beside its trimmed parts. "[ Main ] x" is a section named "Main"; "a =
// b=c" is the key "a" with value "b=c", as the first "=" splits. A "[" without "]", or a line with
// nothing before its "=", stays Other: lookups skip it and saving writes it back.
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
    const std::vector<Line>& lines = m_content->lines;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == Kind::Section && sameName(lines[i].name, wanted))
            return static_cast<int>(i);
    }
    return -1;
}

// The body runs to the next header or the end of the list: for the lines [A], x=1, [B], header 0
// gives 2.
int IniFile::sectionEnd(int header) const
{
    const std::vector<Line>& lines = m_content->lines;
    int i = header + 1;
    while (i < static_cast<int>(lines.size()) && lines[i].kind != Kind::Section)
        ++i;
    return i;
}

// Needs a valid index from findSection, so callers rule out -1 first.
int IniFile::findEntry(int header, const QString& key) const
{
    const QString wanted = key.trimmed();
    const std::vector<Line>& lines = m_content->lines;
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        if (lines[i].kind == Kind::Entry && sameName(lines[i].name, wanted))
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
    return entry < 0 ? defaultValue : unquote(m_content->lines[entry].value);
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    // Enclosing quotes are already gone here. "12px" gives 12 and "-5" gives -5, while "px", a
    // lone "+" or a missing key gives the default.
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
    // The conversion fails outside the range of int, so 3000000000 also ends in the default.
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
    for (const Line& line : m_content->lines) {
        // A repeated name is listed once, in its first spelling, since lookups reach the first
        // such section only.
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
    const std::vector<Line>& lines = m_content->lines;
    // Keys of a later section with the same name are left out, matching what readString can find.
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        if (lines[i].kind == Kind::Entry && !result.contains(lines[i].name, Qt::CaseInsensitive))
            result << lines[i].name;
    }
    return result;
}

bool IniFile::isWritableSection(const QString& section)
{
    return !containsAny(section, {u']', u'\r', u'\n', u'\0'});
}

bool IniFile::isWritableKey(const QString& key)
{
    // A blank key would be written as "=value", which parseLine does not take for an entry, so it
    // could not be read back.
    return !key.trimmed().isEmpty() && !containsAny(key, {u'=', u']', u'\r', u'\n', u'\0'});
}

bool IniFile::isWritableValue(const QString& value)
{
    return !containsAny(value, {u'\r', u'\n', u'\0'});
}

// Copy on write: m_content may be shared with the cache and other objects, so it must not be
// altered in place. Pointing m_content at the copy lets reads see the edits. Line indices found
// before the call stay valid, because the copy is identical.
IniFile::Content& IniFile::editable()
{
    if (!m_own) {
        m_own = std::make_shared<Content>(*m_content);
        m_content = m_own;
    }
    return *m_own;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    if (!isWritableSection(section)) {
        warnRefused(m_path, QStringLiteral("the section"), section);
        return false;
    }
    if (!isWritableKey(key)) {
        warnRefused(m_path, QStringLiteral("the key"), key);
        return false;
    }
    if (!isWritableValue(value)) {
        warnRefused(m_path, QStringLiteral("a value of key %1").arg(key), value);
        return false;
    }
    // Recorded in call order, which the replay depends on: erasing a section and then writing to
    // it differs from the reverse.
    m_changes.push_back({Change::Write, section, key, value});
    apply(m_changes.back());
    return true;
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    m_changes.push_back({Change::DeleteKey, section, key, QString()});
    apply(m_changes.back());
}

void IniFile::eraseSection(const QString& section)
{
    m_changes.push_back({Change::EraseSection, section, QString(), QString()});
    apply(m_changes.back());
}

// Serves both new edits and the replay in writeLocked(), so it looks positions up afresh and does
// not record anything itself. Deleting what is absent makes no copy.
void IniFile::apply(const Change& change)
{
    const int header = findSection(change.section);
    if (change.kind == Change::EraseSection) {
        if (header >= 0) {
            std::vector<Line>& lines = editable().lines;
            lines.erase(lines.begin() + header, lines.begin() + sectionEnd(header));
        }
        return;
    }
    if (change.kind == Change::DeleteKey) {
        const int entry = header < 0 ? -1 : findEntry(header, change.key);
        if (entry >= 0)
            editable().lines.erase(editable().lines.begin() + entry);
        return;
    }
    const QString cleanKey = change.key.trimmed();
    if (header < 0) {
        std::vector<Line>& lines = editable().lines;
        lines.push_back(parseLine(u'[' + change.section.trimmed() + u']'));
        lines.push_back(parseLine(cleanKey + u'=' + change.value));
        return;
    }
    const int existing = findEntry(header, cleanKey);
    if (existing >= 0) {
        // Keep the key's own spelling in the file.
        std::vector<Line>& lines = editable().lines;
        lines[existing] = parseLine(lines[existing].name + u'=' + change.value);
        return;
    }
    // Append after the last non-blank line of the section.
    int insertAt = sectionEnd(header);
    // For [A], x=1, a blank line and [B], the end is 3 and steps back to 2, so the new key lands
    // before the blank line that parts the sections.
    while (insertAt > header + 1 && m_content->lines[insertAt - 1].text.trimmed().isEmpty())
        --insertAt;
    std::vector<Line>& lines = editable().lines;
    lines.insert(lines.begin() + insertAt, parseLine(cleanKey + u'=' + change.value));
}

QByteArray IniFile::toGbk() const
{
    const Content& content = *m_content;
    QString text;
    for (size_t i = 0; i < content.lines.size(); ++i) {
        text += content.lines[i].text;
        // The last line gets a terminator only if the content is marked as ending with one, so "a"
        // and "b" may come out as "a\r\nb".
        if (i + 1 < content.lines.size() || content.endsWithNewline)
            text += content.newline;
    }
    return Gbk::encode(text);
}

bool IniFile::save()
{
    // Named by the absolute path, so objects opened under relative and absolute spellings take the
    // same lock. It is held until return, covering the stamp check, the replay and the
    // replacement.
    NamedMutex lock(QStringLiteral("IniFile ") + QFileInfo(m_path).absoluteFilePath(), false);
    if (!lock.lock(kSaveLockTimeoutMs)) {
        qWarning().noquote()
            << QStringLiteral("IniFile: %1 stays unsaved: its lock was not free").arg(m_path);
        return false;
    }
    return writeLocked();
}

// Call only with the file's lock held; otherwise another save() could land between the stamp check
// and the commit and be overwritten.
bool IniFile::writeLocked()
{
    if (!(stampOf(m_path) == m_content->stamp)) {
        // Another writer saved since this object read the file: build on its version.
        m_own.reset();
        // With m_own dropped first, the replay copies the loaded content instead of editing the
        // outdated copy.
        m_content = load(m_path);
        for (const Change& change : m_changes)
            apply(change);
    }
    const QByteArray bytes = toGbk();
    // Most saves write back what the file holds (programs store their settings on every start);
    // replacing the file would then only cost a flush to disk.
    if (holds(m_path, bytes)) {
        // m_content still keeps the lines alive; without m_own the next edit makes a fresh copy.
        m_own.reset();
        m_changes.clear();
        return true;
    }
    // The target is replaced only on commit, so the failure returns below leave the old file in
    // place and m_changes ready for another save().
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    // If the replay altered nothing, m_content is still the shared cached object, so editable()
    // copies it before the stamp is set. The commit put a new file in place; keeping the old stamp
    // would make the next save() take it for another writer's.
    Content& saved = editable();
    saved.stamp = stampOf(m_path);
    saved.existed = true;
    m_own.reset();
    m_changes.clear();
    return true;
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
    // A refused text ends here, before the file is locked or touched.
    return file.writeString(section, key, value) && file.save();
}
