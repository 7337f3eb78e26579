/*
 * Stores the products offered to a company, received as XML, in a database table and decides
 * whether to raise the company's news flag. FetchProductList downloads the XML and passes it to
 * StoreProductList, which has TBusiness save it and compares the text of the uninstalled products
 * before and after. Loading and saving both create the table on demand, so neither depends on the
 * other having run first.
 */
#include "external/f_BusinessImpl.h"

#include "company/f_CommonSettings.h"
#include "container/deploy/f_AppCenter.h"
#include "foundation/GbkXml.h"
#include "foundation/f_SimAdoQuery.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <QDomDocument>
#include <QUrl>

namespace AppCentre {
namespace {

const QString PortalAlias = QLatin1String(KVRuntime::MainAppCon);

bool run(const QString& sql, const QVariantList& params, TSimAdoQuery& query, QString& error,
         bool isSelect)
{
    return ExecSimQuery(PortalAlias, sql, params, query, error, isSelect);
}

// A column that the result does not have gives an empty text.
QString text(TSimAdoQuery& query, const char* column)
{
    const TSimField* field = query.FieldByName(QLatin1String(column));
    return field ? field->AsString() : QString();
}

} // namespace

bool EnsureProductTable(QString& error)
{
    TSimAdoQuery query;
    return run(QStringLiteral("CREATE TABLE IF NOT EXISTS XT_YYZXB(NSRSBH TEXT, CPBM TEXT, "
                              "CPMC TEXT, CPMS TEXT, CPBB TEXT, CPDZ TEXT, CPZY TEXT)"),
               {}, query, error, false);
}

QStringList InstalledProductCodes()
{
    return SubApps::GetALLSubAppCodeList();
}

// A failure leaves products empty, as the list is cleared first. The fields tag, index and icon
// have no column in the table and keep their defaults.
bool LoadStoredProducts(const QString& nsrsbh, QList<TCPXX>& products)
{
    products.clear();
    QString error;
    TSimAdoQuery query;
    if (!EnsureProductTable(error) ||
        !run(QStringLiteral("SELECT * FROM XT_YYZXB WHERE NSRSBH=? ORDER BY CPBM"), {nsrsbh}, query,
             error, true))
        return false;
    for (; !query.Eof(); query.Next()) {
        TCPXX product;
        product.nsrsbh = nsrsbh;
        product.code = text(query, "CPBM");
        product.name = text(query, "CPMC");
        product.description = text(query, "CPMS");
        product.version = text(query, "CPBB");
        product.url = text(query, "CPDZ");
        product.md5 = text(query, "CPZY");
        products << product;
    }
    return true;
}

TBusiness::TBusiness(QString nsrsbh, QString clientTag)
    : m_nsrsbh(std::move(nsrsbh)), m_clientTag(std::move(clientTag))
{
}

// The text serves for comparison: uninstalled products "P1" version "2.0" and "P2" version "1.0"
// give "P12.0P21.0", so a new product or version changes it. The fixed order of LoadStoredProducts
// matters, since the same products in another order would look like a change.
QString TBusiness::GetProductListText()
{
    m_hasUninstalled = false;
    const QStringList installed = InstalledProductCodes();
    QList<TCPXX> products;
    if (!LoadStoredProducts(m_nsrsbh, products))
        return QString();
    QString result;
    for (const TCPXX& product : products) {
        if (installed.contains(product.code, Qt::CaseSensitive))
            continue;
        m_hasUninstalled = true;
        result += product.code + product.version;
    }
    return result;
}

bool TBusiness::SaveProductList(const QString& xml, QString* reason)
{
    QString error;
    // Whatever failed is the reason, when the caller asks for it.
    const auto failed = [&] {
        if (reason)
            *reason = error;
        return false;
    };
    QDomDocument doc;
    if (!ParseXmlText(xml, doc, error, QStringLiteral("产品列表")))
        return failed();
    if (!EnsureProductTable(error) || !KVRuntime::DBBeginTrans(PortalAlias, error))
        return failed();
    // The old list goes only when the new one is stored whole.
    auto store = [&] {
        TSimAdoQuery query;
        // Removes the rows of this company alone; a list in which no product qualifies therefore
        // leaves the company with none.
        if (!run(QStringLiteral("DELETE FROM XT_YYZXB WHERE NSRSBH=?"), {m_nsrsbh}, query, error,
                 false))
            return false;
        for (QDomElement item = doc.documentElement().firstChildElement(); !item.isNull();
             item = item.nextSiblingElement()) {
            const QString url = item.attribute(QStringLiteral("URL"));
            const QString tag = item.attribute(QStringLiteral("BZ"));
            // The client tag may stand anywhere in BZ, with case respected: "KV" accepts "KV;XY"
            // but not "kv". An empty client tag is tested separately, because contains is true for
            // an empty text and would let every product in.
            if (m_clientTag.isEmpty() || !tag.contains(m_clientTag) || url.trimmed().isEmpty())
                continue;
            if (!run(QStringLiteral("INSERT INTO XT_YYZXB(NSRSBH,CPBM,CPMC,CPMS,CPBB,CPDZ,CPZY) "
                                    "VALUES (?,?,?,?,?,?,?)"),
                     {m_nsrsbh, item.attribute(QStringLiteral("CODE")),
                      item.attribute(QStringLiteral("NAME")),
                      item.attribute(QStringLiteral("DESC")),
                      item.attribute(QStringLiteral("VERSION")), url,
                      item.attribute(QStringLiteral("MD5"))},
                     query, error, false))
                return false;
        }
        return true;
    };
    if (!store()) {
        // The rollback's own error goes into a separate text, so that the reason still names the
        // statement that failed.
        QString ignored;
        (void)KVRuntime::DBRollbackTrans(PortalAlias, ignored);
        return failed();
    }
    return KVRuntime::DBCommitTrans(PortalAlias, error) || failed();
}

bool StoreProductList(const QString& nsrsbh, const QString& clientTag, const QString& xml,
                      QString* reason)
{
    TBusiness business(nsrsbh, clientTag);
    // Must be read before saving, which replaces the rows the text is built from.
    const QString before = business.GetProductListText();
    // A failed save does not end the work here: the news flag is still decided from the list that
    // is stored.
    const bool result = business.SaveProductList(xml, reason);
    const QString after = business.GetProductListText();
    const bool changed = before.toUpper() != after.toUpper();
    // HasUninstalled reflects the latest GetProductListText call, the one made after saving. With
    // an unchanged list the flag is raised again only when the setting reads "0"; with nothing
    // left to install it is not raised at all.
    const bool remind = business.HasUninstalled() &&
                        ReadUserConfigIni(QStringLiteral("Yyzx"), QStringLiteral("tx")) == u"0";
    if (!after.isEmpty() && (changed || remind))
        (void)SetYyzxNewFlag(nsrsbh, true);
    return result;
}

bool FetchProductList(const QString& nsrsbh, QString& error)
{
    QString address =
        KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"), QStringLiteral("ProductListURL"))
            .trimmed();
    if (address.isEmpty())
        return true;
    // The taxpayer number is encoded, so that it cannot change the address.
    address.replace(QLatin1String("%s"), QString::fromLatin1(QUrl::toPercentEncoding(nsrsbh)));
    THttpReqAppCentre request(address);
    QByteArray xml;
    if (request.Get(xml) != 0) {
        error = request.ErrorText;
        return false;
    }
    QString reason;
    if (!StoreProductList(nsrsbh, KVRuntime::gsFrameAppCode(), QString::fromUtf8(xml), &reason)) {
        // Both values are filled in by a single arg call, so that a percent-encoded part of the
        // address, such as "%2F", is not taken for a place marker.
        error = QStringLiteral("产品列表[%1]无法保存：%2").arg(address, reason);
        return false;
    }
    return true;
}

} // namespace AppCentre
