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

// The premises of the full-address file: each postcode's row lists its premises.
qint64 CountPremises(const QString &path, QString &problem)
{
    const library::DataFile file(path);
    if (!file.IsOpen()) {
        problem = file.FailureText();
        return -1;
    }
    library::Query query(file, "SELECT FT_Address FROM PAF_FULLAddress");
    qint64 premises = 0;
    while (query.Next())
        premises += library::PremisesOf(library::SplitFullAddress(library::UnscrambleText(query.Text(0))).premiseBlock).size();
    if (query.Failed()) {
        problem = file.ErrorText();
        return -1;
    }
    return premises;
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
        file.postcodes = CountRecords(info.filePath(), kind.countSql, file.problem);
        if (file.postcodes >= 0 && kind.name == library::FullDataFile)
            file.premises = CountPremises(info.filePath(), file.problem);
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
                            QStringLiteral("Postcodes"), QStringLiteral("Premises")});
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
            const bool read = file.postcodes >= 0 && (file.premises >= 0 || file.name != library::FullDataFile);
            const QString postcodes = read ? c.toString(file.postcodes) : QStringLiteral("cannot be read: ") + file.problem;
            const QString premises = read && file.premises >= 0 ? c.toString(file.premises) : QString();
            auto *item = new QTreeWidgetItem(Files, {file.name, file.date, c.toString(file.size), postcodes, premises});
            for (int column : {2, 3, 4})
                item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        }
        for (int column = 0; column < Files->columnCount(); ++column)
            Files->resizeColumnToContents(column);
    }
    int width = Files->header()->length() + 2 * Files->frameWidth() + 40;
    resize(std::max(width, 480), files.isEmpty() ? sizeHint().height() : 260);
}

} // namespace korval
