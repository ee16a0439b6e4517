// The search of the lookup window: the demonstration list, the lookup service and the
// address lookup library in local mode.
#include "lookupwindow/frmmain.h"

#include "common/files.h"
#include "common/text.h"
#include "common/topbox.h"
#include "lookupwindow/globals.h"
#include "lookupwindow/lookuplogic.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace korval::lookupwindow {

void frmMain::STOP_Button_Start()
{
    Command6->setDefault(false);
    txtFind->setFocus();
    Command6->setText(QStringLiteral("STOP"));
    Timer3->start();
    AbortFlg = false;
}

void frmMain::STOP_Button_Stop()
{
    Command6->setDefault(true);
    Command6->setText(QStringLiteral("Find"));
    Timer3->stop();
    AbortFlg = false;
}

void frmMain::Find(bool &AdvancedSearchFlg)
{
    // A press of STOP during a running search, whatever the find text now holds.
    if (Command6->text() == u"STOP") {
        StopPath();
        return;
    }
    Label10->hide();
    PendingRecord.clear();
    lastFindText_ = txtFind->text();
    if (IsDemonstrationSearch(lastFindText_))
        FindDemonstration();
    else if (!UseLocalDataFlg)
        FindService(AdvancedSearchFlg);
    else
        FindLocal();
}

void frmMain::FindDemonstration()
{
    lastFindRoad_ = Road::Demonstration;
    lstItems->clear();
    LastFetchedIndex = -2;
    lstItems->addItems(DemonstrationLines());
    Label10->show();
    lstItems->setCurrentRow(0);
    lstItems->setFocus();
    EndSteps(lstItems->count());
    FinalSteps();
}

void frmMain::FindService(bool advancedSearch)
{
    lstItems->clear();
    LastFetchedIndex = -2;
    if (lastFindText_.isEmpty() && !advancedSearch)
        return;
    lastFindRoad_ = Road::Service;
    RecordIds.clear();
    STOP_Button_Start();
    SetMousePointer(11);
    setWindowTitle(QStringLiteral("Requesting data from internet..."));
    TraceStep() = QStringLiteral("Find : 1 Querydata ");

    int count = 0;
    AddressQueryReply reply;
    const bool answered = ServiceLookup && ServiceLookup->Querydata(lastFindText_, QStringLiteral("UK"), reply);
    if (answered) {
        TraceStep() = QStringLiteral("Find : 5 Update Screen with data from Server ");
        if (!reply.SmallMessageLine.isEmpty())
            Tips->setText(reply.SmallMessageLine);
        TipLink = reply.SmallMessageLineLink;
        if (!TipLink.isEmpty()) {
            Tips->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
            QFont font = Tips->font();
            font.setUnderline(true);
            Tips->setFont(font);
            Timer4->stop();
        }
        mnuUpgrade->setVisible(UpgradeOffered(OwnVersionNumber(), reply.CurrentProgVersionNo));

        lstItems->clear();
        const AddressList list = ParseAddressList(reply.AddressData);
        lstItems->addItems(list.Lines);
        RecordIds = list.RecordIds;
        count = list.Lines.size();
        if (list.StreetLevel) {
            QString line = list.StreetLine;
            DisplayThoroughfareData(list.StreetId, line);
            PendingRecord = list.PendingRecord;
            count = 1;
        }
        if (count == 0) {
            setWindowTitle(QStringLiteral("Nothing found!   Please try again..."));
            txtFind->setFocus();
        } else if (!Frame3->isHidden()) {
            setWindowTitle(QStringLiteral("Please enter Building Name/Number"));
        } else {
            setWindowTitle(QStringLiteral("Please select address..."));
            lstItems->setCurrentRow(0);
            lstItems->setFocus();
        }
    }
    EndSteps(count);
    FinalSteps();
}

