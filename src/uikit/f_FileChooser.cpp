#include "uikit/f_FileChooser.h"

#include "runtime/KVServices.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>

#include <memory>

namespace {

constexpr int TimeColumn = 3;

// The file system model of the dialog, with the suite's column captions and times.
class SuiteTimeFiles final : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (index.column() == TimeColumn && role == Qt::DisplayRole)
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel()))
                return KVRuntime::ChinaTime(files->lastModified(mapToSource(index)).toUTC())
                    .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        return QIdentityProxyModel::data(index, role);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char16_t* const captions[] = {u"名称", u"大小", u"类型", u"修改时间"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < int(std::size(captions)))
            return QString::fromUtf16(captions[section]);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

} // namespace

QFileDialog* NewFileChooser(QWidget* owner, const QString& title, const QString& folder,
                            const QString& filter)
{
    auto* dialog = new QFileDialog(owner, title, folder, filter);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setProxyModel(new SuiteTimeFiles(dialog));
    return dialog;
}

QString ChooseFileToOpen(QWidget* owner, const QString& title, const QString& folder,
                         const QString& filter)
{
    const std::unique_ptr<QFileDialog> dialog(NewFileChooser(owner, title, folder, filter));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return QString();
    return dialog->selectedFiles().constFirst();
}
