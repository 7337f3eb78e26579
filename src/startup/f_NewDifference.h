// The regional difference engine: applies, for one sub-application, the difference packages
// that match an area code (default, province, city and district folders, below them the
// frame, user-type and sub-system folders). Parameters go into the sub-application's bag,
// files are copied into its folder; a state file remembers what was applied so files are
// copied again only when the area, version, frame or user type changed.
#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

struct TSubAppInfo;

// Mode bits of an application run.
enum DifferenceMode : int {
    dmCopyFiles = 1, // DIFF-FILES
    dmSetParams = 2, // DIFF-PARAMETERS
};

class TDifferenceImpl
{
public:
    // With asIs the area code is used as given, otherwise without its first character.
    TDifferenceImpl(const QString& areaCode, bool asIs);

    void SetAreaCode(const QString& code, bool asIs);
    const QString& AreaCode() const { return m_areaCode; }

    // Applies the packages of one sub-application; false when any package failed. `applied`
    // tells whether the state file was written.
    bool ApplyForSubApp(const QString& code, bool force, const QString& params, int mode,
                        bool& applied);
    // Whether the state file differs from the present area, version, user type or frame.
    bool IsChanged(const QString& code, const QString& params);
    // 1, 2 or 3: "GDSVer" of the parameters, else the inner version type (refined by the
    // sub-application's own static information).
    int UserType(const QString& code, const QString& params);

private:
    using AreaDir = std::pair<QString, QString>; // prefix, folder name

    bool ApplyAll(const QString& code, QString& zone, const QString& params, int mode);
    bool ApplyTree(const QString& code, const QString& folder, const QString& params, int flags,
                   int mode, const QString& zone);
    bool ApplyDir(const QString& code, const QString& folder, int mode, const QString& zone);
    bool ApplyDiffFile(const QString& code, const QString& folder, const QString& name,
                       const QString& type, const QString& targetDir);
    std::vector<AreaDir> FindAreaDirs(const QString& root) const;
    QString FrameDir(const QString& code, const QString& folder);
    QString TypeDir(const QString& code, const QString& folder, bool withFrame, int type);
    QString SubSystemDir(const QString& code, const QString& folder, bool withFrame);
    QString FrameSubFolder(const QString& code, const QString& folder);
    QString CustomFrameDir(const QString& code) const;
    void LoadCustomFrameDirs(const QString& file);
    void LoadNoInheritList();

    QString m_areaCode;
    QStringList m_noInheritList;
    int m_innerVersionType = 1;
    bool m_customFrameDirsLoaded = false;
    QStringList m_customFrameDirs; // code=folder
};

// Matches the installed sub-systems against the keys of a difference folder's zxtcplb.ini.
class TZXTLB
{
public:
    TZXTLB(const QString& code, const QString& folder);
    // The shortest key of [system] whose value covers every installed sub-system; '' when
    // the table is missing or nothing matches.
    QString BestMatch() const;
    bool Matches(const QString& value) const;

private:
    struct TZxtInfo
    {
        QString productCode;
        QString secondCode;
        QString productList; // codes separated by "|"
    };

    QString m_code;
    QString m_folder;
    std::vector<TZxtInfo> m_installed;
};

// The zone of an area folder name: the text before its first "-"; '' for "default".
QString ZoneOfDir(const QString& name);
// The file that keeps a sub-application's [Difference] state.
QString DifferenceStateFile(const QString& code);
// Decodes &lt; &gt; &quot; &apos; and &amp;, in this order.
QString XmlUnescape(const QString& text);
