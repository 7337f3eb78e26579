// Windows-style ini files: case-insensitive sections and keys, first match wins, GBK on disk.
// Parsed files are cached per path and read again only when the file changed on disk. Saving
// takes a lock shared by every process of the user, reads the file again when another writer
// changed it meanwhile and applies this object's changes to that, so no writer loses another's
// keys.
#pragma once

#include "platform/KVExport.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class KVRT_API IniFile
{
public:
    // Reads the file when it exists; a missing file is an empty one.
    explicit IniFile(const QString& path);

    const QString& path() const { return m_path; }
    bool exists() const { return m_content->existed; }

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;
    // Leading decimal digits (with an optional sign) of the value; the default when none.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    // False (and a warning, nothing changed) when a name or the value would end its line or
    // its section early: a section name with "]", CR, LF or NUL, a key with "=", "]", CR, LF
    // or NUL, a value with CR, LF or NUL. Written as they stand, such texts would add
    // sections and keys of their own.
    [[nodiscard]] bool writeString(const QString& section, const QString& key,
                                   const QString& value);
    void deleteKey(const QString& section, const QString& key);
    void eraseSection(const QString& section);

    // Writes the whole file through a temporary file and a rename, under the file's lock and
    // on top of what another writer saved since this object read it; false when that fails.
    // A file that already holds the result is left as it is.
    [[nodiscard]] bool save();
    QByteArray toGbk() const;

    // One-shot helpers for a single value; the write is one locked read-change-write.
    static QString read(const QString& path, const QString& section, const QString& key,
                        const QString& defaultValue = QString());
    [[nodiscard]] static bool write(const QString& path, const QString& section, const QString& key,
                                    const QString& value);

    // Whether the text may be written as a section name, a key or a value.
    static bool isWritableSection(const QString& section);
    static bool isWritableKey(const QString& key);
    static bool isWritableValue(const QString& value);

private:
    enum class Kind { Other, Section, Entry };
    struct Line
    {
        Kind kind = Kind::Other;
        QString text;  // the line as it stands in the file, without its terminator
        QString name;  // section name or key, trimmed
        QString value; // entry value, trimmed
    };
    // What identifies one version of the file on disk.
    struct Stamp
    {
        bool present = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Content
    {
        Stamp stamp;
        bool existed = false;
        QString newline = QStringLiteral("\r\n");
        bool endsWithNewline = true;
        std::vector<Line> lines;
    };
    // A change made through this object, replayed on a newer file when another writer saved.
    struct Change
    {
        enum Kind { Write, DeleteKey, EraseSection } kind;
        QString section;
        QString key;
        QString value;
    };

    static Stamp stampOf(const QString& path);
    // The parsed file, from the cache when the file did not change since it was parsed.
    static std::shared_ptr<const Content> load(const QString& path);
    static Content parse(const QString& path);
    static Line parseLine(const QString& text);

    Content& editable();
    void apply(const Change& change);
    // Index of the first section header with that name, or -1.
    int findSection(const QString& section) const;
    // End (exclusive) of the section body that starts after header index.
    int sectionEnd(int header) const;
    int findEntry(int header, const QString& key) const;
    bool writeLocked();

    QString m_path;
    std::shared_ptr<const Content> m_content;
    std::shared_ptr<Content> m_own; // set once this object changed its copy
    std::vector<Change> m_changes;
};
