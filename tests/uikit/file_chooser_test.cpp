// The suite's file chooser: the toolkit's dialog with Chinese column captions and the files'
// times in China Standard Time, whatever the machine's zone says.
#include "KVTestSupport.h"

#include "uikit/f_FileChooser.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(FileChooser, ShowsChineseColumnsAndTheSuitesTime)
{
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "America/New_York"); // a machine far from the suite's zone
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Backup_01_MainAppCon_20240103040405.dat"));
    ASSERT_TRUE(KVTest::writeFile(path, "packed"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 1, 2), QTime(20, 4, 5), Qt::UTC),
                                     QFileDevice::FileModificationTime));
    }

    const std::unique_ptr<QFileDialog> dialog(
        NewFileChooser(nullptr, QStringLiteral("选择数据备份文件"), folder.path(), QString()));
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    dialog->setViewMode(QFileDialog::Detail);
    dialog->show();
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    const QAbstractItemModel* files = view->model();
    QStringList captions;
    for (int column = 0; column < 4; ++column)
        captions << files->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(captions, QStringList({"名称", "大小", "类型", "修改时间"}));

    QString shown;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < files->rowCount(root); ++row)
                if (files->index(row, 0, root).data().toString().startsWith(u"Backup_01"))
                    shown = files->index(row, 3, root).data().toString();
            return !shown.isEmpty();
        },
        5000));
    EXPECT_EQ(shown, QStringLiteral("2024-01-03 04:04")) << "the time as China reads it";
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
}

} // namespace
