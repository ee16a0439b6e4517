#include "lookupwindow/startupnotices.h"

#include "common/files.h"
#include "common/system.h"
#include "common/text.h"
#include "common/topbox.h"
#include "lookupwindow/globals.h"
#include "lookupwindow/lookuproads.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace korval::lookupwindow {

namespace {

void DarkBlueBold(QLabel *label)
{
    QFont font = label->font();
    font.setBold(true);
    font.setPointSize(12);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: rgb(0, 0, 192);"));
}

} // namespace

frmSplash::frmSplash(QWidget *parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    Label1 = new QLabel(this);
    DarkBlueBold(Label1);
    Label1->setTextFormat(Qt::PlainText);
    Label2 = new QLabel(this);
    Label2->setWordWrap(true);
    Label2->setTextFormat(Qt::PlainText);
    Label2->setText(QStringLiteral(
        "The received address information which is derived from the Postcode Address File "
        "(\"PAF\") or Postzon.  Royal Mail is the maker of PAF and Postzon.  You must not at any "
        "time copy, reproduce, publish, sell, let, lend, extract, reutilise or otherwise part "
        "with possession or control of or relay or disseminate this information."));
    // The title at the top, the notice at the foot: 462 by 204 pixels, or taller where the
    // notice needs it.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 13, 9);
    layout->addWidget(Label1);
    layout->addStretch(1);
    layout->addWidget(Label2);
    setFixedSize(462, std::max(204, layout->totalHeightForWidth(462)));
    Timer1 = new QTimer(this);
    Timer1->setInterval(4000);
    connect(Timer1, &QTimer::timeout, this, [this] {
        Timer1->stop();
        close();
    });
    Timer1->start();
}

void frmSplash::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (isVisible())
        hide();
}

FrmSpalshFirst::FrmSpalshFirst(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // A notice only: the keys stay with the application the user works in (after a delivery,
    // the one the address went to), also while the strip is shown.
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(399, 46);
    Label1 = new QLabel(this);
    DarkBlueBold(Label1);
    Label1->setTextFormat(Qt::PlainText);
    Command1 = new QPushButton(QStringLiteral("Cancel"), this);
    auto *row = new QHBoxLayout(this);
    row->addWidget(Label1, 1);
    row->addWidget(Command1);
    connect(Command1, &QPushButton::clicked, this, [this] { CancelFlg = true; });
    Timer1 = new QTimer(this);
    Timer1->setInterval(5000);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &QWidget::close);
}

FrmFirewall::FrmFirewall(QWidget *parent) : QDialog(parent)
{
    setFixedSize(408, 289);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    const QString title = ProgramTitle();
    setWindowTitle(title + QStringLiteral(" test internet access"));
    auto plain = [this](const QString &text) {
        auto *label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        return label;
    };
    Label5 = plain(QStringLiteral("By-pass test for demo"));
    QFont linkFont = Label5->font();
    linkFont.setUnderline(true);
    Label5->setFont(linkFont);
    QPalette linkPalette = Label5->palette();
    linkPalette.setColor(QPalette::WindowText, linkPalette.color(QPalette::Highlight));
    Label5->setPalette(linkPalette);
    Label5->setCursor(Qt::PointingHandCursor);
    Label1 = plain(title + QStringLiteral(" has been installed or upgraded.  "));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label2 = plain(QStringLiteral("This program requires access to the Internet, some personal firewalls "
                                  "will stop access to the internet.  "));
    Label3 = plain(QStringLiteral("Please press the test button below to test Internet access.  If you have "
                                  "a personal firewall then you may get a message asking you if this "
                                  "program should be allowed to access the Internet."));
    Label4 = plain(QStringLiteral("You must grant access, and if possible make it 'Always use this action'."));
    Command1 = new QPushButton(QStringLiteral("Test Internet Connection"), this);
    QFont big = Command1->font();
    big.setBold(true);
    big.setPointSize(12);
    Command1->setFont(big);
    Command2 = new QPushButton(QStringLiteral("Cancel"), this);
    auto *column = new QVBoxLayout(this);
    column->addWidget(Label5, 0, Qt::AlignRight);
    for (QLabel *label : {Label1, Label2, Label3, Label4})
        column->addWidget(label);
    column->addWidget(Command1);
    column->addWidget(Command2);
    Command1->setFocus();
    connect(Command1, &QPushButton::clicked, this, &FrmFirewall::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &FrmFirewall::Command2_Click);
    Label1->installEventFilter(this);
    Label5->installEventFilter(this);
}

bool FrmFirewall::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Label1 && event->type() == QEvent::MouseButtonDblClick)
        Label1_DblClick();
    else if (watched == Label5 && event->type() == QEvent::MouseButtonRelease)
        Label5_Click();
    return QDialog::eventFilter(watched, event);
}

void FrmFirewall::Command1_Click()
{
    setWindowTitle(QStringLiteral("Requesting test data from internet..."));
    TraceStep() = QStringLiteral("Test firewall : 0 Request ");
    QString reply;
    if (ServiceLookup) {
        const int vr = ServiceLookup->COID() != 0 ? 25 : 17;
        const QString url = ServiceLookup->AdminServerURL() + QStringLiteral("/AppUpdateDailyTotals.aspx") +
                            QStringLiteral("?co=") + QStringLiteral("0") + QStringLiteral("&vr=") +
                            QString::number(vr);
        ServiceLookup->RequestInformationFromServer(url, reply, false);
    }
    if (reply.contains(QStringLiteral("<Confirm>Yes</Confirm>"))) {
        setWindowTitle(QStringLiteral("Passed!!!"));
        TopMsgBox(QStringLiteral("Internet access has been tested!"), vbInformation + vbOKOnly, ProgramTitle());
        ret = 1;
        hide();
        done(QDialog::Accepted);
        return;
    }
    TopMsgBox(QStringLiteral("Failed Test: Please allow access to internet!\r\n\r\nResponse is on the clipboard..."),
              vbInformation + vbOKOnly, QStringLiteral("Failed..."));
    setWindowTitle(QStringLiteral("Failed Test: Please allow access to internet!"));
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(DesktopLineEnds(reply));
}

void FrmFirewall::Command2_Click()
{
    const QString title = ProgramTitle();
    const int answer = TopMsgBox(QStringLiteral("If you cancel this test you will may not be able to use ") + title +
                                     QStringLiteral(" since you personal firewall has not granted access.  Cancel?"),
                                 vbYesNo + vbQuestion, title);
    if (answer != vbYes)
        return;
    ret = 0;
    done(QDialog::Rejected);
}

void FrmFirewall::Label1_DblClick()
{
    ret = 1;
    done(QDialog::Accepted);
}

void FrmFirewall::Label5_Click()
{
    ret = 1;
    done(QDialog::Accepted);
}

QString SplashVersion(const QString &programName)
{
    const QString digits = programName.right(5);
    return digits.left(1) + QLatin1Char('.') + digits.mid(1, 2) + QLatin1Char('.') + digits.mid(3, 2);
}

} // namespace korval::lookupwindow
