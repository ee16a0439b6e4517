// The local data manager's window: each local address data file of an installation folder
// with its date, size and number of records, or a line saying there are none; closed by its
// button.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace korval {

// What the manager shows of one data file.
struct LocalDataFileInfo {
    QString name;        // "PAF_FULL.dat"
    QString date;        // last change, "yyyy-MM-dd HH:mm"
    qint64 size = 0;     // bytes
    qint64 postcodes = -1; // postcodes it holds (a row each); -1 when it cannot be read
    qint64 premises = -1;  // the premises of the full-address file; -1 for the other files
    QString problem;     // why it cannot be read
};

// The data files present in `folder`, in the order full addresses, streets, PostZon.
QList<LocalDataFileInfo> LocalDataFiles(const QString &folder);

class ManagerWindow : public QDialog {
    Q_OBJECT
public:
    explicit ManagerWindow(const QString &folder, QWidget *parent = nullptr);

    QLabel *Heading = nullptr;     // the folder, or that it holds no data files
    QTreeWidget *Files = nullptr;  // one line per file: name, date, size, postcodes, premises
    QPushButton *Close = nullptr;  // "&Close"
};

} // namespace korval
