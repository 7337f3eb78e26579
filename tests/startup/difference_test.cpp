// Regional difference packages applied to a sub-application from small fixture trees.
#include "KVTestSupport.h"

#include "core/f_DataVO.h"
#include "platform/IniFile.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_NewDifference.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The texts reach the XML as given, without escaping, so a test that wants markup characters in a
// value has to escape them itself. A type other than the integer, boolean or float names, such as
// an empty one, is used here for plain strings.
struct Param
{
    QString name, type, value;
};
// Type "0" names a single file and "1" a folder whose contents are copied with their subfolders.
// The target is relative to the sub-application's folder, and an empty target means that folder
// itself.
struct DiffFile
{
    QString name, type, targetDir;
};

// Each test gets a temporary installation with one registered sub-application. It writes packages
// with package(), applies them with run(), and then checks the three results: parameters in bag,
// files copied below app, and the record of the last run in cookie.ini.
class Difference : public ::testing::Test
{
protected:
    // The frame code and the sub-application registry are global to the process, so both are set
    // afresh for each test. The body may already use app, because the default member initialisers
    // run before it.
    Difference()
    {
        KVRuntime::SetFrameAppCode(QStringLiteral("A01"));
        SubApps::Clear();
        TSubAppInfo info;
        info.code = QStringLiteral("12345678901234");
        info.shortCode = QStringLiteral("01001");
        info.version = QStringLiteral("1.0");
        info.path = app;
        SubApps::RegisterSubApp(info);
        // This raw pointer does not own the parameters. A test that clears the registry and
        // registers again must fetch it again, or it would look at the parameters of the former
        // entry.
        bag = SubApps::GetpSubAppInfo(code)->params.get();
    }
    // Without this the entry, whose path lies in a temporary installation, would stay registered
    // for whatever test runs next in the process.
    ~Difference() override { SubApps::Clear(); }

    QString diff(const QString& folder) const
    {
        return app + QStringLiteral("AppComs/difference/") + folder;
    }

    // A difference file in a folder of the difference root; every package also sets "who".
    void package(const QString& folder, const QString& zcode, QList<Param> params,
                 const QList<DiffFile>& files = {},
                 const QString& fileName = QStringLiteral("SysDifference.xml"))
    {
        // Put first so that the package marks itself before its other parameters are set. Packages
        // applied later overwrite the mark, so "who" ends up naming the last one applied.
        params.prepend({QStringLiteral("who"), QString(), folder});
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"GBK\"?><DIFF ZCODE=\"" + zcode.toUtf8() +
                         "\"><DIFF-PARAMETERS>";
        for (const Param& p : params)
            xml += "<DIFF-PARAMETER><NAME>" + p.name.toUtf8() + "</NAME><TYPE>" + p.type.toUtf8() +
                   "</TYPE><VALUE>" + p.value.toUtf8() + "</VALUE></DIFF-PARAMETER>";
        xml += "</DIFF-PARAMETERS><DIFF-FILES>";
        for (const DiffFile& f : files)
            xml += "<DIFF-FILE><NAME>" + f.name.toUtf8() + "</NAME><TYPE>" + f.type.toUtf8() +
                   "</TYPE><TARGETDIR>" + f.targetDir.toUtf8() + "</TARGETDIR></DIFF-FILE>";
        xml += "</DIFF-FILES></DIFF>";
        KVTest::writeFile(diff(folder) + u'/' + fileName, xml);
    }

    // Builds a new engine each time, so anything one run knows of an earlier one must come from
    // cookie.ini or the registry. The return value tells success, while applied tells whether the
    // run counted as a change: an unchanged repeat returns true with applied false.
    bool run(const QString& area, bool& applied, const QString& params = QString(),
             bool force = false)
    {
        TDifferenceImpl engine(area, true);
        return engine.ApplyForSubApp(code, force, params, dmCopyFiles | dmSetParams, applied);
    }

