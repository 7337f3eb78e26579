// The one reader of outside XML: each bound read just under and refused just over, by name and
// with the bound passed; a DOCTYPE refused wherever the reader would meet one; within the bounds
// it reads as before (GBK, parser errors).
#include "KVTestSupport.h"
#include "core/Gbk.h"
#include "foundation/GbkXml.h"
#include "foundation/f_BaseTaskDll.h"

#include <QTemporaryDir>

#include <span>

#include <gtest/gtest.h>

namespace {

QString repeated(const char* piece, qsizetype count)
{
    return QString::fromLatin1(piece).repeated(count);
}

// Elements nested `depth` deep.
QString nested(int depth)
{
    return repeated("<n>", depth) + repeated("</n>", depth);
}

// A root holding `children` empty elements: children + 1 nodes.
QString flat(qsizetype children)
{
    return QStringLiteral("<r>") + repeated("<e/>", children) + QStringLiteral("</r>");
}

// A root with one attribute filled up to `bytes` bytes in all.
QString sized(qsizetype bytes)
{
    const QString head = QStringLiteral("<r a=\"");
    const QString tail = QStringLiteral("\"/>");
    return head + QString(bytes - head.size() - tail.size(), u'x') + tail;
}

// An element carrying `count` attributes.
QString wide(qsizetype count)
{
    QString element = QStringLiteral("<r");
    for (qsizetype i = 0; i < count; ++i)
        element += QStringLiteral(" a%1=\"\"").arg(i);
    return element + QStringLiteral("/>");
}

// The menu of the reproduction: a 4,000-character entity referred to 200,000 times, 604 KB that
// the parser would expand to 800 million characters.
QByteArray entityMenu()
{
    return "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<!DOCTYPE MENUCONFIG [<!ENTITY e \"" +
           QByteArray(4000, 'x') + "\">]>\r\n<MENUCONFIG><POSTTION><CODE>" +
           QByteArray("&e;").repeated(200000) + "</CODE></POSTTION></MENUCONFIG>";
}

struct BoundCase
{
    const char* name;
    QString text;
    // Empty: the text is read; else what the refusal says after the source's name.
    QString refusal;
};

// Parses each case's text as a sub-application's menu file: read, or refused with the sentence
// that names the file. What is read holds no DOCTYPE.
void expectReadOrRefused(std::span<const BoundCase> cases)
{
    const QString source = QStringLiteral("文件[Apps/Home/Menu.xml]");
    for (const BoundCase& c : cases) {
        QDomDocument doc;
        QString error;
        const bool read = ParseXmlText(c.text, doc, error, source);
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(read) << c.name << ": " << error.toStdString();
            EXPECT_TRUE(doc.doctype().name().isEmpty()) << c.name;
        } else {
            EXPECT_FALSE(read) << c.name;
            EXPECT_EQ(error, source + c.refusal) << c.name;
        }
    }
}

} // namespace

TEST(OutsideXml, EachBoundReadsJustUnderAndRefusesJustOverByName)
{
    using namespace OutsideXml;
    const BoundCase cases[] = {
        {.name = "depth at the bound", .text = nested(MaxDepth), .refusal = {}},
        {.name = "depth past the bound",
         .text = nested(MaxDepth + 1),
         .refusal = QStringLiteral("嵌套超过64层 (line 1)")},
        {.name = "nodes at the bound", .text = flat(MaxNodes - 1), .refusal = {}},
        {.name = "nodes past the bound",
         .text = flat(MaxNodes),
         .refusal = QStringLiteral("的节点超过100000个 (line 1)")},
        // Comments, texts and instructions are nodes as elements are.
        {.name = "comments past the bound",
         .text = QStringLiteral("<r>") + repeated("<!---->", MaxNodes) + QStringLiteral("</r>"),
         .refusal = QStringLiteral("的节点超过100000个 (line 1)")},
        {.name = "texts past the bound",
         .text = QStringLiteral("<r>") + repeated("x<![CDATA[y]]>", MaxNodes / 2 + 1) +
                 QStringLiteral("</r>"),
         .refusal = QStringLiteral("的节点超过100000个 (line 1)")},
        {.name = "size at the bound", .text = sized(MaxBytes), .refusal = {}},
        {.name = "size past the bound",
         .text = sized(MaxBytes + 1),
         .refusal = QStringLiteral("过大（8388609字节，最多8388608字节）")},
    };
    const QString source = QStringLiteral("文件[Apps/Home/Menu.xml]");
    for (const BoundCase& c : cases) {
        QDomDocument doc;
        QString error;
        const bool read = ParseXmlBytes(Gbk::encode(c.text), doc, error, source);
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(read) << c.name << ": " << error.toStdString();
            EXPECT_FALSE(doc.documentElement().isNull()) << c.name;
        } else {
            EXPECT_FALSE(read) << c.name;
            EXPECT_EQ(error, source + c.refusal) << c.name;
            EXPECT_TRUE(doc.documentElement().isNull()) << c.name;
        }
    }
}

