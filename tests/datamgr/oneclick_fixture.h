// A temporary installation for the one-click tool: the IO-control library with a catalogue of
// three products (the portal's account database and a shared product A1, a per-company
// product B2), two companies in a keyed account database, keyed databases, a CA folder and
// user configuration files.
#pragma once

#include "KVTestSupport.h"
#include "datamgr/DMToolBase.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace OneClickTest {

inline const QString FirstTaxNo = QStringLiteral("91110000AAA");
inline const QString SecondTaxNo = QStringLiteral("91440000BBB");

class OneClickInstallation
{
public:
    // `atDevice`: the catalogue says the suite runs from the portable tax device.
    explicit OneClickInstallation(bool atDevice = false);
    ~OneClickInstallation();

    QString root() const { return m_install.root(); }
    QString file(const QString& relative) const { return m_install.file(relative); }
    QString backupFolder() const { return file(QStringLiteral("backups/")); }
    // The live databases: account, A1 (shared), B2 for each company.
    QStringList databases() const;
    // Everything a restore puts back: databases, the CA file, the user configuration files.
    QStringList restoredFiles() const;
    QMap<QString, QByteArray> snapshot() const;
    // What those files hold: a database by its rows, read with the key this installation opens
    // it with (two restores of one archive key their databases anew, each with other bytes),
    // any other file by its bytes.
    QMap<QString, QByteArray> contents() const;
    // Makes the catalogue answer `answer` (10, 50, 100) as the software type.
    void setSoftType(int answer) const;
    // Adds a database entry of `type` ("0" a file, "1" a folder) to the catalogue's list of the
    // product `code`.
    void addDatabaseEntry(const QString& code, const QString& type, const QString& path) const;
    // Makes the catalogue name `folder` as the user data folder of the product `code`.
    void setUserPath(const QString& code, const QString& folder) const;

private:
    void editCatalogue(const std::function<void(QJsonObject&)>& edit) const;

    KVTest::TempInstallation m_install;
    KVTest::PrivateRuntimeFolder m_runtime;
    DataMgr::TCallParams m_oldParams;
};

// The tool's call parameters of the fixture, as one argument.
QString ToolArgument();

} // namespace OneClickTest
