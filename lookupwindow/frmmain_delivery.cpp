// The delivery of the picked address: the clipboard template, DDE to a CRM package, the
// answer line of a bespoke caller, or the key player into the application in front.
#include "lookupwindow/frmmain.h"

#include "common/bespoke.h"
#include "common/files.h"
#include "common/text.h"
#include "lookupwindow/clipboardtemplate.h"
#include "lookupwindow/frmcopy.h"
#include "lookupwindow/globals.h"
#include "lookupwindow/lookuplogic.h"
#include "lookupwindow/programidentity.h"
#include "lookupwindow/startup.h"
#include "lookupwindow/startupnotices.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

namespace korval::lookupwindow {

void frmMain::Deliver(int Index, bool zipCodePick, const QString &recordText)
{
    if (Wording().UseClipboard == u"1") {
        DebugStep(QStringLiteral("SelectAddress:step31 user clipboard"));
        const AddressRecord a = Address();
        ShowCopyWindow(a.Company, a.Line1, a.Line2, a.Line3, a.Town, a.County, a.Postcode, a.Country);
    } else {
        DebugStep(QStringLiteral("SelectAddress:step32"));
        const QString def = Matched.CurrentDefinition;
        if (def == u"MAXIMISER_DDE") {
            DebugStep(QStringLiteral("SelectAddress:step31 MAXIMISER_DDE"));
            if (CrmDelivery)
                CrmDelivery->SendToMaximiser(Index);
        } else if (def == u"GOLDMINE_DDE") {
            DebugStep(QStringLiteral("SelectAddress:step31 GOLDMINE_DDE"));
            if (CrmDelivery)
                CrmDelivery->SendToGoldmine(Index);
        } else if (def == u"ACT_DDE") {
            DebugStep(QStringLiteral("SelectAddress:step31 ACT DDE"));
            if (CrmDelivery)
                CrmDelivery->SendToACT(Index);
        } else if (def == u"COMOBJECT") {
            DebugStep(QStringLiteral("SelectAddress:step31 COMOBJECT"));
            const QString record = PendingRecord.isEmpty() ? recordText : PendingRecord;
            PendingRecord.clear();
            SaveReturnedData(ReturnedAddressLine(Address(), record, GetGeoData));
        } else {
            KeyDelivery(Index, zipCodePick);
        }
    }
    Command10_Click();
    if (StopWatchFlg)
        WriteLog(QStringLiteral("StopWatch"), NumberText(StopwatchSeconds()),
                 {QStringLiteral("Select Address and pasted")});
}

void frmMain::KeyDelivery(int Index, bool zipCodePick)
{
    DebugStep(QStringLiteral("SelectAddress:step32 Paste"));
    // Call-ups from now on wait for the end of the delivery.
    keyDeliveryRunning_ = true;
    struct DeliveryEnd {
        frmMain *window;
        ~DeliveryEnd()
        {
            window->keyDeliveryRunning_ = false;
            window->ServeQueuedCallUps();
        }
    } deliveryEnd{this};
    // The keyboard gets ready for every character of the address ahead of the pause, so that
    // the application has its keys well before the first one.
    if (AddressDelivery)
        AddressDelivery->PrepareKeys(Index, Address());
    Wait(0.1);
    hide();
    Matched.CompanyNotPasted.clear();
    DebugStep(QStringLiteral("SelectAddress:step33 Paste"));
    bool doNotOfferClipboard = false;
    QString clipBoardContents;
    if (AddressDelivery) {
        AddressRecord a = Address();
        AddressDelivery->PlayCommandLine(Index, a.Company, a.Line1, a.Line2, a.Line3, a.Town, a.County,
                                         a.Postcode, zipCodePick, a.Country, doNotOfferClipboard,
                                         clipBoardContents);
        // The player may have rearranged the lines.
        SetAddress(a);
    }

    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    const QString &company = Matched.CompanyNotPasted;
    if (!clipBoardContents.isEmpty()) {
        clipboard->setText(DesktopLineEnds(clipBoardContents));
        ShowSplashFirst(QStringLiteral("Address is on the clipboard:") + company,
                            QStringLiteral("Use Ctrl+V to Paste into Address field"), true);
    } else if (!company.isEmpty()) {
        clipboard->setText(DesktopLineEnds(company));
        if (!doNotOfferClipboard)
            ShowSplashFirst(QStringLiteral("Company name is on the clipboard:") + company,
                                QStringLiteral("Use Ctrl+V to Paste into Company field"), true);
    } else if (!SavedClipboard.isEmpty()) {
        clipboard->setText(SavedClipboard);
    }

    if (AddressDelivery && !UseLocalDataFlg)
        AddressDelivery->UploadUsedUserDefinition(CapturedWindow.ApplicationWhichHasFocus,
                                                  CapturedWindow.ChildWindowName);
}

void frmMain::ShowCopyWindow(const QString &company, const QString &line1, const QString &line2,
                             const QString &line3, const QString &town, const QString &county,
                             const QString &postcode, const QString &country)
{
    const QString text = ExpandClipboardTemplate(
        ReadClipboardTemplate(ProgramFolder()), {company, line1, line2, line3, town, county, postcode, country});
    frmCopy box;
    box.InpCopyData->setPlainText(text);
    box.exec();
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(DesktopLineEnds(text));
}

} // namespace korval::lookupwindow