// Prefixed names, declared or not, are read the way the document parser reads them: a prefix
// neither hides a text's depth or nodes from the bounds nor stops a text the parser reads.
TEST(OutsideXml, PrefixedNamesDeclaredOrNotCountAsTheParserReadsThem)
{
    using namespace OutsideXml;
    const auto deep = [](const char* open, const char* close, int depth) {
        return repeated(open, depth) + repeated(close, depth);
    };
    const QString declare = QStringLiteral("<x:m xmlns:x=\"urn:kv\">");
    const BoundCase cases[] = {
        {.name = "undeclared prefix past the depth bound",
         .text = deep("<x:a>", "</x:a>", MaxDepth + 1),
         .refusal = QStringLiteral("嵌套超过64层 (line 1)")},
        {.name = "declared prefix past the depth bound",
         .text = declare + deep("<x:a>", "</x:a>", MaxDepth) + QStringLiteral("</x:m>"),
         .refusal = QStringLiteral("嵌套超过64层 (line 1)")},
        {.name = "unprefixed past the depth bound",
         .text = deep("<a>", "</a>", MaxDepth + 1),
         .refusal = QStringLiteral("嵌套超过64层 (line 1)")},
        {.name = "undeclared prefix past the node bound",
         .text = QStringLiteral("<y:r>") + repeated("<y:e/>", MaxNodes) + QStringLiteral("</y:r>"),
         .refusal = QStringLiteral("的节点超过100000个 (line 1)")},
        {.name = "undeclared prefixes within the bounds",
         .text = QStringLiteral("<x:menu><y:item z:code=\"02-01\">首页</y:item></x:menu>"),
         .refusal = {}},
        {.name = "declared prefix within the bounds",
         .text = declare + deep("<x:a>", "</x:a>", MaxDepth - 1) + QStringLiteral("</x:m>"),
         .refusal = {}},
        // Attributes are nodes of the document, and what a wide file costs.
        {.name = "attributes past the node bound",
         .text = QStringLiteral("<r>") + repeated("<e a=\"\" b=\"\" c=\"\"/>", MaxNodes / 4) +
                 QStringLiteral("<e/></r>"),
         .refusal = QStringLiteral("的节点超过100000个 (line 1)")},
    };
    expectReadOrRefused(cases);
    // What the reader cannot read to its end is refused with its reason and place, even where
    // the part before that point is within the bounds.
    QDomDocument doc;
    QString error;
    EXPECT_FALSE(ParseXmlText(QStringLiteral("<a><b></a>"), doc, error, QString()));
    EXPECT_TRUE(error.endsWith(QStringLiteral("(line 1, column 10)"))) << error.toStdString();
}

