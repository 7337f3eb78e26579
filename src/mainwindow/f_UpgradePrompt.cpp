/*
 * Picks the download address of a manual upgrade package and offers it in a dialog. Prepare hands
 * its facts to GetMatchedURL, which parses the rule file line by line and stops at the first rule
 * whose conditions hold. The addresses found stay in the dialog's members until a click on a link
 * reaches the event filter, which passes them on to OpenWebAddress. SetProductVers and
 * SetUpgradeType must be called before Prepare, because it reads both values while choosing the
 * address and the text.
 */
#include "mainwindow/f_UpgradePrompt.h"

#include "company/f_CommonUnit.h"
#include "runtime/KVLog.h"
#include "uikit/f_OutsideText.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTextStream>

namespace {

bool sameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Either side empty matches.
bool wildcard(const QString& rule, const QString& value)
{
    return rule.isEmpty() || value.isEmpty() || sameText(rule, value);
}

// Mirror lists use ";" and "=" as separators, so an address inside them carries these characters
// as "&lim%" and "&eq%". Unescape only after the list has been split, or the restored characters
// would cut the address apart.
QString unescapeAddress(QString value)
{
    value.replace(QStringLiteral("&eq%"), QStringLiteral("="), Qt::CaseInsensitive);
    value.replace(QStringLiteral("&lim%"), QStringLiteral(";"), Qt::CaseInsensitive);
    return value;
}

// Compared as numbers (3.10.0 after 3.9.0); a missing version holds every comparison.
bool atLeast(const QString& a, const QString& b)
{
    return a.isEmpty() || b.isEmpty() || CompareVersion(a, b) >= 0;
}

// Both versions present: the installed range lies within the rule's.
bool versionsFit(const TProductVer& rule, const TProductVer& installed)
{
    // The first two tests are the containment; the last two matter when a bound is missing. With
    // rule 3.0_4.0 and installed "5.0" without an end, the first two hold, but 4.0 is not at least
    // 5.0, so the third rejects it.
    return atLeast(installed.from, rule.from) && atLeast(rule.to, installed.to) &&
           atLeast(rule.to, installed.from) && atLeast(installed.to, rule.from);
}

// A file that cannot be opened gives no lines, which callers see as no matching rule. Blank lines
// are kept; they parse to a single field and fail in Matches.
QStringList readRules(const QString& file)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines;
    QTextStream stream(&input);
    while (!stream.atEnd())
        lines << stream.readLine().trimmed();
    return lines;
}

} // namespace

// ---- Product version lists ----

TProductVer TProductVer::Parse(const QString& item)
{
    TProductVer result;
    result.raw = item;
    // "P=3.0_4.0" gives code P, from 3.0 and to 4.0; "P=3.0" leaves the upper end open. Without
    // "=" the code stays empty, and since Find refuses an empty code, a rule with such an item
    // cannot match.
    const int eq = item.indexOf(u'=');
    if (eq < 0)
        return result;
    result.code = item.left(eq);
    const QString range = item.mid(eq + 1);
    const int bar = range.indexOf(u'_');
    result.from = bar < 0 ? range : range.left(bar);
    result.to = bar < 0 ? QString() : range.mid(bar + 1);
    return result;
}

TProductVerLst TProductVerLst::Parse(const QString& text)
{
    TProductVerLst list;
    for (const QString& item : text.split(u';', Qt::SkipEmptyParts))
        list.m_entries.push_back(TProductVer::Parse(item));
    return list;
}

// The pointer refers to an element of m_entries, so it is valid only while this list exists
// unchanged.
const TProductVer* TProductVerLst::Find(const QString& code) const
{
    if (code.isEmpty())
        return nullptr;
    for (const TProductVer& entry : m_entries)
        if (sameText(entry.code, code))
            return &entry;
    return nullptr;
}

// ---- Rules ----

