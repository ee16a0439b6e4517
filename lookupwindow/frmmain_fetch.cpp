// The pick: the fetch of the chosen line's full address into the address boxes, and the
// small handlers that lead to it.
#include "lookupwindow/frmmain.h"

#include "common/files.h"
#include "common/system.h"
#include "common/text.h"
#include "common/topbox.h"
#include "lookupwindow/globals.h"
#include "lookupwindow/lookuplogic.h"
#include "lookupwindow/programidentity.h"
#include "service/query.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace korval::lookupwindow {

namespace {

const QString kFetchFailed = QStringLiteral("The address could not be fetched: ");

// Marks a pick as running for as long as the object lives.
class FetchMark {
public:
    explicit FetchMark(bool &flag) : flag_(flag) { flag_ = true; }
    ~FetchMark() { flag_ = false; }
    FetchMark(const FetchMark &) = delete;
    FetchMark &operator=(const FetchMark &) = delete;

private:
    bool &flag_;
};

} // namespace

void frmMain::DebugStep(const QString &step, const QVariant &value)
{
    if (DebugLogFlg)
        WriteLog(QStringLiteral("debugLog"), step, value.isValid() ? QVariantList{value} : QVariantList{});
}

void frmMain::SelectAddress(int Index, const QString &AddressID)
{
    // One pick at a time: a pick that arrives while another waits for its reply or is being
    // delivered is refused.
    if (fetchRunning_)
        return;
    FetchMark running(fetchRunning_);

    DebugStep(QStringLiteral("SelectAddress:step1"), AddressID);
    const ProgramIdentityClass &w = Wording();
    // The panel's own state: it counts while the window is put away as well.
    const bool streetPanel = !Frame3->isHidden();
    if (streetPanel) {
        AddressRecord record = Address();
        ComposeStreetLines(Text1_4->text(), Text1_7->text(), Text1_8->text(), record);
        lookupwindow::SwitchCase(record, w);
        SetAddress(record);
    }

    DebugStep(QStringLiteral("SelectAddress:step2"), AddressID);
    const QString &def = Matched.CurrentDefinition;
    const bool guard = !DevMachineFlg && w.UseClipboard != u"1" && def != u"GOLDMINE_DDE" &&
                       def != u"COMOBJECT" && !IsVista;
    if (guard && WindowInspection &&
        UpperInvariant(WindowInspection->GetTopApplicationTitles()) != WindowsAtShow) {
        HideMeNow(true);
        if (StopWatchFlg)
            WriteLog(QStringLiteral("StopWatch"), NumberText(StopwatchSeconds()),
                     {QStringLiteral("Select Address and pasted")});
        EndTips();
        TopMsgBox(QStringLiteral("You seem to have switched between windows since you opened the "
                                 "Postcode Lookup window.It is important that you do not do this "
                                 "while performing a Postcode lookup, since the Lookup program will "
                                 "not put the data in the correct application.\r\n\r\n"
                                 "Please switch to application again and perform search again from "
                                 "Address Line 1!"),
                  vbCritical, ProgramTitle());
        return;
    }

    DebugStep(QStringLiteral("SelectAddress:step3"), AddressID);
    const bool zipCodePick = !UpperInvariant(Label1_0->text()).contains(QStringLiteral("POST"));
    QString recordText;
    if (!streetPanel) {
        DebugStep(QStringLiteral("SelectAddress:step4"), AddressID);
        const int row = lstItems->currentRow();
        const QString lineText = row >= 0 && lstItems->item(row) ? lstItems->item(row)->text() : QString();
        const Road road = !AddressID.isEmpty() ? Road::Service
                          : lastFindRoad_ != Road::None ? lastFindRoad_
                          : UseLocalDataFlg ? Road::Local
                                            : Road::Service;
        const bool demonstration =
            AddressID.isEmpty() && (zipCodePick ? road == Road::Service && IsZipDemonstrationSearch(lastFindText_)
                                                : road == Road::Demonstration);
        txtCountry->setText(zipCodePick ? w.Country_US : w.Country_UK);
        if (!zipCodePick)
            DebugStep(QStringLiteral("SelectAddress:step5"), AddressID);
        if (demonstration) {
            // With no line selected (position -1) the pick delivers the layout sample record of
            // an empty line: "Postcode" and "Country" only.
            if (StopWatchFlg)
                StartStopwatch();  // no request starts it on this road
            SetAddress(zipCodePick ? ZipDemonstrationRecord(row, w.Country_US) : DemonstrationRecord(row, lineText));
            Deliver(Index, zipCodePick, QString());
            return;
        }

        const QString target = Index == 1 ? Matched.PasteTarget1 : Matched.PasteTarget2;
        DebugStep(QStringLiteral("SelectAddress:step10"), Matched.PasteTarget1);
        TraceStep() = QStringLiteral("SelectAddress : 1 ") + lineText;
        // Nothing is fetched (the line fetched last, or no line at all on a fresh call-up): no
        // caption announces a paste that is not happening.
        if (LastFetchedIndex == row && AddressID.isEmpty())
            return;
        setWindowTitle(QStringLiteral("Pasting information into ") + target + QStringLiteral(" please wait"));
        LastFetchedIndex = row;
        SetMousePointer(11);
        DebugStep(QStringLiteral("SelectAddress:step11"), Matched.PasteTarget1);

        AddressRecord record = Address();
        const bool fetched = road == Road::Local ? FetchFromLibrary(row, record)
                                                 : FetchFromService(row, AddressID, zipCodePick, record, recordText);
        if (!fetched)
            return;
        lookupwindow::SwitchCase(record, w);
        SetAddress(record);
    }

    DebugStep(QStringLiteral("SelectAddress:step30"));
    HideMeNow(false);
    EndTips();
    SetMousePointer(0);
    if (StopWatchFlg)
        WriteLog(QStringLiteral("StopWatch"), NumberText(StopwatchSeconds()), {QStringLiteral("Select Address")});
    Deliver(Index, zipCodePick, recordText);
}