// The reproductions of a sub-application's menu file: nested a hundred thousand deep, and a flat
// one of two million elements. Both are refused before the document parser sees them.
TEST(OutsideXml, DeepAndWideFilesAreRefusedByTheirFileName)
{
    QTemporaryDir folder;
    const QString deep = folder.filePath(QStringLiteral("Menu.xml"));
    const QString wide = folder.filePath(QStringLiteral("Wide.xml"));
    ASSERT_TRUE(KVTest::writeFile(deep, nested(100000).toLatin1()));
    ASSERT_TRUE(KVTest::writeFile(wide, flat(2000000).toLatin1()));
    QDomDocument doc;
    QString error;
    EXPECT_FALSE(LoadXmlFile(deep, doc, error));
    EXPECT_EQ(error, deep + QStringLiteral("嵌套超过64层 (line 1)"));
    EXPECT_FALSE(LoadXmlFile(wide, doc, error));
    EXPECT_EQ(error, wide + QStringLiteral("的节点超过100000个 (line 1)"));
    // A file past the size bound is refused before it is read.
    const QString large = folder.filePath(QStringLiteral("Large.xml"));
    ASSERT_TRUE(KVTest::writeFile(large, sized(OutsideXml::MaxBytes + 10).toLatin1()));
    EXPECT_FALSE(LoadXmlFile(large, doc, error));
    EXPECT_EQ(error, large + QStringLiteral("过大（8388618字节，最多8388608字节）"));
    // The bound is of the file's bytes, not of the characters they decode to.
    const QString wideCharacters = folder.filePath(QStringLiteral("Characters.xml"));
    ASSERT_TRUE(KVTest::writeFile(
        wideCharacters,
        (QStringLiteral("<r>") + QString(3000000, QChar(0x9996)) + QStringLiteral("</r>"))
            .toUtf8()));
    EXPECT_FALSE(LoadXmlFile(wideCharacters, doc, error));
    EXPECT_EQ(error, wideCharacters + QStringLiteral("过大（9000007字节，最多8388608字节）"));
    // Without a name the text is called what it is.
    EXPECT_FALSE(ParseXmlText(nested(65), doc, error, QString()));
    EXPECT_EQ(error, QStringLiteral("XML文本嵌套超过64层 (line 1)"));
}

TEST(OutsideXml, WithinTheBoundsTextsReadAsBefore)
{
    QDomDocument doc;
    QString error;
    // GBK bytes named by the declaration.
    const QByteArray gbk = Gbk::encode(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><menu><name>首页</name></menu>"));
    ASSERT_TRUE(ParseXmlBytes(gbk, doc, error)) << error.toStdString();
    EXPECT_EQ(doc.documentElement().firstChildElement().text(), QStringLiteral("首页"));
    // A text that is no XML keeps the parser's reason and position.
    EXPECT_FALSE(ParseXmlBytes("<menu><name></menu>", doc, error));
    EXPECT_TRUE(error.contains(QStringLiteral("(line 1, column"))) << error.toStdString();
    // An instruction that would not read back once written is still refused.
    EXPECT_FALSE(ParseXmlBytes("<r><?a`?></r>", doc, error));
    EXPECT_TRUE(error.contains(QStringLiteral("invalid processing instruction")))
        << error.toStdString();
}

// Entities let a small text grow without bound, so no text may declare any: every form of a
// DOCTYPE is refused by name with where it begins, before the reader expands a thing; the same
// words in comments, sections and instructions are only text.
TEST(OutsideXml, EveryDeclarationIsRefusedWhereItBeginsAndTheSameWordsInTextAreRead)
{
    const QString tenfold = QStringLiteral("&a;").repeated(10);
    const BoundCase cases[] = {
        {.name = "an entity of the internal subset",
         .text = QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY a \"aaaa\">]>"
                                "<r>&a;&a;</r>"),
         .refusal = QStringLiteral("含有DOCTYPE等声明 (line 2, column 1)")},
        {.name = "nested entities",
         .text = QStringLiteral("<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"%1\">"
                                "<!ENTITY c \"%2\">]><r>&c;</r>")
                     .arg(tenfold, QString(tenfold).replace(u'a', u'b')),
         .refusal = QStringLiteral("含有DOCTYPE等声明 (line 1, column 1)")},
        {.name = "an entity in an attribute value",
         .text = QStringLiteral("<!DOCTYPE r [<!ENTITY a \"aaaa\">]><r v=\"%1\"/>").arg(tenfold),
         .refusal = QStringLiteral("含有DOCTYPE等声明 (line 1, column 1)")},
        {.name = "a parameter entity",
         .text =
             QStringLiteral("<!DOCTYPE r [<!ENTITY % p \"<!ENTITY a 'aaaa'>\">%p;%p;]><r>&a;</r>"),
         .refusal = QStringLiteral("含有DOCTYPE等声明 (line 1, column 1)")},
        {.name = "an external identifier",
         .text = QStringLiteral("<!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r/>"),
         .refusal = QStringLiteral("含有DOCTYPE等声明 (line 1, column 1)")},
        {.name = "a bare DOCTYPE after a comment and an instruction",
         .text = QStringLiteral("<!-- > --><?pi >?>\r\n  <!DOCTYPE r><r/>"),
         .refusal = QStringLiteral("含有DOCTYPE等声明 (line 2, column 3)")},
        {.name = "an entity declared outside a DOCTYPE",
         .text = QStringLiteral("<!ENTITY a \"aaaa\"><r>&a;</r>"),
         .refusal = QStringLiteral("含有DOCTYPE等声明 (line 1, column 1)")},
        {.name = "the words in a comment, a section, an instruction and a value",
         .text = QStringLiteral("<r v=\"&lt;!DOCTYPE r&gt;\"><!-- <!DOCTYPE r> -->"
                                "<![CDATA[<!DOCTYPE r [<!ENTITY a \"a\">]>]]>"
                                "<?pi <!DOCTYPE r>?>&amp;&#65;</r>"),
         .refusal = {}},
    };
    expectReadOrRefused(cases);
}

