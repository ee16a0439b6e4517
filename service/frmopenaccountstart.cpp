#include "service/frmopenaccountstart.h"

#include "common/files.h"
#include "common/topbox.h"
#include "service/identity.h"
#include "service/plainlabel.h"
#include "service/talktoserver.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace korval::service {

namespace {
const QString StartCaption = QStringLiteral("Address Lookup:Open or Select existing Account");
}

FrmOpenAccountStart::FrmOpenAccountStart(ServiceContext &context, TalkToServerClass &talk,
                                         IdentityClass &identity, QWidget *parent)
    : QDialog(parent), context_(context), talk_(talk), identity_(identity)
{
    setObjectName(QStringLiteral("FrmOpenAccountStart"));
    setWindowTitle(StartCaption);
    setWindowFlag(Qt::WindowStaysOnTopHint);

    auto *newFrame = new QGroupBox(QStringLiteral("Open a new Account"), this);
    Command1 = new QPushButton(QStringLiteral("Open a new account"), newFrame);
    Command1->setObjectName(QStringLiteral("Command1"));
    auto *newLayout = new QVBoxLayout(newFrame);
    newLayout->addWidget(PlainLabel(QStringLiteral("Create an account by entering your details"), newFrame, true));
    newLayout->addWidget(Command1);

    auto *oldFrame = new QGroupBox(QStringLiteral("Open an existing Account"), this);
    InpCoID = new QLineEdit(oldFrame);
    InpCoID->setObjectName(QStringLiteral("InpCoID"));
    InpCoID->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,9}")), InpCoID));
    InpPassword = new QLineEdit(oldFrame);
    InpPassword->setObjectName(QStringLiteral("InpPassword"));
    InpPassword->setEchoMode(QLineEdit::Password);
    Command2 = new QPushButton(QStringLiteral("Use existing account"), oldFrame);
    Command2->setObjectName(QStringLiteral("Command2"));
    auto *oldLayout = new QGridLayout(oldFrame);
    oldLayout->addWidget(PlainLabel(QStringLiteral("If your account was created on another computer or on our web site, enter its account number and password."), oldFrame, true), 0, 0, 1, 2);
    oldLayout->addWidget(InpCoID, 1, 0);
    oldLayout->addWidget(PlainLabel(QStringLiteral("(Account Number)"), oldFrame, true), 1, 1);
    oldLayout->addWidget(PlainLabel(QStringLiteral("Password:"), oldFrame, true), 2, 0);
    oldLayout->addWidget(InpPassword, 2, 1);
    oldLayout->addWidget(Command2, 3, 0, 1, 2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(newFrame);
    layout->addWidget(oldFrame);

    connect(Command1, &QPushButton::clicked, this, &FrmOpenAccountStart::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &FrmOpenAccountStart::Command2_Click);
}

void FrmOpenAccountStart::Command1_Click()
{
    ret = 0;
    hide();
}

void FrmOpenAccountStart::Command2_Click()
{
    if (InpCoID->text().isEmpty() || InpPassword->text().isEmpty())
        return;
    bool ok = false;
    const int coid = InpCoID->text().toInt(&ok);
    if (!ok)
        return;
    setWindowTitle(QStringLiteral("Getting data from web site, please wait..."));
    if (!talk_.GetExitistingAccount(coid, InpPassword->text())) {
        // The request has told why; the dialog waits for the next try under its own caption.
        setWindowTitle(StartCaption);
        return;
    }
    TopMsgBox(u'\'' + identity_.CO_COMPANY + QStringLiteral("' Account found and selected!"),
              vbInformation + vbOKOnly, ProgramTitle());
    ret = 1;
    setWindowTitle(QStringLiteral("Downloading Latest Definitions"));
    hide();
}

} // namespace korval::service
