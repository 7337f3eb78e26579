// The search for installed external programs extended by the list of programs the app centre
// offers for download (AppComs/YYZX/3rdSoftList.xml), each matched with a known program.
#pragma once

#include "external/f_3rdSearch.h"

#include <QList>
#include <QString>

struct T3rdProMgnt
{
    QString fullName;
    QString downloadPath;
    QString description; // lower case
    QString version;     // lower case
    QString lastDate;
    QString fileSize;
    T3rdProInfo* known = nullptr;
    bool installed = false;
    QString picture;
    bool openByIE = false;
    QString fileName;
};

class T3rdSoftMgnt : public TAutoSearch3rdPro
{
public:
    // AppComs/YYZX/3rdSoftList.xml of the installation.
    static QString SoftListFile();

    // Replaces the list by the file's entries when the file exists; a file that does not load
    // is reported in a message box and leaves the list empty.
    void LoadSoftList(const QString& file);
    int SoftCount() const { return int(m_soft.size()); }
    // Throws std::out_of_range outside the list.
    T3rdProMgnt& getSoftItem(int index);
    // The first entry with that address, compared without regard to case; nullptr for none.
    T3rdProMgnt* FindByDownloadPath(const QString& path);
    // The entrypath of the external system's configuration; empty when it has none.
    static QString GetEntryPath(const QString& code);

private:
    QList<T3rdProMgnt> m_soft;
};