TURLRule TURLRule::Parse(const QString& line)
{
    TURLRule rule;
    const QStringList fields = line.trimmed().split(u'|');
    const int n = int(fields.size());
    rule.m_fieldCount = n;
    // The last field is the address whatever the length of the line, so a condition is read only
    // when at least one more field follows it. "X|Y|Z" has three fields: area X, edition Y and
    // address Z; the frame code needs four fields and stays empty.
    const auto field = [&](int index, int needed) {
        return n >= needed ? fields[index] : QString();
    };
    rule.m_areaCode = field(0, 2);
    rule.m_innerVerType = field(1, 3);
    rule.m_frameCode = field(2, 4);
    rule.m_productVers = field(3, 5);
    rule.m_dateRange = field(4, 6);
    // Splitting keeps empty parts and so yields at least one field even for an empty line; last()
    // therefore has an element to return.
    rule.m_url = fields.last();
    return rule;
}

// For the field "dx=A?id&eq%7;wt=B" the name dx gives "A?id=7" and wt gives "B". Items are cut at
// their first "=", and names are compared with regard to case, so "DX=" is not found.
QString TURLRule::mirror(const QString& name) const
{
    for (const QString& item : m_url.split(u';', Qt::SkipEmptyParts)) {
        const int eq = item.indexOf(u'=');
        if (eq >= 0 && item.left(eq) == name)
            return unescapeAddress(item.mid(eq + 1));
    }
    return QString();
}

bool TURLRule::Matches(const QString& areaCode, const QString& innerVerType,
                       const QString& frameCode, const TProductVerLst* installed,
                       const QDate& today) const
{
    // With fewer than five fields there is no product version field, and a rule without one does
    // not match. Five fields are enough: the date range is then empty and the rule holds on any
    // day.
    if (!installed || m_fieldCount < 5)
        return false;
    // The area code has to be equal even when one side is empty; edition and frame code accept an
    // empty side.
    if (!sameText(m_areaCode, areaCode) || !wildcard(m_innerVerType, innerVerType) ||
        !wildcard(m_frameCode, frameCode))
        return false;
    const TProductVerLst wanted = TProductVerLst::Parse(m_productVers);
    // An empty list would pass the loop below without a single comparison, so it is refused here.
    if (wanted.Entries().empty())
        return false;
    // The products of a rule are joined by "and": one that is not installed, or whose versions do
    // not fit, rejects the whole rule. Installed products the rule does not name have no
    // influence.
    for (const TProductVer& rule : wanted.Entries()) {
        const TProductVer* have = installed->Find(rule.code);
        if (!have || !versionsFit(rule, *have))
            return false;
    }
    if (m_dateRange.isEmpty())
        return true;
    // A single date is the last day.
    const int bar = m_dateRange.indexOf(u'_');
    const QString from = bar < 0 ? QString() : m_dateRange.left(bar);
    const QString to = bar < 0 ? m_dateRange : m_dateRange.mid(bar + 1);
    // Year, month and day in fixed width sort as text in calendar order, so plain string
    // comparison works. Both ends are inclusive, and an empty end leaves that side open.
    const QString day = today.toString(QStringLiteral("yyyyMMdd"));
    return (from.isEmpty() || day >= from) && (to.isEmpty() || to >= day);
}

TMatchedUrl GetMatchedURL(const QString& ruleFile, const QString& areaCode,
                          const QString& frameCode, const QString& innerVerType,
                          const QString& productVers, const QDate& today)
{
    TMatchedUrl matched;
    std::optional<TProductVerLst> installed;
    // Left unset for an empty product list; Matches then gets a null pointer and refuses each
    // rule.
    if (!productVers.isEmpty())
        installed = TProductVerLst::Parse(productVers);
    for (const QString& line : readRules(ruleFile)) {
        const TURLRule rule = TURLRule::Parse(line);
        if (!rule.Matches(areaCode, innerVerType, frameCode, installed ? &*installed : nullptr,
                          today))
            continue;
        // The search ends at the first match even if its address field is empty. The result is
        // then the same as for no match, and later rules are not tried.
        matched.url = rule.Url();
        if (!matched.url.isEmpty()) {
            matched.dxUrl = rule.DxUrl();
            matched.wtUrl = rule.WtUrl();
        }
        break;
    }
    return matched;
}

