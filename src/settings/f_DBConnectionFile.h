// The database connection file of an application (DBCONFIG in its folder, encrypted): read
// into the application's connection bag, and connection parameters written back into it so
// that edits made in the database connection window survive a restart.
#pragma once

#include "settings/f_PendingEdits.h"

#include <QList>
#include <QString>

struct TSubAppInfo;

// The application's connection file; '' when it names none.
QString DBConnectionFile(const TSubAppInfo& app);

// Fills the application's connection bag from its connection file: one bag per DATABASE under
// its NAME with NAME, DISPLAY, ENABLE, DBTYPE and DETAILS' DATASOURCE, INITIAL_CATALOG, USERID
// and PASSWORD. Other entries of the bag (such as "ExtraVO") stay. False with the reason when
// the file cannot be read or is not a connection file; the bag is then left as it was. An
// application that names no file needs none: true.
[[nodiscard]] bool LoadDBConnections(const TSubAppInfo& app, QString& error);

// Writes the values (Name = the connection's NAME, Key one of DATASOURCE, INITIAL_CATALOG,
// USERID, PASSWORD) into the DETAILS of those connections in the application's file, replacing
// the file as a whole; elements the window does not edit are kept. False with the reason when
// the file cannot be read or written or names no such connection; the file is then unchanged.
[[nodiscard]] bool WriteDBConnectionValues(const TSubAppInfo& app,
                                           const QList<TPendingEdit>& values, QString& error);

// The connections the running suite opened for an application that names no connection file
// (the portal's own database, whose file is the system setting "DataBase"/"MainDB"): put into
// its bag with NAME = the alias, DISPLAY = the caption, ENABLE "true", DBTYPE and DATASOURCE =
// the database file, when the bag holds no connection yet.
void AddOpenedConnections(const TSubAppInfo& app);

// Writes the values of the application's opened connections: a new DATASOURCE of the portal's
// database ("MainAppCon") goes into the system setting "DataBase"/"MainDB", which the next start
// opens, when it names an existing portal database that opens with the suite's key
// (PortalSchema::CheckPortalDatabase); any other value of an opened connection is refused with
// the reason. Values of
// connections the bag alone holds are left to the bag.
[[nodiscard]] bool WriteOpenedConnectionValues(const TSubAppInfo& app,
                                               const QList<TPendingEdit>& values, QString& error);
