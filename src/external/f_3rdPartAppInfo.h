// The configuration of one external system (<code>3rdPartCfg.xml): its model, the reader, the
// writer of a new file and the updater of an existing one, the registration file written for a
// new system, and the small XML, file and registry helpers the other units of external systems
// share.
#pragma once

#include "external/f_3rdPartUnit.h"

#include <QDomElement>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// ---- Helpers ----

// "&" first, then "<", ">", '"' and "'".
QString EncodeXmlText(const QString& text);
// The four named entities first, "&amp;" last.
QString DecodeXmlText(const QString& text);
QString GetChildNodeText(const QDomElement& node, const QString& name,
                         const QString& defaultValue = QString());
int GetChildNodeInt(const QDomElement& node, const QString& name, int defaultValue);
// Sets the text of an existing child; a missing child is not created.
void SetChildNodeText(QDomElement node, const QString& name, const QString& text);

// Writes text (GBK) to fileName + ".~tm", flushes it and only then puts it in place of
// fileName. False with the reason when the folder, the write or the replacement failed; the old
// file is then untouched.
[[nodiscard]] bool SaveStrToFileSafe(const QString& fileName, const QString& text,
                                     QString* error = nullptr);
// Whether the text before the first backslash names a registry root (any case).
bool IsRegistryPath(const QString& text);
// The value a registry path names ("root\key...\value"); empty when the root is not one of the
// four names or the value is missing or of another type.
QString ReadRegistryPath(const QString& path);

struct TLoginOtherParm
{
    QString name;
    QString format;
    qint32 type = 0; // 0 preset, 1 filled by the system, 2 typed by hand
    QString value;
};

struct TTagwndStep
{
    QString winname;
    QString classname;
    quint16 delay = 0;
    QString chwndcap;
    QString chwndclass;
    quint16 chwndclassindex = 0;
    QString chwndclassText;
    quint8 chwnddepth = 0;
};

struct TSysLoginStep : TTagwndStep
{
    quint16 xpos = 0;
    quint16 ypos = 0;
    quint16 isclick = 0;
    quint16 cmdidex = 0;
    qint32 inputType = 0;
};

struct TThirdAccount
{
    QString CZY_DM;  // operator code
    QString XT_DM;   // system code
    QString A3RD_DM; // account code on the system
    QString A3RD_MC; // account name
    QString A3RD_PWD;
    QString dlfs; // caption of the login action
    bool isDefault = false;
};

// Named actions of a web sign-on: four lists of equal length.
class TWebLoginAction
{
public:
    // Null node: true with empty lists.
    bool LoadFromNode(const QDomElement& node);
    void Clear();
    // Caption compared without case; an empty caption gives the first entry.
    QString GetAction(const QString& caption) const;
    QString GetScript(const QString& caption) const;
    QString GetUrl(const QString& caption) const;

    QStringList captions, actions, scripts, urls;

private:
    int indexOf(const QString& caption) const;
};

class T3rdPartConfig
{
public:
    static constexpr int OtherParmCount = 3;

    T3rdPartConfig();

    [[nodiscard]] bool LoadFromFile(const QString& fileName, QString& message);
    [[nodiscard]] bool LoadByAppCode(const QString& appCode, QString& message);
    // Updates the elements an existing file holds (and the name in the registration file).
    [[nodiscard]] bool Save3rdPartCfg(QString& message);
    // Writes the whole file of a system added in the manager.
    [[nodiscard]] bool Write3rdPartCfgTemplate(QString* error = nullptr);
    // The file Write3rdPartCfgTemplate writes.
    QString TemplateFileName() const;
    QString GetCfgFolder() const;

    TLoginOtherParm GetOtherParm(int index) const;
    void SetOtherParm(int index, const TLoginOtherParm& parm);

    int AccountCount() const { return int(accounts.size()); }
    TThirdAccount GetAccount(int index) const { return accounts.value(index); }
    void AddAccount(const TThirdAccount& account) { accounts.append(account); }
    void ClearAccounts() { accounts.clear(); }
    void DeleteAccount(const QString& accountCode);
    void UpdateAccount(const TThirdAccount& account);

    int SysLoginStepCount() const { return int(sysLoginSteps.size()); }
    TSysLoginStep GetSysLoginStep(int index) const { return sysLoginSteps.value(index); }
    int TagWndCount() const { return int(tagwndlist.size()); }
    QPair<QString, QString> GetTagWnd(int index) const;
    bool HasWebLoginActions() const { return !webLoginAction.captions.isEmpty(); }

    QString code;
    QString apppartname;
    bool absolutepath = true;
    QString otherdll;
    QString otherfunc;
    QString startpath;
    QString catype;
    bool bybrowser = false;
    QString info;
    QString apppath;
    qint32 visittype = 10; // 10 desktop program, 20 web system
    qint32 webmode = 0;
    QString entrypath;
    QString runparams;
    bool loginsetting = true;
    qint32 startdelay = 500;
    TWebLoginAction webLoginAction;
    QList<TThirdAccount> accounts;
    QList<TLoginOtherParm> otherParms;
    QList<TTagwndStep> tagwndInitSteps;
    QList<TSysLoginStep> sysLoginSteps;
    QStringList tagwndlist; // "winname=classname"
    QString sysloginTemplate;
    bool BringToFront = false;
    bool saved = false;

private:
    void ResetAfterFailedLoad();
};

// What the software search knows of the program a system was made from.
struct T3rdSearchOrigin
{
    QString buttonImage; // relative to the program folder
    QString belongChildView;
    int displayIndex = 0;
    QString fullName;
};

// Writes the registration file of a new system; origin is given for one from the search.
[[nodiscard]] bool WriteSubAppTrd(const T3rdPartConfig& config, const T3rdSearchOrigin* origin,
                                  QString* error = nullptr);