// Folder and name are joined without a separator, so the folders must end with one. A code without
// a folder or without a rule file is passed over. The program folder's path is returned without
// checking that the file exists; a missing one later reads as no rules.
QString GetRuleFilePath(const QString& priorityList,
                        const std::function<QString(const QString& appCode)>& subAppPath,
                        const QString& programFolder)
{
    static const QString name = QStringLiteral("UpdateUrlRule.cfg");
    for (const QString& code : priorityList.split(u'|', Qt::SkipEmptyParts)) {
        const QString folder = subAppPath ? subAppPath(code) : QString();
        if (!folder.isEmpty() && QFileInfo::exists(folder + name))
            return folder + name;
    }
    return programFolder + name;
}

QString ProductVersFromUpdateList(const QString& commaList)
{
    // Comma-separated items; a quoted item may hold commas.
    QStringList items;
    // Quotes switch the meaning of the comma and are dropped themselves: "P=1,2",Q becomes
    // P=1,2;Q. Blank items vanish, and an unclosed quote pulls the rest of the text into one item.
    QString item;
    bool quoted = false;
    const auto take = [&] {
        if (!item.trimmed().isEmpty())
            items << item.trimmed();
        item.clear();
    };
    for (const QChar c : commaList) {
        if (c == u'"')
            quoted = !quoted;
        else if (c == u',' && !quoted)
            take();
        else
            item += c;
    }
    // No comma follows the last item, so it has to be taken here.
    take();
    return items.join(u';');
}

bool OpenWebAddress(const QString& address, const std::function<bool(const QUrl&)>& openUrl)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Requiring a host as well as the scheme rejects text such as "http:" that names no site. An
    // empty address fails here too and is logged like other refusals.
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        KVRuntime::WriteDebugLog(QStringLiteral("拒绝打开非网页地址:") + address.trimmed());
        return false;
    }
    // An empty openUrl gives false instead of a call that would throw.
    return openUrl && openUrl(url);
}

// ---- The dialog ----

