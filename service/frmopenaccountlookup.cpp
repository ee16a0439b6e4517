#include "service/frmopenaccountlookup.h"

#include "common/files.h"
#include "common/system.h"
#include "common/text.h"
#include "common/topbox.h"
#include "service/cursor.h"
#include "service/frmopenaccount.h"
#include "service/identity.h"
#include "service/plainlabel.h"
#include "service/query.h"
#include "service/querydata.h"
#include "service/talktoserver.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace korval::service {

QString GuestPassword(const ServiceSettings &settings, bool forQuery, const QDate &day)
{
    return day.toString(forQuery ? settings.GuestQueryPasswordFormat : settings.GuestRecordPasswordFormat);
}

frmOpenAccountLookup::frmOpenAccountLookup(ServiceContext &context, TalkToServerClass &talk,
                                           IdentityClass &identity, frmOpenAccount &form,
                                           QWidget *parent)
    : QDialog(parent), context_(context), talk_(talk), identity_(identity), form_(form)
{
    setObjectName(QStringLiteral("frmOpenAccountLookup"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    Label1 = PlainLabel(QStringLiteral("POST"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    txtPostcode = new QLineEdit(this);
    txtPostcode->setObjectName(QStringLiteral("txtPostcode"));
    lstItems = new QListWidget(this);
    lstItems->setObjectName(QStringLiteral("lstItems"));
    Label3 = PlainLabel(QStringLiteral("Double Click on line to select your address"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setEnabled(false);

    auto *grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(txtPostcode, 0, 1);
    grid->addWidget(Label3, 1, 0, 1, 2);
    grid->addWidget(lstItems, 2, 0, 1, 2);
    grid->addWidget(Command1, 3, 1);

    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &frmOpenAccountLookup::Timer1_Timer);
    connect(lstItems, &QListWidget::itemClicked, this, [this] { Command1->setEnabled(true); });
    connect(lstItems, &QListWidget::itemDoubleClicked, this, &frmOpenAccountLookup::Choose);
    connect(Command1, &QPushButton::clicked, this, &frmOpenAccountLookup::Choose);
}

void frmOpenAccountLookup::Timer1_Timer()
{
    if (!isVisible())
        return;
    Timer1->stop();
    GetAddress();
}

void frmOpenAccountLookup::GetAddress()
{
    setWindowTitle(QStringLiteral("Requesting data from internet...Please wait..."));
    lstItems->clear();
    recordIds_.clear();

    Querydata query(context_, talk_, identity_);
    query.GuestQuery = true;
    query.Query_PostCode = txtPostcode->text();
    query.Query_Country = QStringLiteral("UK");
    QString password = GuestPassword(context_.Settings, true);
    int coid = context_.Settings.GuestAccountNumber;
    if (query.Run(GetUserNameString(), password, coid, nullptr, false)) {
        QString data = query.AddressData;
        GetBetweenTags(QStringLiteral("<maxresults>"), data, QStringLiteral("</maxresults>"), true);
        while (data.contains(QStringLiteral("<record>"))) {
            QString record = GetBetweenTags(QStringLiteral("<record>"), data, QStringLiteral("</record>"), true);
            if (recordIds_.size() >= MaximumLines)
                continue;
            recordIds_.append(ReplyTag(record, QStringLiteral("id")));
            // The query's reply keeps the service's "&amp;"; the user reads "&".
            lstItems->addItem(ReplyTag(record, QStringLiteral("Line")).replace(QStringLiteral("&amp;"), QStringLiteral("&")).trimmed());
        }
    }
    setWindowTitle(QStringLiteral("Select an address..."));
    if (lstItems->count() == 0) {
        TopMsgBox(QStringLiteral("Nothing found!"), vbOKOnly);
        reject();
    }
}

void frmOpenAccountLookup::Choose()
{
    SelectAddress();
    accept();
}

void frmOpenAccountLookup::SelectAddress()
{
    const int index = lstItems->currentRow();
    if (index < 0 || index >= recordIds_.size())
        return;
    const QString line = lstItems->item(index)->text();
    TraceStep() = QStringLiteral("SelectAddress : 1 ") + line;
    const BusyCursor busy;
    TraceStep() = QStringLiteral("SelectAddress : 2 ") + line;
    ServiceQuery q(talk_.AdminServerURL + QStringLiteral("/AppQueryGetRecord.aspx"));
    q.AddScrambled(QStringLiteral("?co="), QString::number(context_.Settings.GuestAccountNumber))
        .AddScrambled(QStringLiteral("&ps="), GuestPassword(context_.Settings, false))
        .AddScrambled(QStringLiteral("&us="), GetUserNameString())
        .Add(QStringLiteral("&ap="), QStringLiteral("5"))
        .Add(QStringLiteral("&cu="), QStringLiteral("UK"))
        .Add(QStringLiteral("&sv="), QStringLiteral("0"))
        .Add(QStringLiteral("&ex="), QString())
        .Add(QStringLiteral("&id="), recordIds_.at(index));
    TraceStep() = QStringLiteral("SelectAddress : 3 Get data from web ") + line;
    QString reply;
    if (!talk_.RequestInformationFromServer(q.Url(), reply, true))
        return;
    // A reply without a record (an error answer) keeps what the user typed.
    if (!reply.contains(QStringLiteral("<record>")))
        return;
    const QString record = ReplyTag(reply, QStringLiteral("record"));
    const auto field = [&record](const QString &name) { return ReplyTag(record, name); };
    form_.txtCompany->setText(field(QStringLiteral("organisation")));
    form_.txtLine1->setText(field(QStringLiteral("line1")));
    form_.txtLine2->setText(field(QStringLiteral("line2")));
    form_.txtLine3->setText(field(QStringLiteral("line3")));
    form_.txtTown->setText(field(QStringLiteral("town")));
    form_.txtCounty->setText(field(QStringLiteral("county")));
    form_.txtPostcode->setText(field(QStringLiteral("postcode")));
}

} // namespace korval::service
