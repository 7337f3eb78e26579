// The suite's file chooser: the toolkit's dialog inside the suite's skinned frame, its columns in
// Chinese and whole, the files' times in China Standard Time whatever the machine's zone says.
#include "KVTestSupport.h"

#include "uikit/f_FileChooser.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace file_chooser_test {
namespace {

constexpr char BackupName[] = "Backup_01_MainAppCon_20240103040405.dat";

// The texts of the columns of the row that starts with `name`, once the folder is read.
QStringList rowOf(const QTreeView& view, const QString& name)
{
    QStringList row;
    QTest::qWaitFor(
        [&] {
            const QAbstractItemModel* files = view.model();
            const QModelIndex root = view.rootIndex();
            for (int r = 0; r < files->rowCount(root); ++r)
                if (files->index(r, 0, root).data().toString() == name) {
                    row.clear();
                    for (int column = 0; column < 4; ++column)
                        row << files->index(r, column, root).data().toString();
                    return true;
                }
            return false;
        },
        5000);
    return row;
}

class FileChooser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_zone = qgetenv("TZ");
        qputenv("TZ", "America/New_York"); // a machine far from the suite's zone
        ASSERT_TRUE(KVTest::writeFile(backup, "packed"));
        QFile file(backup);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 1, 2), QTime(20, 4, 5), Qt::UTC),
                                     QFileDevice::FileModificationTime));
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("DataBackup")));
    }
    void TearDown() override
    {
        if (m_zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_zone);
    }

    QTemporaryDir folder;
    QString backup = folder.filePath(QLatin1String(BackupName));

private:
    QByteArray m_zone;
};

TEST_F(FileChooser, ShowsItsColumnsWholeInTheSuitesWordsAndTime)
{
    TFileChooser chooser(nullptr, QStringLiteral("选择数据备份文件"), folder.path(), QString());
    EXPECT_TRUE(chooser.Files()->testOption(QFileDialog::DontUseNativeDialog));
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    auto* view = chooser.Files()->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible()) << "the list shows its columns";
    const QAbstractItemModel* files = view->model();
    QStringList captions;
    for (int column = 0; column < 4; ++column)
        captions << files->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(captions, QStringList({"名称", "大小", "类型", "修改时间"}));

    EXPECT_EQ(rowOf(*view, QLatin1String(BackupName)),
              QStringList({QLatin1String(BackupName), "1 KB", "DAT 文件", "2024-01-03 04:04"}))
        << "the time as China reads it";
    EXPECT_EQ(rowOf(*view, QStringLiteral("DataBackup")).mid(1, 2), QStringList({"", "文件夹"}));

    // Every column as wide as what it shows, and all four inside the list.
    const QHeaderView* header = view->header();
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < files->rowCount(root); ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_GE(header->sectionSize(column),
                      view->sizeHintForIndex(files->index(row, column, root)).width())
                << files->index(row, column, root).data().toString().toStdString();
    EXPECT_LE(header->length(), view->viewport()->width());
    EXPECT_TRUE(chooser.grab().save(KVTest::outputFolder() + QStringLiteral("file_chooser.png")));
}

TEST_F(FileChooser, IsTheSuitesSkinnedDialogAndTakesATypedName)
{
    TFileChooser chooser(nullptr, QStringLiteral("选择数据备份文件"), folder.path(), QString());
    // One window, in the suite's frame: the file dialog is a part of it.
    EXPECT_TRUE(chooser.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(chooser.Files()->isWindow());
    EXPECT_EQ(chooser.Title(), QStringLiteral("选择数据备份文件"));
    EXPECT_EQ(chooser.windowTitle(), QStringLiteral("选择数据备份文件"));
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    // Typed into the window as a person types, then Enter.
    for (const char c : QByteArray(BackupName))
        QTest::keyClick(chooser.windowHandle(), c);
    QTest::keyClick(chooser.windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return chooser.isHidden(); }, 2000));
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
    EXPECT_EQ(chooser.ChosenFile(), backup);

    // Without a title of its caller's, the file dialog's own names it.
    TFileChooser untitled(nullptr, QString(), folder.path(), QString());
    EXPECT_FALSE(untitled.Title().isEmpty());
}

} // namespace
} // namespace file_chooser_test
