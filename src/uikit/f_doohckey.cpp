/*
 * Dresses a tree view from outside and can take most of it off again. The manager keeps one
 * decorator per attached view; its Hook applies the look, saves the view's delegate and header
 * style, and puts a wrapping delegate, a header style and a click filter in place. Header clicks
 * run from the filter through HeaderClick to the sort, while check boxes and selection update each
 * other through two handlers guarded by m_syncing. Unhook, which the destructor also calls, gives
 * the saved objects back before it destroys its own.
 */
#include "uikit/f_doohckey.h"

#include "desktop/KVSkin.h"
#include "uikit/f_HeaderSort.h"

#include <QAbstractItemDelegate>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionHeader>
#include <QTreeView>

#include <utility>

namespace f_doohckey {

// Paints zebra rows and selected text, then lets the view's own delegate paint the cell; every
// other duty goes to that delegate unchanged.
class DecoratingDelegate : public QAbstractItemDelegate
{
public:
    explicit DecoratingDelegate(QAbstractItemDelegate* inner) : m_inner(inner)
    {
        // The view listens to the delegate installed on it, which is now this one. Without these
        // relays an editor made by the inner delegate could ask to be committed or closed and the
        // view would not hear it.
        connect(inner, &QAbstractItemDelegate::commitData, this,
                &QAbstractItemDelegate::commitData);
        connect(inner, &QAbstractItemDelegate::closeEditor, this,
                &QAbstractItemDelegate::closeEditor);
        connect(inner, &QAbstractItemDelegate::sizeHintChanged, this,
                &QAbstractItemDelegate::sizeHintChanged);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        // Odd rows among their siblings are shaded; the window's delegate may paint over it.
        if (index.row() % 2 == 1)
            painter->fillRect(option.rect, kZebraColor);
        // The option is const, so a copy is changed: the focus flag goes, to keep the inner
        // delegate from drawing a focus frame, and on selected cells the Text role takes the
        // highlighted colour for delegates that draw with Text in every state.
        QStyleOptionViewItem opt(option);
        opt.state &= ~QStyle::State_HasFocus;
        if (opt.state & QStyle::State_Selected)
            opt.palette.setColor(QPalette::Text, opt.palette.color(QPalette::HighlightedText));
        if (m_inner)
            m_inner->paint(painter, opt, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The width stays the inner delegate's and the height is forced: a hint of 120 by 18
        // becomes 120 by 30.
        const QSize hint = m_inner ? m_inner->sizeHint(option, index) : QSize();
        return QSize(hint.width(), kRowHeight);
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        return m_inner ? m_inner->createEditor(parent, option, index) : nullptr;
    }
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override
    {
        // Even with the inner delegate gone the editor has to be disposed of, so the base class
        // does it then.
        if (m_inner)
            m_inner->destroyEditor(editor, index);
        else
            QAbstractItemDelegate::destroyEditor(editor, index);
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (m_inner)
            m_inner->setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override
    {
        if (m_inner)
            m_inner->setModelData(editor, model, index);
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override
    {
        if (m_inner)
            m_inner->updateEditorGeometry(editor, option, index);
    }
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        // False tells the view that the event was not handled here.
        return m_inner && m_inner->editorEvent(event, model, option, index);
    }
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        return m_inner && m_inner->helpEvent(event, view, option, index);
    }

private:
    // Not owned. It turns null if the inner delegate is destroyed first, which is why every
    // forwarding method above tests it.
    QPointer<QAbstractItemDelegate> m_inner;
};

// Header sections on a light ground with a right and a bottom separator.
class HeaderStyle : public QProxyStyle
{
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // CE_HeaderSection is just the section's background; the label is an element of its own
        // and still reaches the base style through this branch.
        if (element != CE_HeaderSection) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        const QRect r = option->rect;
        painter->fillRect(r, kHeaderColor);
        painter->save();
        painter->setPen(kHeaderLineColor);
        // QRect's right() and bottom() are the last pixels inside it, so both lines stay within
        // the section: one 100 wide and 30 high, starting at 0,0, gets them at x 99 and y 29.
        painter->drawLine(r.right(), r.top(), r.right(), r.bottom());
        painter->drawLine(r.right(), r.bottom(), r.left(), r.bottom());
        painter->restore();
    }
};

// Takes the header's left clicks: the decorator changes the sort first, then the window's own
// sectionClicked slots run. The header's own sort-indicator flip is kept out, since the
// decorator's rule differs from it.
class HeaderClickFilter : public QObject
{
public:
    HeaderClickFilter(TBaseDoohckey* owner, QHeaderView* header) : m_owner(owner), m_header(header)
    {
        // A header is a scroll area and receives its mouse events on the viewport, so the filter
        // has to sit there.
        header->viewport()->installEventFilter(this);
    }
    ~HeaderClickFilter() override
    {
        if (m_header)
            m_header->viewport()->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The release sent further down comes back through this same filter and must reach the
        // header.
        if (m_forwarding || !m_header)
            return false;
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Over a resize handle the header shows a split cursor. Such a press is a column
            // resize, so it is stored as -1 and its release goes to the header untouched.
            const bool onHandle = m_header->viewport()->cursor().shape() == Qt::SplitHCursor ||
                                  m_header->viewport()->cursor().shape() == Qt::SplitVCursor;
            m_pressed = mouse->button() == Qt::LeftButton && !onHandle ? sectionAt(mouse) : -1;
            return false;
        }
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Read and cleared in one step, so no press is used twice. A click must go down and up in
        // the same section: down in 2 and up in 3 is left to the header.
        const int pressed = std::exchange(m_pressed, -1);
        if (mouse->button() != Qt::LeftButton || pressed < 0 || sectionAt(mouse) != pressed)
            return false;
        // The header ends its press away from every section, so it neither flips nor reports.
        QMouseEvent away(QEvent::MouseButtonRelease, QPointF(-1, -1), QPointF(-1, -1),
                         mouse->globalPosition(), Qt::LeftButton, mouse->buttons(),
                         mouse->modifiers());
        m_forwarding = true;
        QCoreApplication::sendEvent(watched, &away);
        m_forwarding = false;
        // HeaderClick may set off a sort, and code reacting to it could detach the view and
        // destroy this filter. From here on the local guard is used instead of the members. The
        // click is reported even when the sort was left alone.
        const QPointer<QHeaderView> header = m_header;
        m_owner->HeaderClick(pressed);
        if (header)
            emit header->sectionClicked(pressed);
        return true;
    }

private:
    // Gives the logical index, which stays the model's column after the user has reordered
    // sections, or -1 outside every section.
    int sectionAt(const QMouseEvent* mouse) const
    {
        const QPoint p = mouse->position().toPoint();
        return m_header->logicalIndexAt(m_header->orientation() == Qt::Horizontal ? p.x() : p.y());
    }