    // Reads the file on each call, so a test sees what the latest run wrote and not a cached
    // value.
    QString state(const char* key) const
    {
        return IniFile::read(app + QStringLiteral("cookie.ini"), QStringLiteral("Difference"),
                             QString::fromUtf8(key));
    }

    // Must stay ahead of app: members are initialised in declaration order, and app takes its path
    // from install.
    KVTest::TempInstallation install;
    // The closing slash is needed, because the paths below are formed by plain concatenation.
    const QString app = install.file(QStringLiteral("Sub/"));
    const QString code = QStringLiteral("12345678901234");
    TDataVO* bag = nullptr;
};

} // namespace

// For area 420100 the packages apply in the order default, 42, 4201-x, since 42 and 4201 are both
// prefixes of the area and the text after the hyphen plays no part in the match. 4202 is no prefix
// and stays out. Both matching areas deliver Data/x.txt, so its content shows that the longer code
// was copied last.
TEST_F(Difference, AppliesDefaultThenWiderThenNarrowerAreas)
{
    package(QStringLiteral("default"), QString(), {{"fromDefault", "integer", "1"}},
            {{"tpl", "1", "Templates"}});
    KVTest::writeFile(diff("default/tpl/a.txt"), "a");
    KVTest::writeFile(diff("default/tpl/sub/b.txt"), "b");
    package(QStringLiteral("42"), QStringLiteral("42"), {{"from42", "integer", "1"}},
            {{"x.txt", "0", "Data"}});
    KVTest::writeFile(diff("42/x.txt"), "42");
    package(QStringLiteral("4201-x"), QStringLiteral("4201"), {}, {{"x.txt", "0", "Data"}});
    KVTest::writeFile(diff("4201-x/x.txt"), "4201");
    package(QStringLiteral("4202"), QStringLiteral("4202"), {{"from4202", "integer", "1"}});

    bool applied = false;
    ASSERT_TRUE(run(QStringLiteral("420100"), applied));
    EXPECT_TRUE(applied);
    EXPECT_EQ(bag->getIntParameter(QStringLiteral("fromDefault")), 1);
    EXPECT_EQ(bag->getIntParameter(QStringLiteral("from42")), 1);
    // A tag of -1 means the parameter does not exist at all, which a default value from a getter
    // could not tell apart.
    EXPECT_EQ(bag->tagOf(QStringLiteral("from4202")), -1);
    EXPECT_EQ(bag->getStringParameter(QStringLiteral("who")), u"4201-x");
    EXPECT_EQ(KVTest::readFile(app + QStringLiteral("Data/x.txt")), "4201");
    EXPECT_EQ(KVTest::readFile(app + QStringLiteral("Templates/a.txt")), "a");
    EXPECT_EQ(KVTest::readFile(app + QStringLiteral("Templates/sub/b.txt")), "b");
    // The copy must leave no file behind under its temporary name.
    EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("Data/x.txt.~tmp")));
    // The record keeps two codes: the longest package code that matched, 4201, and the full area
    // asked for, 420100.
    EXPECT_EQ(state("lastDirZonecode"), u"4201");
    EXPECT_EQ(state("lastRevenueCode"), u"420100");
    EXPECT_EQ(state("lastFrameCode"), u"A01");
    EXPECT_EQ(state("lastVersion"), u"1.0");
}