TfrmUpgradeDownload::TfrmUpgradeDownload(QWidget* owner, std::function<bool(const QUrl&)> openUrl)
    : Tfrm_CustomDlgNew(owner), m_openUrl(std::move(openUrl))
{
    SetTitle(QStringLiteral("软件升级"));
    auto* client = new QVBoxLayout(pnl_client);
    client->setContentsMargins(30, 20, 30, 10);
    lblUpgradeTips = OutsideText::NewLabel(pnl_client);
    QFont tipsFont(QStringLiteral("微软雅黑"));
    tipsFont.setPixelSize(16);
    lblUpgradeTips->setFont(tipsFont);
    lblUpgradeTips->setWordWrap(true);
    client->addWidget(lblUpgradeTips, 1);

    auto* links = new QHBoxLayout;
    // Takes the pointers by reference so that it can fill the members. A plain QLabel has no
    // clicked signal, so the dialog watches the label through its event filter.
    const auto link = [&](QLabel*& label, QLabel*& image) {
        image = new QLabel(QStringLiteral("▶"), pnl_client);
        label = new QLabel(pnl_client);
        label->setStyleSheet(QStringLiteral("color: #1166D3;"));
        label->installEventFilter(this);
        links->addWidget(image);
        links->addWidget(label);
        links->addSpacing(20);
    };
    // The first arrow stays visible and needs no member; pnl_client owns it. The second is kept as
    // img2 because Prepare shows and hides it together with its link.
    QLabel* img1 = nullptr;
    link(lblUrlDownload, img1);
    link(lblwtURL, img2);
    links->addStretch(1);
    client->addLayout(links);
    lblwtURL->hide();
    img2->hide();

    auto* bottom = new QHBoxLayout(pnl_bottom);
    btnBtnCenter =
        new TModalSpeedButton(QStringLiteral("关闭"), pnl_bottom, QColor(0x11, 0x66, 0xD3));
    bottom->addStretch(1);
    bottom->addWidget(btnBtnCenter);
    bottom->addStretch(1);
    connect(btnBtnCenter, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    SetClientSize(460, 150);
}

void TfrmUpgradeDownload::Prepare(const TUpgradeFacts& facts)
{
    // Cleared first so that a second call cannot keep mirror addresses from the previous result;
    // lblUrlDownloadClick prefers m_dxUrl whenever it is filled.
    m_dxUrl.clear();
    m_wtUrl.clear();
    m_twoLinks = false;
    const TMatchedUrl matched = GetMatchedURL(facts.ruleFile, facts.areaCode, facts.frameCode,
                                              facts.innerVerType, m_productVers, facts.today);
    m_plainAddress = matched.url;
    if (!matched.url.isEmpty()) {
        // Two links need both mirrors. If either is missing, neither is stored and the first link
        // uses m_plainAddress.
        m_twoLinks = !matched.dxUrl.isEmpty() && !matched.wtUrl.isEmpty();
        if (m_twoLinks) {
            m_dxUrl = matched.dxUrl;
            m_wtUrl = matched.wtUrl;
            lblUrlDownload->setText(QStringLiteral("电信下载"));
            lblwtURL->setText(QStringLiteral("网通下载"));
        } else {
            lblUrlDownload->setText(QStringLiteral("点击下载手工升级包"));
        }
    } else {
        m_plainAddress = facts.servicePage;
        lblUrlDownload->setText(QStringLiteral("点击下载手工升级包"));
    }
    lblwtURL->setVisible(m_twoLinks);
    img2->setVisible(m_twoLinks);

    QString tips = m_twoLinks ? facts.dxWtTips : facts.normalTips;
    if (!tips.isEmpty()) {
        // The configured tips spell control characters as text: "#13#10" becomes a line break and
        // "#32" a full-width space.
        tips.replace(QStringLiteral("#13#10"), QStringLiteral("\n"));
        tips.replace(QStringLiteral("#32"), QStringLiteral("　"));
    } else if (m_upgradeType == u"2") {
        tips = QStringLiteral("获取升级信息失败，如您的软件不是最新版本，您可以通过点击\n"
                              "如下手工升级包链接进行下载。下载完成后请执行手工升级包程序。");
    } else {
        tips = QStringLiteral("检测到您的软件需升级，但升级包下载失败。您可以通过点击如下\n"
                              "手工升级包链接进行下载。下载完成后请执行手工升级包程序。");
    }
    lblUpgradeTips->setText(tips);
}

bool TfrmUpgradeDownload::lblUrlDownloadClick()
{
    // With two links the first one leads to the dx mirror; with one link m_dxUrl is empty and the
    // plain address or the service page is used.
    return OpenWebAddress(m_dxUrl.trimmed().isEmpty() ? m_plainAddress : m_dxUrl, m_openUrl);
}

bool TfrmUpgradeDownload::lblwtURLClick()
{
    return OpenWebAddress(m_wtUrl, m_openUrl);
}

bool TfrmUpgradeDownload::eventFilter(QObject* watched, QEvent* event)
{
    auto* label = qobject_cast<QLabel*>(watched);
    if (label && (label == lblUrlDownload || label == lblwtURL)) {
        QFont font = label->font();
        switch (event->type()) {
        case QEvent::Enter:
            font.setUnderline(true);
            label->setFont(font);
            label->setCursor(Qt::PointingHandCursor);
            break;
        case QEvent::Leave:
            font.setUnderline(false);
            label->setFont(font);
            label->unsetCursor();
            break;
        case QEvent::MouseButtonRelease:
            if (label == lblUrlDownload)
                (void)lblUrlDownloadClick();
            else
                (void)lblwtURLClick();
            // The release is consumed whether or not the address was opened. Enter and Leave go on
            // to the base class after the underline and cursor have changed.
            return true;
        default:
            break;
        }
    }
    return Tfrm_CustomDlgNew::eventFilter(watched, event);
}
