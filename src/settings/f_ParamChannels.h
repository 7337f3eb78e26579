// Channels and menus of the parameter settings centre: the encrypted parameter configuration
// files of the base application and the enabled sub-applications merged into one list, then
// stripped of what the edition, frame, user kind, privileges and caller must not see.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// Items found by key, ignoring case, in the order of their first appearance.
template <typename T> class TKeyedList
{
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    T* Item(int index) const
    {
        return index >= 0 && index < Count() ? m_items[static_cast<size_t>(index)].get() : nullptr;
    }
    int Find(const QString& key) const
    {
        for (int i = 0; i < Count(); ++i) {
            if (m_items[static_cast<size_t>(i)]->Key().compare(key, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
    // A new item holds only its key.
    T& FindOrAdd(const QString& key)
    {
        const int index = Find(key);
        if (index >= 0)
            return *m_items[static_cast<size_t>(index)];
        m_items.push_back(std::make_unique<T>(key));
        return *m_items.back();
    }
    void Delete(int index)
    {
        if (index >= 0 && index < Count())
            m_items.erase(m_items.begin() + index);
    }
    void Remove(const QString& key) { Delete(Find(key)); }
    void Clear()
    {
        while (!m_items.empty())
            m_items.pop_back();
    }

private:
    std::vector<std::unique_ptr<T>> m_items;
};

struct TChannelMenu
{
    explicit TChannelMenu(const QString& key) : MenuKey(key) {}
    const QString& Key() const { return MenuKey; }

    QString MenuKey;
    QString Code; // the part before an optional "^" is the pure function code
    QString AppCode;
    QString IconFocus;
    QString IconNormal;
    QString DisplayName;
    TKeyedList<TChannelMenu> SubMenus; // a menu without sub-menus opens a page itself
    QString InnerAppTypeFilter;        // comma list of edition types; empty: all
};

struct TConfigChannel
{
    explicit TConfigChannel(const QString& id) : ID(id) {}
    const QString& Key() const { return ID; }

    QString ID;
    QString IconFocus;
    QString IconNormal;
    QString DisplayName;
    TKeyedList<TChannelMenu> Menus;
};

struct TConfigChannelList
{
    TKeyedList<TConfigChannel> Channels;
};

// The micro portal's individuation parameters that restrict what the centre shows.
struct TShowParam
{
    QString OnlyShowCurAppParam;
    QString KVInOtherAppParam = QStringLiteral("ALL");
    QString KVInOnlyAppParam = QStringLiteral("ALL");
    bool isFilterAll = false;
};

// What the merge and the filters read of the running portal; tests fill it themselves.
struct TChannelContext
{
    QString baseAppCode;
    QStringList enabledAppCodes;
    std::function<QString(const QString& appCode)> appFolder;        // with a trailing '/'
    std::function<QString(const QString& appCode)> paramsConfigFile; // PARMSCONFIG; '' for none
    QString frameCode;                                               // "A01", ...
    QString appVerType;                                              // "10", "50" or "100"
    bool isAgency = false;
    bool runsAtQdk = false;
    std::function<bool(const QString& funcCode)> canUse; // the operator's privilege
    TShowParam showParam;
};
TChannelContext CurrentChannelContext();

// The micro portal's code, the base application's when there is none: whose individuation
// parameters shape the settings windows.
QString MicroPortalOrBaseCode();

QString GetPureFuncCode(const QString& code);

// Whether the centre opened for curSubApp reads the file of appCode (codes ignoring case).
bool ShouldReadChannelFile(const QString& appCode, const QString& curSubApp,
                           const QString& onlyShowCurApp, const QString& baseAppCode);

// Decrypts a parameter configuration file; False with the reason in message.
[[nodiscard]] bool DecryptParamConfigFile(const QString& file, QByteArray& plain, QString& message);
// Merges one file into the list; a missing file adds nothing and is no failure. Failures are
// logged; what was read before one stays.
bool LoadChannelConfigFile(const QString& appCode, const QString& file, const QString& folder,
                           TConfigChannelList& list, const QString& curSubApp,
                           const TChannelContext& context);
void LoadAllChannelConfigs(TConfigChannelList& list, const QString& curSubApp,
                           const TChannelContext& context);
bool IsChannelMenuVisible(const QString& code, const QString& typeFilter,
                          const TChannelContext& context, const QStringList& hidden);
// hiddenCodes: function codes separated by "|".
void FilterChannels(TConfigChannelList& list, const QString& hiddenCodes,
                    const TChannelContext& context);

// The process-wide list: built (merged and filtered) on first use and kept; later calls return
// it whatever their arguments until FreeChannelCache.
TConfigChannelList& GetChannelList(const QString& curSubApp, const QString& hiddenCodes);
void FreeChannelCache();
[[nodiscard]] bool FindConfigChannel(const QString& channelId, TConfigChannel*& channel,
                                     const QString& curSubApp);