// Here the two-digit package 44 is passed over, although 42 is taken for areas below it in the
// other tests. Of the area 440305 only 4403 and 440305 itself count, and the sibling 440306 shares
// no more than a part of the code.
TEST_F(Difference, NoInheritAreaTakesOnlyItsOwnPrefixes)
{
    package(QStringLiteral("44"), QStringLiteral("44"), {{"from44", "integer", "1"}});
    package(QStringLiteral("4403"), QStringLiteral("4403"), {{"from4403", "integer", "1"}});
    package(QStringLiteral("440305-a"), QStringLiteral("440305"), {});
    package(QStringLiteral("440306"), QStringLiteral("440306"), {{"fromSibling", "integer", "1"}});

    bool applied = false;
    ASSERT_TRUE(run(QStringLiteral("440305"), applied));
    EXPECT_EQ(bag->tagOf(QStringLiteral("from44")), -1);
    EXPECT_EQ(bag->getIntParameter(QStringLiteral("from4403")), 1);
    EXPECT_EQ(bag->tagOf(QStringLiteral("fromSibling")), -1);
    EXPECT_EQ(bag->getStringParameter(QStringLiteral("who")), u"440305-a");
    EXPECT_EQ(state("lastDirZonecode"), u"440305");
}

// Between the runs the copied file and the parameter are both removed, so what comes back shows
// what the second run did. Parameters live in memory and are set on every run, whereas files are
// copied again only after a change.
TEST_F(Difference, UnchangedSecondRunSetsParametersButCopiesNothing)
{
    package(QStringLiteral("42"), QStringLiteral("42"), {{"p", "", "v"}}, {{"x.txt", "0", ""}});
    KVTest::writeFile(diff("42/x.txt"), "42");
    bool applied = false;
    ASSERT_TRUE(run(QStringLiteral("4201"), applied, QStringLiteral("GDSVer=2;")));
    ASSERT_TRUE(applied);
    // Kept as raw bytes, so that even a rewrite of the same keys in another form would be noticed.
    const QByteArray stateBefore = KVTest::readFile(app + QStringLiteral("cookie.ini"));
    QFile::remove(app + QStringLiteral("x.txt"));
    bag->delParameter(QStringLiteral("p"));

    ASSERT_TRUE(run(QStringLiteral("4201"), applied, QStringLiteral("GDSVer=2;")));
    EXPECT_FALSE(applied);
    EXPECT_EQ(bag->getStringParameter(QStringLiteral("p")), u"v");
    EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("x.txt")));
    EXPECT_EQ(KVTest::readFile(app + QStringLiteral("cookie.ini")), stateBefore);

    // A new area counts as a change: the files come again.
    ASSERT_TRUE(run(QStringLiteral("4202"), applied, QStringLiteral("GDSVer=2;")));
    EXPECT_TRUE(applied);
    EXPECT_EQ(KVTest::readFile(app + QStringLiteral("x.txt")), "42");
}

// The folder 4201-x holds a file whose ZCODE is 4202, and that contradiction makes the run fail.
// The second file in the same folder is correct, yet its parameter must not be set either, and no
// cookie.ini may appear, so the failed run leaves no record of having been applied.
TEST_F(Difference, MisplacedPackageFailsAndLeavesTheStateAlone)
{
    // Registers the sub-application anew, because the fixture's entry names no difference files of
    // its own and this case needs two.
    SubApps::Clear();
    TSubAppInfo info;
    info.code = code;
    info.path = app;
    info.diffFileNames = QStringLiteral("SysDifference.xml, Extra.xml");
    SubApps::RegisterSubApp(info);
    bag = SubApps::GetpSubAppInfo(code)->params.get();

    package(QStringLiteral("4201-x"), QStringLiteral("4202"), {{"wrong", "integer", "1"}});
    package(QStringLiteral("4201-x"), QStringLiteral("4201"), {{"extra", "integer", "1"}}, {},
            QStringLiteral("Extra.xml"));
    // Starts as true so that the later check proves the engine itself reset it.
    bool applied = true;
    EXPECT_FALSE(run(QStringLiteral("420100"), applied));
    EXPECT_FALSE(applied);
    EXPECT_EQ(bag->tagOf(QStringLiteral("wrong")), -1);
    EXPECT_EQ(bag->tagOf(QStringLiteral("extra")), -1);
    EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("cookie.ini")));
    EXPECT_TRUE(KVTest::readLines(KVRuntime::DebugLogFile())
                    .join(u'\n')
                    .contains(QStringLiteral("配置有误：目标位置[ZCODE]")));
}