    TBaseDoohckey* m_owner;
    QPointer<QHeaderView> m_header;
    int m_pressed = -1;
    bool m_forwarding = false;
};

void ApplyTreeLook(QTreeView* tree, bool sortable)
{
    QHeaderView* header = tree->header();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    QFont font(KVRuntime::gsSysFont());
    // The system size is taken as points at 96 dots per inch: 9 points give 12 pixels.
    font.setPixelSize(qRound(KVRuntime::giSysFontSize() * 96.0 / 72.0));
    tree->setFont(font);
    header->setFont(font);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    if (sortable) {
        // No column is sorted until the first click.
        if (!tree->isSortingEnabled())
            header->setSortIndicator(-1, header->sortIndicatorOrder());
        // Enabling makes the view sort at once by the header's current indicator, so the indicator
        // had to be cleared first.
        tree->setSortingEnabled(true);
    }
    header->setFixedHeight(kHeaderHeight);
    tree->setFrameShape(QFrame::Box);
    tree->setFrameShadow(QFrame::Plain);
    tree->setLineWidth(1);
    QPalette palette = tree->palette();
    // A plain frame is drawn in the WindowText colour, so this role sets the border.
    palette.setColor(QPalette::WindowText, kBorderColor);
    // Selected rows keep their active colours when the window loses focus.
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    tree->setPalette(palette);
}

TBaseDoohckey::TBaseDoohckey(TDoohckeyMgr* manager, const QString& nonSortableColumns,
                             bool sortable, bool syncChecks, QTreeView* tree)
    : m_manager(manager), m_sortable(sortable), m_syncChecks(syncChecks),
      m_nonSortableColumns(nonSortableColumns)
{
    Hook(tree);
}

// Defined here because the header only forward-declares the delegate, style and filter, and their
// unique_ptr members need the full types to delete them.
TBaseDoohckey::~TBaseDoohckey()
{
    Unhook();
}

void TBaseDoohckey::Hook(QTreeView* tree)
{
    m_tree = tree;
    ApplyTreeLook(tree, m_sortable);
    QHeaderView* header = tree->header();
    // Both are read before anything is replaced. A header without a style of its own would return
    // the application's from style(), so null is kept for it, and setStyle(nullptr) later returns
    // it to the inherited one.
    m_savedDelegate = tree->itemDelegate();
    m_savedHeaderStyle = header->testAttribute(Qt::WA_SetStyle) ? header->style() : nullptr;

    m_delegate = std::make_unique<DecoratingDelegate>(m_savedDelegate);
    tree->setItemDelegate(m_delegate.get());
    m_headerStyle = std::make_unique<HeaderStyle>();
    header->setStyle(m_headerStyle.get());
    m_headerFilter = std::make_unique<HeaderClickFilter>(this, header);
    // Model and selection model must be in place by now; a view that gets its model later has no
    // check syncing until it is attached again.
    if (m_syncChecks && tree->model() && tree->selectionModel()) {
        m_connections.push_back(QObject::connect(
            tree->model(), &QAbstractItemModel::dataChanged, tree,
            [this](auto& tl, auto& br, auto& roles) { checksChanged(tl, br, roles); }));
        m_connections.push_back(QObject::connect(tree->selectionModel(),
                                                 &QItemSelectionModel::selectionChanged, tree,
                                                 [this] { selectionChanged(); }));
    }
}

