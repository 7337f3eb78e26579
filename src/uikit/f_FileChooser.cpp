#include "uikit/f_FileChooser.h"

#include "runtime/KVServices.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

enum Column { NameColumn, SizeColumn, TypeColumn, TimeColumn, ColumnCount };

// The file system model of the dialog in the suite's words: Chinese captions, sizes in KB as
// the Windows clerk reads them, kinds by the file's extension, and the suite's times (the
// toolkit would say "12.3 KiB" and "backup file" in the machine's language).
class SuiteFiles final : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files || role != Qt::DisplayRole || index.column() == NameColumn)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case SizeColumn:
            return files->isDir(source) ? QString() : sizeText(files->size(source));
        case TypeColumn:
            return files->isDir(source) ? QStringLiteral("文件夹")
                                        : kindText(files->fileInfo(source).suffix());
        case TimeColumn:
            return KVRuntime::ChinaTime(files->lastModified(source).toUTC())
                .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char16_t* const captions[] = {u"名称", u"大小", u"类型", u"修改时间"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < ColumnCount)
            return QString::fromUtf16(captions[section]);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

private:
    // Whole kilobytes, rounded up, grouped by thousands: "1 KB" for a file of one byte.
    static QString sizeText(qint64 bytes)
    {
        const qint64 kilobytes = (bytes + 1023) / 1024;
        return QLocale(QLocale::Chinese, QLocale::China).toString(kilobytes) +
               QStringLiteral(" KB");
    }

    static QString kindText(const QString& suffix)
    {
        return suffix.isEmpty() ? QStringLiteral("文件")
                                : suffix.toUpper() + QStringLiteral(" 文件");
    }
};

// The name takes the room the other columns leave; those fit what they show.
void fitColumns(QFileDialog& files)
{
    auto* view = files.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return;
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    for (const int column : {SizeColumn, TypeColumn, TimeColumn})
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

} // namespace

TFileChooser::TFileChooser(QWidget* owner, const QString& title, const QString& folder,
                           const QString& filter)
    : Tfrm_CustomDlgNew(owner)
{
    setObjectName(QStringLiteral("frm_FileChooser"));
    m_files = new QFileDialog(pnl_client, title, folder, filter);
    // A part of this dialog, not a window of its own: its buttons close this dialog.
    m_files->setWindowFlags(Qt::Widget);
    m_files->setSizeGripEnabled(false);
    m_files->setOption(QFileDialog::DontUseNativeDialog);
    m_files->setFileMode(QFileDialog::ExistingFile);
    m_files->setAcceptMode(QFileDialog::AcceptOpen);
    m_files->setViewMode(QFileDialog::Detail);
    m_files->setProxyModel(new SuiteFiles(m_files));
    fitColumns(*m_files);
    connect(m_files, &QDialog::finished, this, &QDialog::done);

    auto* client = new QVBoxLayout(pnl_client);
    client->setContentsMargins(0, 0, 0, 0);
    client->addWidget(m_files);
    pnl_bottom->hide();
    const QString caption = title.isEmpty() ? m_files->windowTitle() : title;
    setWindowTitle(caption);
    SetTitle(caption);
    SetClientSize(780, 440);
}

QString TFileChooser::ChosenFile() const
{
    if (result() != QDialog::Accepted || m_files->selectedFiles().isEmpty())
        return QString();
    return m_files->selectedFiles().constFirst();
}

QString ChooseFileToOpen(QWidget* owner, const QString& title, const QString& folder,
                         const QString& filter)
{
    TFileChooser chooser(owner, title, folder, filter);
    return chooser.ShowModal() == QDialog::Accepted ? chooser.ChosenFile() : QString();
}
