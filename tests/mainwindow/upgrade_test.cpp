// The manual-upgrade prompt: version order, the rule file's matching and the dialog's links.
#include "KVTestSupport.h"
#include "company/f_CommonUnit.h"
#include "mainwindow/f_UpgradePrompt.h"

#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// Checks the steps that lead a user to a manual upgrade package: comparing version texts, picking
// an address from a rule file and offering it in a dialog. The fixture writes rule lines into a
// temporary installation and matches them with fixed codes and a fixed date, so a test varies only
// the rules and the installed versions. The dialog test feeds the same rule format through Prepare
// to a click, with a recording function in place of a browser.
TEST(UpgradeRules, VersionsCompareAsNumbers)
{
    struct Row
    {
        const char* a;
        const char* b;
        int order; // sign of a compared with b
    };
    // A text that does not count as a version ranks below 0.0.0, and two such texts are equal: 1.2
    // has too few parts, and 1.2.3000 is refused as well. A leading v and leading zeros do not
    // matter, so v10.2.15 equals 10.2.015.
    const Row rows[] = {
        {"3.10.0", "3.9.0", 1}, // not as texts
        {"100.0.0", "99.0.0", 1},  {"v10.2.15", "10.2.015", 0},
        {"2.0.1", "2.0.0", 1},     {"1.2", "0.0.0", -1}, // no version comes first
        {"1.2.3000", "0.0.0", -1}, {"1.2", "1.2.3000", 0},
    };
    for (const Row& row : rows) {
        const int order = CompareVersion(QLatin1String(row.a), QLatin1String(row.b));
        EXPECT_EQ((order > 0) - (order < 0), row.order) << row.a << " vs " << row.b;
    }
}

class UpgradeRuleFile : public ::testing::Test
{
protected:
    // Every call writes to the same path, so finish matching one rule set before writing the next.
    QString rules(const QStringList& lines)
    {
        const QString file = m_install.file(QStringLiteral("UpdateUrlRule.cfg"));
        EXPECT_TRUE(KVTest::writeFile(file, lines.join(u'\n').toUtf8()));
        return file;
    }
    TMatchedUrl match(const QString& file, const char* installed)
    {
        return GetMatchedURL(file, QStringLiteral("3301"), QStringLiteral("A01"),
                             QStringLiteral("GD"), QLatin1String(installed), today);
    }
    KVTest::TempInstallation m_install;
    // A fixed day keeps the date windows in the rules from depending on the clock.
    const QDate today{2026, 12, 14};
};

