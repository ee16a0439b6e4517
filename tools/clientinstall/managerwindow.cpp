#include "tools/clientinstall/managerwindow.h"

#include "library/localdata.h"
#include "library/tavolypostcode.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace korval {

namespace {

struct DataFileKind {
    const QString &name;
    const char *countSql;
};

qint64 CountRecords(const QString &path, const char *sql, QString &problem)
{
    const library::DataFile file(path);
    if (!file.IsOpen()) {
        problem = file.FailureText();
        return -1;
    }
    library::Query query(file, sql);
    if (!query.IsReady() || !query.Next()) {
        problem = file.ErrorText();
        return -1;
    }
    return static_cast<qint64>(query.Number(0));
}

} // namespace

QList<LocalDataFileInfo> LocalDataFiles(const QString &folder)
{
    const DataFileKind kinds[] = {
        {library::FullDataFile, "SELECT COUNT(*) FROM PAF_FULLAddress"},
        {library::ThoroughfareDataFile, "SELECT COUNT(*) FROM PAF_StreetAddress"},
        {library::PostZonDataFile, "SELECT COUNT(*) FROM PAF_PostZon"},
    };
    QList<LocalDataFileInfo> files;
    for (const DataFileKind &kind : kinds) {
        const QFileInfo info(QDir(folder).filePath(kind.name));
        if (!info.exists())
            continue;
        LocalDataFileInfo file;
        file.name = kind.name;
        file.date = info.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        file.size = info.size();
        file.records = CountRecords(info.filePath(), kind.countSql, file.problem);
        files << file;
    }
    return files;
}

ManagerWindow::ManagerWindow(const QString &folder, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Local Data Manager"));
    auto *layout = new QVBoxLayout(this);
    Heading = new QLabel(this);
    Heading->setTextFormat(Qt::PlainText);
    Heading->setWordWrap(true);
    layout->addWidget(Heading);
    Files = new QTreeWidget(this);
    Files->setObjectName(QStringLiteral("Files"));
    Files->setRootIsDecorated(false);
    Files->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Date"), QStringLiteral("Size (bytes)"),
                            QStringLiteral("Records")});
    layout->addWidget(Files, 1);
    Close = new QPushButton(QStringLiteral("&Close"), this);
    Close->setDefault(true);
    layout->addWidget(Close, 0, Qt::AlignRight);
    connect(Close, &QPushButton::clicked, this, &QDialog::accept);
    Close->setFocus();

    const QList<LocalDataFileInfo> files = LocalDataFiles(folder);
    const QLocale c = QLocale::c();
    if (files.isEmpty()) {
        Heading->setText(QStringLiteral("There are no local address data files in ") +
                         QDir::toNativeSeparators(folder) + QStringLiteral("."));
        Files->hide();
    } else {
        Heading->setText(QStringLiteral("Local address data files in ") + QDir::toNativeSeparators(folder) +
                         QStringLiteral(":"));
        for (const LocalDataFileInfo &file : files) {
            const QString records = file.records >= 0 ? c.toString(file.records)
                                                       : QStringLiteral("cannot be read: ") + file.problem;
            auto *item = new QTreeWidgetItem(Files, {file.name, file.date, c.toString(file.size), records});
            item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
            item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        }
        for (int column = 0; column < Files->columnCount(); ++column)
            Files->resizeColumnToContents(column);
    }
    int width = Files->header()->length() + 2 * Files->frameWidth() + 40;
    resize(std::max(width, 480), files.isEmpty() ? sizeHint().height() : 260);
}

} // namespace korval