// Type names and boolean words match in either case. An integer that cannot be read is stored as 0
// and an unknown boolean word as false. The text is decoded twice: the XML parser turns
// "a&amp;amp;b" into "a&amp;b", and the engine then makes "a&b" of it.
TEST_F(Difference, ParameterTypesAndEscapedTexts)
{
    package(QStringLiteral("default"), QString(),
            {{"i1", "Integer", "abc"},
             {"i2", "INTEGER", "12"},
             {"b1", "boolean", "True"},
             {"b2", "Boolean", "1"},
             {"b3", "boolean", "maybe"},
             {"b4", "boolean", "FALSE"},
             {"f", "float", "1.5"},
             {"t", "other", "a&amp;amp;b &amp;lt;c&amp;gt;"}});
    bool applied = false;
    // An empty area matches no regional folder, but the default package still applies.
    ASSERT_TRUE(run(QString(), applied));
    EXPECT_EQ(bag->tagOf(QStringLiteral("i1")), int(dvtInteger));
    // The default of -1 differs from the expected 0, so the check can only pass on a stored value.
    // The boolean checks below pass true as default for the same reason.
    EXPECT_EQ(bag->getIntParameter(QStringLiteral("i1"), -1), 0);
    EXPECT_EQ(bag->getIntParameter(QStringLiteral("i2")), 12);
    EXPECT_TRUE(bag->getBoolParameter(QStringLiteral("b1")));
    EXPECT_TRUE(bag->getBoolParameter(QStringLiteral("b2")));
    EXPECT_EQ(bag->tagOf(QStringLiteral("b3")), int(dvtBoolean));
    EXPECT_FALSE(bag->getBoolParameter(QStringLiteral("b3"), true));
    EXPECT_FALSE(bag->getBoolParameter(QStringLiteral("b4"), true));
    EXPECT_EQ(bag->getStringParameter(QStringLiteral("t")), u"a&b <c>");
}

// Five of the six entries lead out of the sub-application or name their source in a refused way,
// so the run as a whole fails. The last one, Data\..\Ok, stays inside once resolved and is still
// copied, which shows that a refused entry does not stop those after it.
TEST_F(Difference, TargetsOutsideTheSubApplicationAreRefused)
{
    KVTest::writeFile(diff("default/x.txt"), "x");
    // A file beside the package folder, read through a name that leads out of it.
    KVTest::writeFile(diff("y.txt"), "y");
    // Data has to exist, since otherwise Data/../y.txt might fail for want of the folder and the
    // test would pass without any refusal.
    ASSERT_TRUE(QDir().mkpath(app + QStringLiteral("Data")));
    package(QStringLiteral("default"), QString(), {},
            {{"x.txt", "0", "C:\\Windows"},
             {"x.txt", "0", "..\\.."},
             {"..\\..\\..\\x.txt", "0", ""},
             {"..\\y.txt", "0", "Data"},
             {"\\x.txt", "0", ""},
             {"x.txt", "0", "Data\\..\\Ok"}});
    bool applied = false;
    EXPECT_FALSE(run(QString(), applied));
    EXPECT_EQ(KVTest::readFile(app + QStringLiteral("Ok/x.txt")), "x");
    EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("y.txt")));
    EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("x.txt")));
    EXPECT_FALSE(QFileInfo::exists(install.file(QStringLiteral("x.txt"))));
    // An absolute Windows target could be mapped to the folder that stands for drive C, so that
    // place is checked as well.
    EXPECT_FALSE(QFileInfo::exists(
        QDir::homePath() + QStringLiteral("/.local/share/KVPortal/drives/C/Windows/x.txt")));
}