// Each attribute of an element is compared with every one before it, by the bound check's
// reader and the document parser alike: an element wider than the bound is refused before
// either reads it, at the line where its tag begins; quoted values are counted whole, whatever
// quotes and brackets they hold.
TEST(OutsideXml, ElementsWiderThanTheAttributeBoundAreRefusedWhereTheirTagBegins)
{
    using namespace OutsideXml;
    QString quoted = QStringLiteral("<r");
    for (int i = 0; i < MaxAttributes; ++i)
        quoted +=
            (i % 2 ? QStringLiteral(" a%1='\"x>\"'\n") : QStringLiteral(" a%1=\"'x>'\"\n")).arg(i);
    const BoundCase cases[] = {
        {.name = "attributes at the bound", .text = wide(MaxAttributes), .refusal = {}},
        {.name = "attributes past the bound",
         .text = wide(MaxAttributes + 1),
         .refusal = QStringLiteral("的元素属性超过256个 (line 1)")},
        {.name = "past the bound on a later line",
         .text = QStringLiteral("<m>\n<e/>\n") + wide(MaxAttributes + 1) + QStringLiteral("</m>"),
         .refusal = QStringLiteral("的元素属性超过256个 (line 3)")},
        {.name = "values holding the other quote and brackets, at the bound",
         .text = quoted + QStringLiteral("/>"),
         .refusal = {}},
        {.name = "the same elements side by side, each at the bound",
         .text = QStringLiteral("<m>") + wide(MaxAttributes).repeated(8) + QStringLiteral("</m>"),
         .refusal = {}},
    };
    expectReadOrRefused(cases);
}

// The reproductions: the entity menu and an element of 99,000 attributes, which the two readers
// took 3 GB and 45 s over. Both are refused by the file's name, through the document reader and
// the streaming readers' entry alike.
TEST(OutsideXml, EntityAndWideFilesAreRefusedByTheirFileName)
{
    QTemporaryDir folder;
    const QString entities = folder.filePath(QStringLiteral("Menu.xml"));
    const QString wideFile = folder.filePath(QStringLiteral("Wide.xml"));
    ASSERT_TRUE(KVTest::writeFile(entities, entityMenu()));
    ASSERT_TRUE(KVTest::writeFile(wideFile, wide(99000).toLatin1()));
    const struct
    {
        QString file;
        QString refusal;
    } cases[] = {{entities, entities + QStringLiteral("含有DOCTYPE等声明 (line 2, column 1)")},
                 {wideFile, wideFile + QStringLiteral("的元素属性超过256个 (line 1)")}};
    for (const auto& c : cases) {
        QDomDocument doc;
        QString error;
        EXPECT_FALSE(LoadXmlFile(c.file, doc, error));
        EXPECT_EQ(error, c.refusal);
        QString text;
        EXPECT_FALSE(ReadXmlFileText(c.file, text, error));
        EXPECT_EQ(error, c.refusal);
    }
}

// The task library's answer package is outside XML too: the files an entity would name are not
// taken from it.
TEST(OutsideXml, TaskPackagesWithEntitiesNameNoFiles)
{
    const QString package = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"GBK\"?><!DOCTYPE Packages [<!ENTITY f \"/etc/passwd\">]>"
        "<Packages><Package><Files><File>&f;</File></Files></Package></Packages>");
    QStringList files;
    EXPECT_FALSE(TBaseTaskDll::ParsePackageFiles(package, files));
    EXPECT_TRUE(files.isEmpty()) << files.join(u',').toStdString();
}
