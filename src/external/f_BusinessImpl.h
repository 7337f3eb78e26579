// The app-centre product list of a company: the list that arrives from outside as XML is kept
// in XT_YYZXB of the portal database, and compared with the installed products to tell whether
// the company has news in the app centre.
#pragma once

#include <QString>
#include <QStringList>

namespace AppCentre {

// One product offered to a company.
struct TCPXX
{
    QString nsrsbh;
    QString code;
    QString name;
    QString description;
    QString version;
    QString md5;
    QString url;
    QString tag;
    int index = 0;
    QString icon; // relative to the installation folder; empty for the default icon
};

// Creates XT_YYZXB when the portal database has none yet.
[[nodiscard]] bool EnsureProductTable(QString& error);
// The installed products' codes (the sub-applications' product codes).
QStringList InstalledProductCodes();
// The stored products of the company in code order; false when the query fails.
[[nodiscard]] bool LoadStoredProducts(const QString& nsrsbh, QList<TCPXX>& products);

class TBusiness
{
public:
    TBusiness(QString nsrsbh, QString clientTag);

    // CPBM + CPBB of every stored product that is not installed, in code order; empty when the
    // query fails. Sets HasUninstalled.
    QString GetProductListText();
    // Replaces the company's stored list by the products of the XML meant for the client tag
    // that have a download address, all or nothing; false with the reason in reason when given.
    [[nodiscard]] bool SaveProductList(const QString& xml, QString* reason = nullptr);

    bool HasUninstalled() const { return m_hasUninstalled; }

private:
    QString m_nsrsbh;
    QString m_clientTag;
    bool m_hasUninstalled = false;
};

// The export's work: stores the list and raises the company's news flag when the products not
// installed changed, or stayed and the operator did not ask to suppress repeated reminders.
// False with the reason in reason when given.
[[nodiscard]] bool StoreProductList(const QString& nsrsbh, const QString& clientTag,
                                    const QString& xml, QString* reason = nullptr);

// Asks the app centre for the company's product list when the system setting
// "SysCofig"/"ProductListURL" names an address ("%s" stands for the taxpayer number) and stores
// the answer as the export does, for the client tag of the running frame. True when nothing is
// configured or the list was stored; false with the reason otherwise.
[[nodiscard]] bool FetchProductList(const QString& nsrsbh, QString& error);

} // namespace AppCentre
