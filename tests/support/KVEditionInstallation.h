// A temporary installation of one edition ("10" enterprise, "50" accounting firm, "100" tax
// agent) ready for login and company work: the portal database opened by the program's own
// function (which lays its tables), the account
// library, the environment plug-in host and the account synchronisation plug-in copied in from
// the build, and the account service opened on its store. Everything it published (edition,
// session bags, the service) is taken back when it goes.
#pragma once

#include "KVTestSupport.h"

#include <QString>
#include <memory>

class IKvAccountInterFace;

namespace KVTest {

class EditionInstallation
{
public:
    struct Options
    {
        // Copy the account library into the installation.
        bool withAccountLibrary = true;
        // Copy the plug-in host and the synchronisation plug-in.
        bool withSyncPlugin = true;
    };

    explicit EditionInstallation(const QString& edition);
    EditionInstallation(const QString& edition, Options options);
    ~EditionInstallation();
    EditionInstallation(const EditionInstallation&) = delete;
    EditionInstallation& operator=(const EditionInstallation&) = delete;

    QString root() const { return m_install.root(); }
    QString file(const QString& relative) const { return m_install.file(relative); }
    // The process-wide account service on this installation's store.
    IKvAccountInterFace& accounts();

    // A company in the account store and its KV_QYKZXX row, written by the company store; its
    // QYID.
    QString addCompany(const QString& nsrsbh, const QString& name);
    // An operator account (password stored as its digest) with a user record, and its role
    // row written by the operator store; its user id.
    QString addOperator(const QString& code, const QString& password, bool systemAccount,
                        const QString& mainID = QString(),
                        const QString& role = QStringLiteral("0"));
    // Publishes the operator and the company in the session bags as after a login.
    void logIn(const QString& code, const QString& password, const QString& mainID = QString());
    void selectCompany(const QString& qyid, const QString& nsrsbh);

    // Lines the plug-in host recorded.
    QStringList pluginRecord() const;

private:
    TempInstallation m_install;
};

} // namespace KVTest
