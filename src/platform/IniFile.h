// Windows-style ini files: case-insensitive sections and keys, first match wins, GBK on disk.
#pragma once

#include "platform/KVExport.h"

#include <QString>
#include <QStringList>
#include <vector>

class KVRT_API IniFile
{
public:
    // Reads the file when it exists; a missing file is an empty one.
    explicit IniFile(const QString& path);

    const QString& path() const { return m_path; }
    bool exists() const { return m_existed; }

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;
    // Leading decimal digits (with an optional sign) of the value; the default when none.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void deleteKey(const QString& section, const QString& key);
    void eraseSection(const QString& section);

    // Writes the whole file through a temporary file and a rename; false when that fails.
    bool save() const;
    QByteArray toGbk() const;

    // One-shot helpers for a single value.
    static QString read(const QString& path, const QString& section, const QString& key,
                        const QString& defaultValue = QString());
    static bool write(const QString& path, const QString& section, const QString& key,
                      const QString& value);

private:
    enum class Kind { Other, Section, Entry };
    struct Line
    {
        Kind kind = Kind::Other;
        QString text;  // the line as it stands in the file, without its terminator
        QString name;  // section name or key, trimmed
        QString value; // entry value, trimmed
    };

    static Line parseLine(const QString& text);
    // Index of the first section header with that name, or -1.
    int findSection(const QString& section) const;
    // End (exclusive) of the section body that starts after header index.
    int sectionEnd(int header) const;
    int findEntry(int header, const QString& key) const;

    QString m_path;
    bool m_existed = false;
    QString m_newline = QStringLiteral("\r\n");
    bool m_endsWithNewline = true;
    std::vector<Line> m_lines;
};
