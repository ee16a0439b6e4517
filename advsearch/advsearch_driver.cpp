// The advanced search: binding to the host, the lookup-list files, the search with its result
// tree, the pick and the transient warnings. The criteria entry is in advsearch_criteria.cpp.
#include "advsearch/advsearch_driver.h"

#include "common/files.h"
#include "common/text.h"
#include "common/topbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

namespace korval::advsearch {

namespace {

const QString kLibraryTitle = QStringLiteral("Tavoly Postcode Lookup");
const QString kListsTitle = QStringLiteral("Advanced Search");
const QString kVersionStart = QStringLiteral("<LookupListVersion>");
const QString kVersionEnd = QStringLiteral("</LookupListVersion>");

// A version the service names is stored in a one-line file and compared as text: it must be
// short and a plain single line.
bool UsableVersion(const QString &version)
{
    if (version.isEmpty() || version.size() > MaximumLookupListVersionLength)
        return false;
    for (const QChar c : version)
        if (c.unicode() < 32 || c == u'<')
            return false;
    return true;
}

} // namespace

QString LookupVersionText(const QString &version)
{
    return QStringLiteral("<?xml version=\"1.0\" ?><data><LookupListVersion>") + version +
           QStringLiteral("</LookupListVersion></data>");
}

QList<QIcon> AdvSearchNodeImages()
{
    QStyle *style = QApplication::style();
    return {style->standardIcon(QStyle::SP_DirIcon), style->standardIcon(QStyle::SP_FileIcon)};
}

AdvSearch::AdvSearch(QObject *parent) : QObject(parent) {}

AdvSearch::~AdvSearch()
{
    if (busyPointer_)
        SetBusyPointer(false);
}

void AdvSearch::FormLoad(const QString &path, QWidget *Form, AdvSearchSource *AddObj,
                         const AdvSearchControls &controls, bool *FormRet)
{
    form_ = Form;
    addObj_ = AddObj;
    c_ = controls;
    formRet_ = FormRet;
    for (QLabel *label : {c_.CriteriaLabel2, c_.RightTopSectionWarning2, c_.RightBottomSectionWarning2,
                          c_.TopWarning2, c_.BottomWarning2, c_.LableUnderResultsList2})
        label->setTextFormat(Qt::PlainText);
    SetPath(path);
}

void AdvSearch::SetPath(const QString &path)
{
    versionPath_ = JoinPath(path, LookupVersionFileName);
    listPath_ = JoinPath(path, LookupListFileName);
    updatePath_ = JoinPath(path, LookupUpdateFileName);
}

void AdvSearch::SetBusyPointer(bool busy)
{
    if (busy == busyPointer_)
        return;
    busyPointer_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// ---- search ----

void AdvSearch::Find(bool DisplayErrors)
{
    if (busy_ || !addObj_)
        return;
    // No search runs while a place box holds a text that its list does not have. The box's
    // own check runs only when it loses the focus, which a click on Find, or Enter with the
    // type-ahead list still open, does not always bring about.
    for (int index = 4; index <= 6; ++index) {
        bool cancel = false;
        Inp_Validate(index, cancel);
        if (cancel) {
            QComboBox *combo = PlaceCombo(index);
            combo->hidePopup();
            combo->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    busy_ = true;

    const QString organisation = c_.Line1Cont->text();
    const QString building = c_.Line2Cont->text();
    const QString street = c_.Line3Cont->text();
    const QString town = c_.TownComo->currentText();
    const QString county = c_.CountryComo->currentText();
    const QString postcodeArea = c_.PostCodeComo->currentText();

    const QString caption = form_->windowTitle();
    form_->setWindowTitle(QStringLiteral("Web Address Server is Searching for Address..."));
    SetBusyPointer(true);

    if (addObj_->GetFullAddressToListAdv(organisation, building, street, town, county, postcodeArea)) {
        CheckForAddressUpdates(addObj_->General_LookupListVersion(), c_.ADVSearchLoadNewLists2);
        if (addObj_->RecordCount() != 0) {
            c_.Frame1->hide();
            QCoreApplication::processEvents();
            c_.AdvResultsTree2->show();
            c_.AdvResultsTree2->clear();
            nodes_.clear();
            if (AddResultNodes()) {
                SetBusyPointer(false);
                c_.AdvResultsTree2->setFocus();
                c_.LableUnderResultsList2->setText(
                    QStringLiteral("Please double click on Building Name/Number to select address"));
            }
        } else {
            QApplication::beep();
            ShowTopWarning(addObj_->General_Pop_Message());
            ShowBottomWarning(QStringLiteral("Nothing found!"));
        }
    } else {
        SetBusyPointer(false);
        if (DisplayErrors) {
            if (ParentFormIsDesktop) {
                QApplication::beep();
                ShowBottomWarning(addObj_->General_errormessage());
            } else {
                TopMsgBox(addObj_->General_errormessage(), vbCritical, kLibraryTitle);
            }
        }
    }

    form_->setWindowTitle(caption);
    SetBusyPointer(false);
    busy_ = false;
}

// Reads the result's elements into the tree. A line whose group is missing or whose key the
// tree already holds cannot be added: the error box shows, the nodes added so far stay, and
// the result is false.
bool AdvSearch::AddResultNodes()
{
    QTreeWidget *tree = c_.AdvResultsTree2;
    const bool expanded = addObj_->RecordCount() < 99;
    const QIcon heading = c_.ImageListForTree2.value(0);
    const QIcon line = c_.ImageListForTree2.value(1);
    int group = 0;
    QString groupKey;
    for (;;) {
        QString id;
        QString lineType;
        const QString text = addObj_->GetFullAddressLineForSelectionAdv(id, lineType);
        if (text.trimmed().isEmpty() || (lineType != u"h" && lineType != u"l"))
            return true;
        QString failure;
        if (lineType == u"h") {
            ++group;
            groupKey = QStringLiteral("k") + QString::number(group);
            if (nodes_.contains(groupKey)) {
                failure = QStringLiteral("Key is not unique in collection");
            } else {
                auto *node = new QTreeWidgetItem(tree, QStringList{text});
                node->setIcon(0, heading);
                node->setData(0, Qt::UserRole, groupKey);
                node->setExpanded(expanded);
                nodes_.insert(groupKey, node);
            }
        } else {
            QTreeWidgetItem *parent = nodes_.value(groupKey);
            if (!parent || parent->parent()) {
                failure = QStringLiteral("Element not found");
            } else if (id.isEmpty() || nodes_.contains(id)) {
                failure = QStringLiteral("Key is not unique in collection");
            } else {
                auto *node = new QTreeWidgetItem(parent, QStringList{text});
                node->setIcon(0, line);
                node->setData(0, Qt::UserRole, id);
                nodes_.insert(id, node);
            }
        }
        if (!failure.isEmpty()) {
            TopMsgBox(QStringLiteral("Error opening Tavoly Postcode Lookup software ") + failure,
                      vbCritical, QStringLiteral("Tavoly Postcode Lookup software"));
            return false;
        }
    }
}

void AdvSearch::SelectFromTree(bool DisplayErrors)
{
    if (busy_ || !addObj_)
        return;
    busy_ = true;

    // A heading is a top-level node; an address line is a child and carries its record id.
    QTreeWidgetItem *node = c_.AdvResultsTree2->currentItem();
    if (node && !node->parent()) {
        form_->setWindowTitle(QStringLiteral("Please select lines below to get address..."));
    } else if (node) {
        const QString key = node->data(0, Qt::UserRole).toString();
        const QString caption = form_->windowTitle();
        form_->setWindowTitle(QStringLiteral("Getting Address Record from Server..."));
        if (addObj_->GetFullAddressRecordByAddressID(key)) {
            if (formRet_)
                *formRet_ = true;
            SetBusyPointer(false);
            c_.AdvResultsTree2->hide();
        } else {
            SetBusyPointer(false);
            if (DisplayErrors)
                TopMsgBox(addObj_->General_errormessage(), vbCritical, kLibraryTitle);
        }
        form_->setWindowTitle(caption);
        if (!ParentFormIsDesktop)
            form_->hide();
    }

    SetBusyPointer(false);
    busy_ = false;
}

// ---- lookup lists ----

AdvSearch::ListDownload AdvSearch::DownloadList()
{
    const QString caption = form_->windowTitle();
    form_->setWindowTitle(QStringLiteral("Downloading Data, please wait..."));
    QString reply = addObj_->GetDataFromHTTPRequest(addObj_->ServerURL() +
                                                    QStringLiteral("/XMLService/GetLookups.aspx?datatype=1"));
    form_->setWindowTitle(caption);

    if (!reply.contains(kVersionStart) || reply.toUtf8().size() > MaximumLookupListBytes)
        return ListDownload::NotUpdated;
    QString copy = reply;
    const QString version = addObj_->GetBetweenTags(kVersionStart, copy, kVersionEnd, false, QString());
    if (!UsableVersion(version))
        return ListDownload::NotUpdated;
    // The list first: a stored version never names a list that was not stored.
    if (!WriteTextFile(listPath_, reply) || !WriteTextFile(versionPath_, LookupVersionText(version)))
        return ListDownload::WriteFailed;
    KillUpdateFlag();
    return ListDownload::Updated;
}

void AdvSearch::ShowListWriteError()
{
    TopMsgBox(QStringLiteral("An error occured trying to write to file ") + listPath_ +
                  QStringLiteral(" which is needed for the Advanced Lookup functionality!   Please "
                                 "allow access to this file."),
              vbCritical, ProgramTitle());
}

bool AdvSearch::UpdateList(bool Silent)
{
    if (!addObj_)
        return false;
    switch (DownloadList()) {
    case ListDownload::Updated:
        if (!Silent)
            TopMsgBox(QStringLiteral("The Lookup List has been updated..."), vbInformation, kListsTitle);
        return true;
    case ListDownload::WriteFailed:
        if (!Silent)
            ShowListWriteError();
        return false;
    case ListDownload::NotUpdated:
        break;
    }
    if (!Silent)
        TopMsgBox(QStringLiteral("The Lookup List was not updated properly, please try later..."),
                  vbInformation, kListsTitle);
    return false;
}

void AdvSearch::LoadUpdatedList()
{
    const int answer = TopMsgBox(
        QStringLiteral("This option will download a new 'Lookup List' for the Advanced search "
                       "functionality.\r\n\r\nThis will only take a few seconds!  Continue?"),
        vbYesNo + vbInformation, kListsTitle);
    if (answer != vbYes)
        return;
    if (UpdateList(false)) {
        if (c_.Line1Cont->isVisible())
            c_.Line1Cont->setFocus();
        c_.ADVSearchLoadNewLists2->hide();
    }
}

QString AdvSearch::GetLookupListVersion()
{
    if (!addObj_ || !FileExists(versionPath_) || GetFileSizeByName(versionPath_) > MaximumLookupListBytes)
        return QString();
    QString text = ReadTextFile(versionPath_, QString(), QString());
    return addObj_->GetBetweenTags(kVersionStart, text, kVersionEnd, false, QString());
}

void AdvSearch::CheckForAddressUpdates(const QString &LookupListVersion, QObject *DownloadButton)
{
    if (listChecked_ || LookupListVersion.isEmpty())
        return;
    const QString stored = GetLookupListVersion();
    if (stored != LookupListVersion) {
        WriteTextFile(updatePath_, LookupVersionText(stored));
        if (DownloadButton)
            DownloadButton->setProperty("visible", true);
    }
    listChecked_ = true;
}

void AdvSearch::KillUpdateFlag()
{
    if (QFile::exists(updatePath_))
        QFile::remove(updatePath_);
}

// ---- transient warnings ----

void AdvSearch::ShowTopWarning(const QString &Text)
{
    c_.TopWarning2->setText(Text);
    c_.TopWarning2->show();
    c_.ClearError2->start();
}

void AdvSearch::ShowBottomWarning(const QString &Text)
{
    c_.BottomWarning2->setText(Text);
    c_.BottomWarning2->show();
    c_.ClearError2->start();
}

void AdvSearch::ClearErrorTimer_Tick()
{
    c_.ClearError2->stop();
    c_.TopWarning2->hide();
    c_.BottomWarning2->hide();
}

} // namespace korval::advsearch