void frmMain::FindLocal()
{
    lastFindRoad_ = Road::Local;
    lstItems->clear();
    if (Label7->text() == LocalSearchHint)
        Label7->setText(label7Text_);
    SetMousePointer(11);
    QFont font = Label9->font();
    font.setPointSize(12);
    Label9->setFont(font);
    setWindowTitle(QStringLiteral("Searching for data..."));
    const QString text = lastFindText_;
    int count = 0;
    if (!LocalLookupObject) {
        LogError(QStringLiteral("Find: the address lookup library is not loaded"));
        EndSteps(0);
        FinalSteps();
        return;
    }
    // The library's search is timed as the service client times its requests.
    if (StopWatchFlg)
        StartStopwatch();
    const bool streetSearch = mnuThorughfareLicense->isChecked() || (!FullDataFlg && ThoroughfareDataFlg);
    bool listSearch = !streetSearch;
    if (streetSearch) {
        if (!ThoroughfareDataFlg) {
            TopMsgBox(QStringLiteral("You do not have the Throughfare data download into directory ") +
                          ProgramFolder(),
                      vbCritical, QStringLiteral("Tavoly Postcode"));
            FinalSteps();
            return;
        }
        if (LocalLookupObject->GetThoroughfareAddressRecord(text)) {
            const AddressRecord a = LocalLookupObject->AddressProperties();
            QString line = QStringList{a.Line1, a.Line2, a.Line3, a.Town, a.County, a.Postcode, a.Country}
                               .join(QLatin1Char('|'));
            DisplayThoroughfareData(QStringLiteral("0"), line);
            Label9->setText(QStringLiteral("Local Data : Thoroughfare Address "));
            Label9->show();
            EndSteps(1);
            FinalSteps();
            return;
        }
        const QString error = LocalLookupObject->General_errormessage();
        if (!error.isEmpty())
            TopMsgBox(error, vbCritical, QStringLiteral("Tavoly Postcode Lookup"));
    }
    if (listSearch) {
        if (LocalLookupObject->GetFullAddressToList(text)) {
            for (QString s = LocalLookupObject->GetFullAddressLineForSelection(); !s.isEmpty();
                 s = LocalLookupObject->GetFullAddressLineForSelection()) {
                lstItems->addItem(s);
                ++count;
            }
        } else {
            TopMsgBox(LocalLookupObject->General_errormessage(), vbCritical,
                      QStringLiteral("Tavoly Postcode Lookup"));
        }
    }
    setWindowTitle(count == 0 ? QStringLiteral("Nothing found...") : QStringLiteral("Please select address..."));
    Label9->setText(QStringLiteral("Local Data : Full Address "));
    Label9->show();
    // Words of an address find nothing in the local data: the hint line says what does.
    if (count == 0 && Label7->text() != LocalSearchHint) {
        label7Text_ = Label7->text();
        Label7->setText(LocalSearchHint);
    }
    EndSteps(count);
    FinalSteps();
}

void frmMain::StopPath()
{
    AbortFlg = true;
    Command6->setDefault(true);
    Command6->setText(QStringLiteral("Find"));
    Timer3->stop();
    SetMousePointer(0);
    setWindowTitle(QStringLiteral("Stopped... You may be having problems with internet connection"));
    const int answer = TopMsgBox(
        QStringLiteral("You have stopped the lookup process!\r\n\r\n"
                       "If the lookup program had been taking a long time to search it may be your "
                       "are having problems accessing the internet, or you personall firewall is "
                       "stopping communication.\r\n\r\n"
                       "Make sure you have access to internet and no firewalls are stopping "
                       "communication\r\n\r\n"
                       "If you are sure you have interent access do you want to view our trouble "
                       "shooting firewall web page?\r\n"),
        vbYesNo + vbQuestion, ProgramTitle());
    if (answer == vbYes && ServiceLookup)
        ServiceLookup->GotoStaticPage(QStringLiteral("Firewall"), true);
}

void frmMain::EndSteps(int count)
{
    const bool found = count >= 1;
    Command1->setEnabled(found);
    Command3->setEnabled(found);
    Command5->setEnabled(found);
}

void frmMain::FinalSteps()
{
    SetMousePointer(0);
    STOP_Button_Stop();
}

} // namespace korval::lookupwindow
