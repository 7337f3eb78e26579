// The search for installed external programs: the known programs of
// AppComs/yyzx/3rdSearchSetup.xml are matched against the programs the desktop's application
// entries start (the counterpart here of desktop and start-menu shortcuts), and the search log.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

// Appends "yyyy-MM-dd HH:mm:ss.zzz: text" to <installation>Temp/3rdSoftSearchLog.Log.
void Write3rdSearchLog(const QString& text);
QString SearchLogFile();

struct T3rdProInfo
{
    QString exeName;     // lower case
    QString fullName;    // lower case
    QString displayName; // lower case
    QString foundPath;
    QString foundFolder;
    QString foundArguments;
    QString shortName;
    QString picture;
    QString belongChildView;
    int displayIndex = 0;
    bool enabled = false;
    bool found = false;
    QString syslogin;
    int startdelay = 500;
    QString info;
    bool bringToFront = false;
};

// What an application entry starts.
struct TShortcutTarget
{
    QString target;
    QString workFolder;
    QString arguments;
};

// Reads a desktop entry: its Exec program (found on PATH when not absolute), Path and the rest
// of Exec without field codes. False when it is not an application entry with an Exec line.
bool ResolveShortcut(const QString& entryFile, TShortcutTarget& target);

class TAutoSearch3rdPro
{
public:
    TAutoSearch3rdPro();
    virtual ~TAutoSearch3rdPro() = default;

    static QString SetupFile();
    // The folders whose application entries are searched, in order.
    static QStringList DefaultShortcutFolders();
    void setShortcutFolders(const QStringList& folders) { m_folders = folders; }

    void LoadSearchSetup();
    void Search();
    void Cancel() { m_cancelled = true; }
    void MarkExisting(const QString& programFile);
    T3rdProInfo* FindBySysFullName(const QString& name);
    T3rdProInfo* MatchExe(const QString& programFile, QString& foundPath);

    int KnownCount() const { return int(m_known.size()); }
    T3rdProInfo* Known(int index) { return m_known.value(index).get(); }
    int FoundCount() const { return int(m_found.size()); }
    T3rdProInfo* Found(int index) { return m_found.value(index); }

    std::function<void(int position, int maximum)> OnProgress;
    std::function<void(T3rdProInfo*)> OnFound;
    std::function<void(const QString&)> OnMessage;
    std::function<void()> OnFinish;

private:
    T3rdProInfo* MatchProgram(const QString& productName, const QString& fileName);
    T3rdProInfo* CheckShortcut(const QString& entry);
    void message(const QString& text);

    QList<std::shared_ptr<T3rdProInfo>> m_known;
    QList<T3rdProInfo*> m_found;
    QStringList m_folders;
    std::atomic<bool> m_cancelled{false};
};