bool frmMain::FetchFromService(int row, const QString &AddressID, bool zipCodePick,
                               AddressRecord &record, QString &recordText)
{
    const QString lineText = row >= 0 && lstItems->item(row) ? lstItems->item(row)->text() : QString();
    TraceStep() = QStringLiteral("SelectAddress : 2 ") + lineText;
    RecordRequest request;
    request.AddressID = AddressID;
    if (request.AddressID.isEmpty()) {
        if (row < 0 || row >= RecordIds.size()) {
            FetchFailed(row < 0 ? QStringLiteral("Please select address first!")
                                : kFetchFailed + QStringLiteral("no record id was kept for this line."),
                        true);
            return false;
        }
        request.AddressID = RecordIds.at(row);
    }
    if (!ServiceLookup) {
        FetchFailed(kFetchFailed + QStringLiteral("the lookup service is not available."), true);
        return false;
    }
    request.AdminServerURL = ServiceLookup->AdminServerURL();
    request.COID = ServiceLookup->COID();
    request.CO_Password = ServiceLookup->CO_Password();
    request.UserName = ServiceLookup->WindowsUserName();
    request.DefinitionID = AddressDelivery ? AddressDelivery->InterfaceWithDefinitionID() : 0;
    request.GeoHomePostcode = GeoHomePostcode;
    request.GetGeoData = GetGeoData;
    const QString url = RecordRequestUrl(request);
    if (url.isEmpty()) {
        FetchFailed(kFetchFailed + QStringLiteral("the account values cannot be sent."), true);
        return false;
    }
    DebugStep(QStringLiteral("SelectAddress:step12 get from server"), service::LoggedUrl(url));
    TraceStep() = QStringLiteral("SelectAddress : 3 Get data from web ") + lineText;

    QString reply;
    if (!ServiceLookup->RequestInformationFromServer(url, reply, true)) {
        // The cannot-reach-server question has told the user already.
        FetchFailed(kFetchFailed + QStringLiteral("the lookup server did not answer."), false);
        return false;
    }
    recordText = RecordText(reply);
    DebugStep(QStringLiteral("SelectAddress:step13 reply"), recordText);
    if (recordText.isEmpty()) {
        const QString error = GetBetweenTags(QStringLiteral("<ErrorMessage>"), reply, QStringLiteral("</ErrorMessage>"));
        FetchFailed(kFetchFailed + (error.isEmpty() ? QStringLiteral("the lookup server sent no address for this line.")
                                                    : error),
                    true);
        return false;
    }
    const ProgramIdentityClass &w = Wording();
    record = AddressFromRecord(recordText, zipCodePick, w.Country_US, w.Country_UK);
    DebugStep(QStringLiteral("SelectAddress:step14"));
    return true;
}