// The program runs as A03, yet the folder A02 is the one applied, while the record keeps A03.
// Below it user type 2 selects DS_Differ and leaves GS_Differ alone, so the path taken is 42,
// 42/A02, 42/A02/DS_Differ.
TEST_F(Difference, FrameAndUserTypeFolders)
{
    KVRuntime::SetFrameAppCode(QStringLiteral("A03"));
    package(QStringLiteral("42"), QStringLiteral("42"), {});
    package(QStringLiteral("42/A02"), QStringLiteral("42"), {{"frame", "", "A02"}});
    package(QStringLiteral("42/A02/DS_Differ"), QStringLiteral("42"), {{"type", "", "DS"}});
    package(QStringLiteral("42/A02/GS_Differ"), QStringLiteral("42"), {{"type", "", "GS"}});

    TDifferenceImpl engine(QStringLiteral("4201"), true);
    EXPECT_EQ(engine.UserType(code, QStringLiteral("GDSVer=7;")), 1);
    EXPECT_EQ(engine.UserType(code, QStringLiteral("GDSVer=2;")), 2);

    bool applied = false;
    ASSERT_TRUE(run(QStringLiteral("4201"), applied, QStringLiteral("GDSVer=2;")));
    EXPECT_EQ(bag->getStringParameter(QStringLiteral("frame")), u"A02");
    EXPECT_EQ(bag->getStringParameter(QStringLiteral("type")), u"DS");
    EXPECT_EQ(state("lastUserType"), u"2");
    EXPECT_EQ(state("lastFrameCode"), u"A03");

    // The sub-application's own inner version type stands in where no valid type is given.
    ASSERT_TRUE(IniFile::write(app + QStringLiteral("AppComs/KVStatic.cfg"), "StaticInfo",
                               "InnerVerType", "2"));
    // Types 1 and 3 are taken as given, while 4 and an empty text fall back to the 2 just written
    // to KVStatic.cfg.
    for (const auto& [params, type] : {std::pair{"GDSVer=1;", 1}, std::pair{"GDSVer=3;", 3},
                                       std::pair{"GDSVer=4;", 2}, std::pair{"", 2}})
        EXPECT_EQ(engine.UserType(code, QLatin1String(params)), type) << params;
}

// NONE has four letters and comes first but belongs to another code, and LONGER fits but is
// longer. SUB1 and SUB2 are equally short, so the earlier in the file wins.
TEST_F(Difference, SubSystemFolderIsTheShortestMatchingKeyAndCountsOnlyWithItsOwnFile)
{
    package(QStringLiteral("42"), QStringLiteral("42"), {});
    // Keys in file order: one naming a sub-system not installed, then three that cover ours.
    KVTest::writeFile(diff(QStringLiteral("42/zxtcplb.ini")),
                      "[system]\nNONE=99999999999999\nLONGER=12345678901234\n"
                      "SUB1=12345678901234\nSUB2=12345678901234\n");
    for (const char* folder : {"NONE", "LONGER", "SUB1", "SUB2"})
        package(QStringLiteral("42/") + folder, QStringLiteral("42"), {{"sub", "", folder}});
    bool applied = false;
    ASSERT_TRUE(run(QStringLiteral("4201"), applied, QStringLiteral("GDSVer=7;")));
    EXPECT_EQ(bag->getStringParameter(QStringLiteral("sub")), u"SUB1");

    // Without a file of its own the folder is passed over with the user-type folder inside it.
    bag->delParameter(QStringLiteral("sub"));
    // SUB2 still has its own file, yet it does not step in for SUB1: the choice of folder is made
    // first, and only then is its file looked for.
    ASSERT_TRUE(QFile::remove(diff(QStringLiteral("42/SUB1/SysDifference.xml"))));
    package(QStringLiteral("42/SUB1/GS_Differ"), QStringLiteral("42"), {{"type", "", "GS"}});
    ASSERT_TRUE(run(QStringLiteral("4201"), applied, QStringLiteral("GDSVer=7;")));
    EXPECT_EQ(bag->tagOf(QStringLiteral("sub")), -1);
    EXPECT_EQ(bag->tagOf(QStringLiteral("type")), -1);
}
