// Rewrites the file paths of one sub-application's encrypted database configuration so that
// they point into its user-data folder, records each file's place relative to the
// sub-application folder, optionally copies database files missing there, and writes the
// configuration back encrypted.
#pragma once

#include <QDomNode>
#include <QString>

class TDBCChangeService
{
public:
    TDBCChangeService() = default;

    void SetUserDataPath(const QString& folder) { m_userDataPath = folder; }
    void SetConfigFile(const QString& file) { m_configFile = file; }
    void SetAppSubPath(const QString& folder) { m_appSubPath = folder; }
    void SetCopyDB(bool copy) { m_copyDB = copy; }

    // True when the file needed no change, or was rewritten and saved; false with LastErr (or
    // the debug log) telling why.
    bool ChangeDBC();
    const QString& LastErr() const { return m_lastErr; }

    // The part of a database path that both folders share: for an absolute path the tail from
    // the second separator counted from the end ("\DB\data.db"); a relative path as it is;
    // '' for an absolute path with fewer than two separators (no place can be derived).
    static QString RelativeDbPath(const QString& path);
    // A relative path placed under a folder ('' for an empty relative path).
    static QString PathUnder(const QString& folder, const QString& relative);

private:
    bool GetDecryptFileContent(QString& content);
    bool SaveXmlContenttoFile(const QString& text);
    // Copies source to target when the target is missing (with the -wal and -shm side files
    // of an SQLite database); true when the target exists afterwards.
    bool CopyDBToQdkWhenNoExist(const QString& source, const QString& target, bool isSQLite);
    // Points one path element (and its relative twin) into the user-data folder; true when
    // the element changed.
    bool RelocateEntry(QDomElement parent, const QString& pathTag, const QString& relativeTag,
                       bool isSQLite);

    QString m_userDataPath;
    QString m_configFile;
    QString m_lastErr;
    QString m_appSubPath;
    bool m_copyDB = false;
};

// Indented XML of a node and its subtree: eight blanks per level, CR LF after every line,
// text between elements dropped, CDATA sections split around "]]>".
QString GetFormatXmlData(const QDomNode& node, const QString& indent = QString());
// The entities &quot; &amp; &lt; &gt; for the four characters; everything else unchanged.
QString XmlEscapeText(const QString& text);
// The text as one or more CDATA sections that together hold exactly the text.
QString XmlCData(const QString& text);
