// Grid decorators: one look and one behaviour for every list window's tree view, applied from
// outside. A window attaches its view when it is built and detaches it before the view goes;
// while attached the view has zebra rows, a light header with separators, 30-pixel rows and,
// on request, header-click sorting and check boxes that follow the selection. The decorator
// wraps the view's item delegate and takes over the header's clicks and section painting; the
// window's own delegate still paints every cell and its own header-click slots still run, after
// the sort change. Detaching gives the view back its delegate and header style; the look stays.
#pragma once

#include <QColor>
#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QAbstractItemDelegate;
class QHeaderView;
class QItemSelection;
class QStyle;
class QTreeView;

namespace f_doohckey {

inline const QColor kZebraColor{0xF5, 0xF5, 0xF5};
inline const QColor kHeaderColor{0xF3, 0xF3, 0xF3};
inline const QColor kHeaderLineColor{0xDA, 0xD9, 0xD9};
inline const QColor kBorderColor{0xD9, 0xD9, 0xD9};
constexpr int kRowHeight = 30;
constexpr int kHeaderHeight = 30;

// The fixed look; it is not undone by detaching.
void ApplyTreeLook(QTreeView* tree, bool sortable);

class TDoohckeyMgr;
class DecoratingDelegate;
class HeaderClickFilter;
class HeaderStyle;

class TBaseDoohckey
{
public:
    TBaseDoohckey(TDoohckeyMgr* manager, const QString& nonSortableColumns, bool sortable,
                  bool syncChecks, QTreeView* tree);
    ~TBaseDoohckey();
    TBaseDoohckey(const TBaseDoohckey&) = delete;
    TBaseDoohckey& operator=(const TBaseDoohckey&) = delete;

    void Hook(QTreeView* tree);
    // Gives the view back what it had before Hook; the look stays.
    void Unhook();

    bool IsColumnSortable(int column) const;
    // A left click on a header section: moves or flips the sort of a sortable real column.
    void HeaderClick(int column);
    bool Sortable() const { return m_sortable; }
    bool SyncChecks() const { return m_syncChecks; }
    QTreeView* Tree() const { return m_tree; }
    TDoohckeyMgr* Manager() const { return m_manager; }

private:
    void checksChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                       const QList<int>& roles);
    void selectionChanged();

    TDoohckeyMgr* m_manager;
    bool m_sortable;
    bool m_syncChecks;
    QString m_nonSortableColumns;
    QPointer<QTreeView> m_tree;
    // What the view had before: its delegate and its header's own style (none when it used the
    // application's).
    QPointer<QAbstractItemDelegate> m_savedDelegate;
    QPointer<QStyle> m_savedHeaderStyle;
    std::unique_ptr<DecoratingDelegate> m_delegate;
    std::unique_ptr<HeaderStyle> m_headerStyle;
    std::unique_ptr<HeaderClickFilter> m_headerFilter;
    std::vector<QMetaObject::Connection> m_connections;
    bool m_syncing = false;
};

class TDoohckeyMgr
{
public:
    TDoohckeyMgr() = default;
    ~TDoohckeyMgr();
    TDoohckeyMgr(const TDoohckeyMgr&) = delete;
    TDoohckeyMgr& operator=(const TDoohckeyMgr&) = delete;

    // Attaching again re-hooks the existing decorator with the flags it was first given.
    void AttachTree(QTreeView* tree, bool syncChecks, bool sortable);
    void DetachTree(QTreeView* tree);
    int IndexOfTree(const QTreeView* tree) const;
    int Count() const { return int(m_items.size()); }
    // Detaches every grid.
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TBaseDoohckey>> m_items;
};

// The process-wide manager, made on first use.
TDoohckeyMgr* GetDoohckeyMgr();

} // namespace f_doohckey