void TBaseDoohckey::Unhook()
{
    // The lambdas capture this, and the view may outlive the decorator.
    for (const auto& connection : m_connections)
        QObject::disconnect(connection);
    m_connections.clear();
    m_headerFilter.reset();
    if (m_tree) {
        // A delegate the window has installed since Hook is left in place.
        if (m_tree->itemDelegate() == m_delegate.get())
            m_tree->setItemDelegate(m_savedDelegate);
        // The header does not own its style, so it must let go of ours before the reset below
        // destroys it.
        m_tree->header()->setStyle(m_savedHeaderStyle);
        m_tree->viewport()->update();
    }
    m_headerStyle.reset();
    m_delegate.reset();
}

// The bars make whole numbers match: with the list "10", column 1 looks for "|1|" in "|10|", finds
// nothing and is sortable, while column 10 is not.
bool TBaseDoohckey::IsColumnSortable(int column) const
{
    return !(u'|' + m_nonSortableColumns + u'|').contains(u'|' + QString::number(column) + u'|');
}

void TBaseDoohckey::HeaderClick(int column)
{
    // -1 and -2 are the header's "no column" and "invalid column".
    if (!m_tree || !m_sortable || column < 0 || !IsColumnSortable(column))
        return;
    MoveOrFlipHeaderSort(m_tree->header(), column);
}

void TBaseDoohckey::checksChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                  const QList<int>& roles)
{
    // An empty role list means that any role may have changed. m_syncing marks changes written by
    // selectionChanged, which must not come back as new selections.
    if (m_syncing || !m_tree || !(roles.isEmpty() || roles.contains(Qt::CheckStateRole)))
        return;
    QItemSelectionModel* selection = m_tree->selectionModel();
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const QModelIndex index = topLeft.siblingAtRow(row);
        const QVariant state = index.data(Qt::CheckStateRole);
        if (!state.isValid())
            continue;
        // A partly checked row counts as unchecked and loses its selection.
        const bool checked = state.value<Qt::CheckState>() == Qt::Checked;
        if (checked != selection->isSelected(index))
            selection->select(
                index, (checked ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                           QItemSelectionModel::Rows);
    }
}

void TBaseDoohckey::selectionChanged()
{
    if (!m_tree)
        return;
    // Only the top-level rows follow the selection; their children keep their checks.
    QAbstractItemModel* model = m_tree->model();
    QItemSelectionModel* selection = m_tree->selectionModel();
    m_syncing = true;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (!index.data(Qt::CheckStateRole).isValid())
            continue;
        const Qt::CheckState state = selection->isSelected(index) ? Qt::Checked : Qt::Unchecked;
        // Writing just the differences spares the model needless dataChanged signals.
        if (index.data(Qt::CheckStateRole).value<Qt::CheckState>() != state)
            model->setData(index, state, Qt::CheckStateRole);
    }
    m_syncing = false;
    m_tree->viewport()->update();
}

TDoohckeyMgr::~TDoohckeyMgr() = default;

void TDoohckeyMgr::AttachTree(QTreeView* tree, bool syncChecks, bool sortable)
{
    if (!tree)
        return;
    const int index = IndexOfTree(tree);
    if (index >= 0) {
        // Unhook has to come first, or Hook would save our own wrapper as the window's delegate.
        m_items[index]->Unhook();
        m_items[index]->Hook(tree);
        return;
    }
    // The list "0" makes the first column the one that a click does not sort.
    m_items.push_back(
        std::make_unique<TBaseDoohckey>(this, QStringLiteral("0"), sortable, syncChecks, tree));
}

void TDoohckeyMgr::DetachTree(QTreeView* tree)
{
    const int index = IndexOfTree(tree);
    if (index >= 0)
        m_items.erase(m_items.begin() + index);
}

int TDoohckeyMgr::IndexOfTree(const QTreeView* tree) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->Tree() == tree)
            return int(i);
    return -1;
}

TDoohckeyMgr* GetDoohckeyMgr()
{
    // Grids still attached when the application ends get their handlers back before the
    // widgets and styles go.
    static TDoohckeyMgr* manager = [] {
        static TDoohckeyMgr instance;
        // Qt runs post routines while the application object is being destroyed. The lambda needs
        // no capture, as instance is static, and so converts to the plain function pointer wanted
        // here.
        qAddPostRoutine([] { instance.Clear(); });
        return &instance;
    }();
    return manager;
}

} // namespace f_doohckey
