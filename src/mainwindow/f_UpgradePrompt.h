// The manual-upgrade prompt: the rule file UpdateUrlRule.cfg maps area code, edition, frame
// code, installed product versions and a date range to download addresses; the dialog offers
// one or two links to the package.
#pragma once

#include "uikit/f_CustomDlgNew.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <vector>

class QLabel;

// One item "code=from_to" of a product version list.
struct TProductVer
{
    QString raw;
    QString code;
    QString from;
    QString to;
    static TProductVer Parse(const QString& item);
};

// Items separated by ";", empty ones skipped; lookup by code without regard to case, the
// first entry of a code winning.
class TProductVerLst
{
public:
    static TProductVerLst Parse(const QString& text);
    const std::vector<TProductVer>& Entries() const { return m_entries; }
    const TProductVer* Find(const QString& code) const;

private:
    std::vector<TProductVer> m_entries;
};

// One line of the rule file.
class TURLRule
{
public:
    static TURLRule Parse(const QString& line);

    // All conditions of the rule hold for these facts; `installed` null: no product list.
    bool Matches(const QString& areaCode, const QString& innerVerType, const QString& frameCode,
                 const TProductVerLst* installed, const QDate& today) const;

    const QString& Url() const { return m_url; }
    QString DxUrl() const { return mirror(QStringLiteral("dx")); }
    QString WtUrl() const { return mirror(QStringLiteral("wt")); }

private:
    QString mirror(const QString& name) const;

    int m_fieldCount = 0;
    QString m_areaCode;
    QString m_innerVerType;
    QString m_frameCode;
    QString m_productVers;
    QString m_dateRange;
    QString m_url; // the last field, unchanged
};

struct TMatchedUrl
{
    QString url;
    QString dxUrl;
    QString wtUrl;
};

// The first rule of the file that matches; empty when the file is missing or nothing matches.
// productVers empty: no installed list (no rule matches).
TMatchedUrl GetMatchedURL(const QString& ruleFile, const QString& areaCode,
                          const QString& frameCode, const QString& innerVerType,
                          const QString& productVers, const QDate& today);

// The rule file of the first sub-application of the "|" list whose folder holds one, else the
// program folder's.
QString GetRuleFilePath(const QString& priorityList,
                        const std::function<QString(const QString& appCode)>& subAppPath,
                        const QString& programFolder);

// "a","b" (comma-separated, quotes allowed) as "a;b".
QString ProductVersFromUpdateList(const QString& commaList);

// Opens only http and https addresses; false for anything else.
[[nodiscard]] bool OpenWebAddress(const QString& address,
                                  const std::function<bool(const QUrl&)>& openUrl);

// What the dialog needs beside the rule file.
struct TUpgradeFacts
{
    QString ruleFile;
    QString areaCode;
    QString frameCode;
    QString innerVerType;
    QDate today;
    QString dxWtTips;    // individuation "upgradDxWtTips"
    QString normalTips;  // individuation "upgradNormalTips"
    QString servicePage; // when no rule matches
};

class TfrmUpgradeDownload : public Tfrm_CustomDlgNew
{
public:
    // openUrl: the desktop browser (tests record).
    explicit TfrmUpgradeDownload(QWidget* owner = nullptr,
                                 std::function<bool(const QUrl&)> openUrl = {});

    void SetProductVers(const QString& text) { m_productVers = text; }
    void SetUpgradeType(const QString& text) { m_upgradeType = text; }
    void Prepare(const TUpgradeFacts& facts);

    // The links' clicks; false when the address was not opened.
    bool lblUrlDownloadClick();
    bool lblwtURLClick();

    QLabel* lblUpgradeTips = nullptr;
    QLabel* lblUrlDownload = nullptr;
    QLabel* lblwtURL = nullptr;
    QLabel* img2 = nullptr;
    QPushButton* btnBtnCenter = nullptr;

    const QString& PlainAddress() const { return m_plainAddress; }
    bool TwoLinks() const { return m_twoLinks; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool(const QUrl&)> m_openUrl;
    QString m_productVers;
    QString m_upgradeType;
    QString m_plainAddress;
    QString m_dxUrl;
    QString m_wtUrl;
    bool m_twoLinks = false;
};