TEST_F(UpgradeRuleFile, RangesDatesAndMirrors)
{
    // Inside a mirror address &eq% stands for an equals sign, since a plain one already parts dx
    // or wt from its address: A&eq%1 becomes A=1. The url member keeps the raw text.
    const QString mirrors = QStringLiteral("dx=A&eq%1;wt=B&eq%2");
    const QString rule = QStringLiteral("3301|||P1=1.0.0_2.0.0|20261201_20261231|") + mirrors;
    const QString file = rules({rule});
    const TMatchedUrl hit = match(file, "P1=1.5.0");
    EXPECT_EQ(hit.url, mirrors);
    EXPECT_EQ(hit.dxUrl, QStringLiteral("A=1"));
    EXPECT_EQ(hit.wtUrl, QStringLiteral("B=2"));
    EXPECT_TRUE(match(file, "P1=2.0.1").url.isEmpty()) << "above the rule's upper version";
    EXPECT_TRUE(match(file, "P2=1.5.0").url.isEmpty()) << "the product is not installed";
    EXPECT_TRUE(match(file, "").url.isEmpty()) << "no installed list";

    struct Row
    {
        QString line;
        bool matches;
    };
    // Empty second and third fields accept whatever is asked for; filled ones must equal GD and
    // A01. A single version is a lower limit, so 1.0.0 admits 1.5.0 while 1.9.0 does not. Each
    // product listed must be installed, hence the P9 rule fails. Today is 20261214: a window that
    // ended on 20261213 or begins on 20261215 is closed.
    const Row rows[] = {
        {QStringLiteral("3301|||P1=1.0.0_2.0.0|https://a"), true},
        {QStringLiteral("3301|||https://a"), false},                          // only four fields
        {QStringLiteral("3301|||P1=1.0.0_2.0.0|20261214|x|https://a"), true}, // end date only
        {QStringLiteral("3301|||P1=1.0.0_2.0.0|20261213|https://a"), false},
        {QStringLiteral("3301|||P1=1.0.0_2.0.0|20261215_|https://a"), false},
        {QStringLiteral("3302|||P1=1.0.0_2.0.0|https://a"), false},
        {QStringLiteral("3301|gd|a01|P1=1.0.0_2.0.0|https://a"), true}, // case ignored
        {QStringLiteral("3301|XX||P1=1.0.0_2.0.0|https://a"), false},
        {QStringLiteral("3301|||P1=1.0.0_2.0.0;P9=1.0.0|https://a"), false},
        {QStringLiteral("3301|||P1=1.9.0|https://a"), false}, // above 1.5.0
        {QStringLiteral("3301|||P1=1.0.0|https://a"), true},
        {QStringLiteral("3301|||P1=1.5.0_2.0.0|https://a"), true}, // at the lower bound
        {QStringLiteral("3301|||P1=1.0.0_1.5.0|https://a"), true}, // at the upper bound
        {QStringLiteral("3301|||P1=1.5.0|https://a"), true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(!match(rules({row.line}), "P1=1.5.0").url.isEmpty(), row.matches)
            << row.line.toStdString();

    EXPECT_FALSE(match(rules({QStringLiteral("3301|||P1=3.9.0_3.10.5|https://a")}), "P1=3.10.0")
                     .url.isEmpty())
        << "3.10.0 lies between 3.9.0 and 3.10.5";
    // An installed range fits only wholly inside the rule's.
    for (const auto& [installed, fits] :
         {std::pair{"P1=1.2.0_1.8.0", true}, std::pair{"P1=1.5.0_2.5.0", false},
          std::pair{"P1=0.5.0_1.5.0", false}})
        EXPECT_EQ(!match(rules({QStringLiteral("3301|||P1=1.0.0_2.0.0|https://a")}), installed)
                       .url.isEmpty(),
                  fits)
            << installed;

    const TMatchedUrl first = match(rules({QStringLiteral("3301|||P1=1.0.0|https://first"),
                                           QStringLiteral("3301|||P1=1.0.0|https://second")}),
                                    "P1=1.5.0");
    EXPECT_EQ(first.url, QStringLiteral("https://first")) << "the first line wins";
    EXPECT_TRUE(first.dxUrl.isEmpty());
    EXPECT_TRUE(match(m_install.file(QStringLiteral("missing.cfg")), "P1=1.5.0").url.isEmpty());
}

TEST_F(UpgradeRuleFile, RuleFileOfThePrioritySubApplicationAndTheUpdateList)
{
    const QString app = m_install.file(QStringLiteral("Apps/b/"));
    ASSERT_TRUE(KVTest::writeFile(app + QStringLiteral("UpdateUrlRule.cfg"), "x"));
    const auto folders = [&](const QString& code) {
        return m_install.file(QStringLiteral("Apps/%1/").arg(code));
    };
    // Only Apps/b holds a rule file, so a is passed over. With a alone, the result falls back to
    // the program folder.
    EXPECT_EQ(GetRuleFilePath(QStringLiteral("a||b"), folders, QStringLiteral("/prog/")),
              app + QStringLiteral("UpdateUrlRule.cfg"));
    EXPECT_EQ(GetRuleFilePath(QStringLiteral("a"), folders, QStringLiteral("/prog/")),
              QStringLiteral("/prog/UpdateUrlRule.cfg"));
    // A comma parts products only outside quotes: P2 keeps its inner comma and loses the quotes.
    EXPECT_EQ(ProductVersFromUpdateList(QStringLiteral("P1=1.0.0,\"P2=2.0.0,x\",P3=3.0.0")),
              QStringLiteral("P1=1.0.0;P2=2.0.0,x;P3=3.0.0"));
}

TEST_F(UpgradeRuleFile, DialogOffersTheMirrorsAndOpensOnlyWebAddresses)
{
    QList<QUrl> opened;
    const auto open = [&](const QUrl& url) {
        opened << url;
        return true;
    };
    TUpgradeFacts facts{
        rules({QStringLiteral(
            "3301|||P1=1.0.0|dx=https://dx.example/p&eq%1;wt=https://wt.example/")}),
        QStringLiteral("3301"),
        QStringLiteral("A01"),
        QString(),
        today,
        QStringLiteral("请#32下载#13#10升级包"),
        QString(),
        QStringLiteral("https://service.example/")};
    TfrmUpgradeDownload dialog(nullptr, open);
    // Product versions go in before Prepare, which matches them against the rule file; the upgrade
    // type below is likewise set first.
    dialog.SetProductVers(QStringLiteral("P1=1.5.0"));
    dialog.Prepare(facts);
    EXPECT_TRUE(dialog.TwoLinks());
    EXPECT_EQ(dialog.lblUrlDownload->text(), QStringLiteral("电信下载"));
    EXPECT_EQ(dialog.lblwtURL->text(), QStringLiteral("网通下载"));
    // In the tips, #32 shows as a full-width space and #13#10 as one line feed.
    EXPECT_EQ(dialog.lblUpgradeTips->text(), QStringLiteral("请　下载\n升级包"));
    EXPECT_TRUE(dialog.lblUrlDownloadClick());
    EXPECT_TRUE(dialog.lblwtURLClick());
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://dx.example/p=1")),
                                   QUrl(QStringLiteral("https://wt.example/"))}));
    dialog.show();
    EXPECT_TRUE(dialog.grab().save(KVTest::outputFolder() + QStringLiteral("/upgrade_prompt.png")));

    // A plain address that is no web page is never opened; no rule: the service page.
    opened.clear();
    facts.ruleFile = rules({QStringLiteral("3301|||P1=1.0.0|file:///usr/bin/xterm")});
    // The facts still carry the configured tips, yet with type 2 the label starts with the failure
    // text.
    dialog.SetUpgradeType(QStringLiteral("2"));
    dialog.Prepare(facts);
    EXPECT_FALSE(dialog.TwoLinks());
    EXPECT_TRUE(dialog.lblwtURL->isHidden());
    EXPECT_EQ(dialog.lblUrlDownload->text(), QStringLiteral("点击下载手工升级包"));
    EXPECT_TRUE(dialog.lblUpgradeTips->text().startsWith(QStringLiteral("获取升级信息失败")));
    // The rule matches, but the scheme is file, so the click reports false and calls no opener.
    EXPECT_FALSE(dialog.lblUrlDownloadClick());
    EXPECT_TRUE(opened.isEmpty());
    facts.ruleFile.clear();
    dialog.Prepare(facts);
    // An empty rule file path matches nothing, so the address comes from the last field of the
    // facts; being https, it opens.
    EXPECT_EQ(dialog.PlainAddress(), QStringLiteral("https://service.example/"));
    EXPECT_TRUE(dialog.lblUrlDownloadClick());
}

} // namespace
