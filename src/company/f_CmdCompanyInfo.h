// Which company fields the installed sub-applications let the operator edit: the merged
// AppComs/BaseInfo/CmdCompanyInfo.xml files of all sub-applications. Across files a key is
// editable as soon as one file says edit="true"; otherwise the first text seen stays.
#pragma once

#include <QString>
#include <QStringList>

class TCmdCompanyInfo
{
public:
    bool gsVisible = false;
    bool dsVisible = false;
    // Lines key=edit.
    QStringList jcxx;
    QStringList gsxx;
    QStringList dsxx;

    // Every sub-application's file, in the host's list order; messages are dropped.
    void LoadAll();
    // False with "配置文件不存在。" or "解析文件<path>出错：<error>"; lines added before a parse
    // error stay.
    bool LoadFile(const QString& path, QString& message);

    bool IsBaseEditable(const QString& key) const { return isEditable(jcxx, key); }
    bool IsStateEditable(const QString& key) const { return isEditable(gsxx, key); }
    // The first line whose trimmed name equals key (any letter case); -1 when none does.
    static int IndexOfKey(const QStringList& list, const QString& key);

    // The file of a sub-application.
    static QString FileOf(const QString& subAppCode);

private:
    static bool isEditable(const QStringList& list, const QString& key);
};
