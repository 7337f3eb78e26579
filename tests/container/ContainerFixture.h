// A portal installation whose sub-applications are described by encrypted files written for
// each test, with a fresh container and a recording environment-update object.
#pragma once

#include "KVRecordingEnvUpdate.h"
#include "KVTestSupport.h"
#include "SubAppFiles.h"
#include "container/f_AppContainer.h"
#include "runtime/KVConfig.h"
#include "runtime/KVMessages.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_pubfuncs.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using KVTest::xmlElement;

using KVTest::RecordingEnvUpdate;
using KVTest::SentRecord;

// Members are built before the constructor body runs and destroyed after the destructor body, so
// the installation, the drives folder and the recorder exist during both. The registry, the
// container, the services and the command line belong to the process, not to the fixture, so both
// ends reset them; otherwise one test's sub-applications would show up in the next.
class ContainerTest : public ::testing::Test
{
protected:
    ContainerTest()
    {
        qputenv("KVPORTAL_DRIVES", drives.path().toUtf8());
        // These tests describe their own sub-applications: the default tree's micro portal
        // would take their codes.
        QFile::remove(install.file(QStringLiteral("AppComs/Main/Home.app")));
        // A test that ran earlier in the same process may have left entries and a container
        // behind, so both go before anything is set up.
        SubApps::Clear();
        FreeAppContainer();
        KVRuntime::SetFrameAppCode(QStringLiteral("A01"));
        SetCmdLineArguments({QStringLiteral("KVPortalnew")});
        KVRuntime::Services::SetEnvUpdate(env);
        QString error;
        KVRuntime::InitMsgList(QStringLiteral("01"), install.file(QStringLiteral("ErrorMsg.erm")),
                               error);
    }
    ~ContainerTest() override
    {
        // The service slot is emptied first, so the recorder of this test is no longer installed
        // while the container is freed.
        KVRuntime::Services::SetEnvUpdate(nullptr);
        FreeAppContainer();
        SubApps::Clear();
        SetCmdLineArguments({});
        qunsetenv("KVPORTAL_DRIVES");
    }

    TAppContainer& container() { return *GetAppContainer(); }
    QString mainFolder() const { return install.file(QStringLiteral("AppComs/Main/")); }

    // Fields every description of these tests has; `extra` adds or overrides.
    static KVTest::XmlFields appFields(const QString& code, const QString& product,
                                       const QString& name, const KVTest::XmlFields& extra = {})
    {
        // The fields are an ordered list of name and value pairs, not a map, which is why
        // overriding a value needs the search below.
        KVTest::XmlFields fields{{QStringLiteral("SUBAPPCODE"), code},
                                 {QStringLiteral("PRODUCTCODE"), product},
                                 {QStringLiteral("SUBAPPNAME"), name},
                                 {QStringLiteral("VERSION"), QStringLiteral("1.0.1")},
                                 {QStringLiteral("ENABLE"), QStringLiteral("true")},
                                 {QStringLiteral("VISIBLE"), QStringLiteral("true")},
                                 {QStringLiteral("FUNCONFIG"), QStringLiteral("Func.xml")},
                                 {QStringLiteral("MENUCONFIG"), QStringLiteral("Menu.xml")}};
        // The base application "01" gets no ROOTPATH because its files lie in the installation
        // root; code "88" gets "Apps\88". This has to agree with appFolder, where addApp writes
        // the function and menu files.
        if (code != u"01")
            fields.append({QStringLiteral("ROOTPATH"), QStringLiteral("Apps\\") + code});
        // An extra field with a known name replaces the value in place and keeps its position:
        // ENABLE with "false" turns the fifth pair off. A new name goes to the end. If `extra`
        // repeats a name, the later value wins, since the earlier one is already in the list by
        // then.
        for (const auto& field : extra) {
            bool replaced = false;
            for (auto& existing : fields) {
                if (existing.first == field.first) {
                    existing.second = field.second;
                    replaced = true;
                }
            }
            if (!replaced)
                fields.append(field);
        }
        return fields;
    }

    // The folder of a sub-application of these tests.
    QString appFolder(const QString& code) const
    {
        // Code "88" gives "Apps/88/" inside the installation. addApp appends bare file names to
        // the result, so it must end in a slash.
        return code == u"01" ? install.root() : install.file(QStringLiteral("Apps/") + code + u'/');
    }

    static KVTest::XmlFields function(const QString& code, const QString& name)
    {
        // ENABLE and VISIBLE are spelled "TRUE" and "yes" here but "true" in appFields, so the
        // descriptions carry more than one spelling of a true value.
        return {{QStringLiteral("CODE"), code},
                {QStringLiteral("FUNC_NAME"), name},
                {QStringLiteral("DISPLAY"), name},
                {QStringLiteral("STYPE"), QStringLiteral("web")},
                {QStringLiteral("ENABLE"), QStringLiteral("TRUE")},
                {QStringLiteral("VISIBLE"), QStringLiteral("yes")}};
    }

    // A description file with its function and menu files.
    void addApp(const QString& file, const QString& code, const QString& product,
                const QString& name, const KVTest::XmlFields& extra = {})
    {
        // A failed ASSERT returns from this helper and not from the test that called it, so the
        // test goes on with the failure recorded.
        ASSERT_TRUE(
            KVTest::writeAppFile(mainFolder() + file, appFields(code, product, name, extra)));
        // Code "88" with name "X" yields functions 88-01 "X1" and 88-02 "X2". The menu written
        // next lists just the first, which leaves 88-02 as a function without a menu entry.
        ASSERT_TRUE(KVTest::writeFuncFile(appFolder(code) + QStringLiteral("Func.xml"),
                                          {function(code + QStringLiteral("-01"), name + u'1'),
                                           function(code + QStringLiteral("-02"), name + u'2')}));
        ASSERT_TRUE(KVTest::writeMenuFile(appFolder(code) + QStringLiteral("Menu.xml"),
                                          {{{QStringLiteral("CODE"), code + QStringLiteral("-01")},
                                            {QStringLiteral("LEVEL"), QStringLiteral("1")}}}));
    }

    void addBase()
    {
        addApp(QStringLiteral("KVPortal.app"), QStringLiteral("01"),
               QStringLiteral("07620100010000"), QStringLiteral("门户"));
    }

    QStringList listedCodes() const
    {
        // The codes keep the order of the registry's list, so a comparison with an expected list
        // checks the order as well.
        QStringList codes;
        for (const TSubAppInfo* info : SubApps::SubAppList())
            codes << info->shortCode;
        return codes;
    }

    KVTest::TempInstallation install;
    QTemporaryDir drives;
    std::shared_ptr<RecordingEnvUpdate> env = std::make_shared<RecordingEnvUpdate>();
};