bool frmMain::FetchFromLibrary(int row, AddressRecord &record)
{
    DebugStep(QStringLiteral("SelectAddress:step20 reply"), QString());
    if (!LocalLookupObject) {
        FetchFailed(kFetchFailed + QStringLiteral("the address lookup library is not loaded."), true);
        return false;
    }
    // The library's fetch is timed as the service client times its requests.
    if (StopWatchFlg)
        StartStopwatch();
    if (!LocalLookupObject->GetFullAddressRecord(row)) {
        const QString error = LocalLookupObject->General_errormessage();
        TopMsgBox(error, vbCritical, QStringLiteral("Tavoly Postcode Lookup"));
        FetchFailed(kFetchFailed + error, false);
        return false;
    }
    DebugStep(QStringLiteral("SelectAddress:step21 reply"), QString());
    const ProgramIdentityClass &w = Wording();
    const AddressRecord a = LocalLookupObject->AddressProperties();
    record = a;
    record.Country = w.Country_US == u"YES" ? a.Country : w.Country_UK;
    return true;
}

void frmMain::FetchFailed(const QString &reason, bool showBox)
{
    // Nothing is delivered; the same line may be picked again.
    LastFetchedIndex = -1;
    SetMousePointer(0);
    setWindowTitle(reason);
    LogError(QStringLiteral("SelectAddress: nothing delivered"), OneLine(reason));
    if (showBox)
        TopMsgBox(reason, vbCritical, ProgramTitle());
}

void frmMain::SwitchCase()
{
    AddressRecord record = Address();
    lookupwindow::SwitchCase(record, Wording());
    SetAddress(record);
}

void frmMain::SetForTesting()
{
    for (QLineEdit *box : {txtCompany, txtLine1, txtLine2, txtLine3, txtTown, txtCounty, txtPostcode})
        box->setText(box->objectName());
}

void frmMain::Command1_Click()
{
    SelectAddress(1, QString());
}

void frmMain::Command5_Click()
{
    SelectAddress(1, QString());
}

void frmMain::lstItems_DblClick()
{
    SelectAddress(1, QString());
}

void frmMain::Command3_Click()
{
    if (lstItems->currentRow() == -1 && Frame3->isHidden()) {
        TopMsgBox(QStringLiteral("Please select address first!"), vbOKOnly,
                  QStringLiteral("Adrello Lookup (Windows key + S)"));
        return;
    }
    SelectAddress(2, QString());
}

void frmMain::Command6_Click()
{
    txtFind->setText(txtFind->text().trimmed());
    AdvResultsTree->hide();
    if (Frame2->isHidden()) {
        if (ListHasFocus && Command6->text() != u"STOP") {
            SelectAddress(1, QString());
        } else {
            bool advanced = false;
            Find(advanced);
        }
    } else if (ADVSearchFindButton->isEnabled()) {
        ADVSearchFindButton_Click();
    }
}

void frmMain::Command2_Click()
{
    if (Frame2->isHidden())
        HideMeNow(false);
    else if (AdvResultsTree->isHidden())
        Command11_Click();
}

void frmMain::Command7_Click()
{
    ShowCount = 0;
    showsettings(true);
}

} // namespace korval::lookupwindow
