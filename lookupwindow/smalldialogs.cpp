#include "lookupwindow/smalldialogs.h"

#include "common/files.h"
#include "common/system.h"
#include "delivery/definitions.h"
#include "lookupwindow/globals.h"
#include "lookupwindow/startup.h"
#include "service/identity.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace korval::lookupwindow {

namespace {

QLabel *PlainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void MakeTopMost(QDialog *dialog)
{
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

} // namespace

// ---- the password prompt ----

frmPasswordEnter::frmPasswordEnter(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPasswordEnter"));
    setWindowTitle(QStringLiteral("Enter Pasword"));
    auto *row = new QHBoxLayout(this);
    row->addWidget(PlainLabel(QStringLiteral("Password:"), this));
    InpPassword = new QLineEdit(this);
    InpPassword->setEchoMode(QLineEdit::Password);
    row->addWidget(InpPassword, 1);
    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setDefault(true);
    row->addWidget(Command1);
    Timer1 = new QTimer(this);
    Timer1->setInterval(200);
    connect(Command1, &QPushButton::clicked, this, &frmPasswordEnter::Command1_Click);
    connect(Timer1, &QTimer::timeout, this, &frmPasswordEnter::Timer1_Timer);
    MakeTopMost(this);
}

void frmPasswordEnter::Command1_Click()
{
    accept();
}

void frmPasswordEnter::Timer1_Timer()
{
    if (isVisible())
        InpPassword->setFocus();
}

// ---- "Other Settings" ----

frmEditOtherSettings::frmEditOtherSettings(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEditOtherSettings"));
    setWindowTitle(QStringLiteral("Other Settings"));
    auto *grid = new QGridLayout(this);
    InpUKName = new QLineEdit(this);
    InpUSName = new QLineEdit(this);
    grid->addWidget(PlainLabel(QStringLiteral("UK Name:"), this), 0, 0);
    grid->addWidget(InpUKName, 0, 1);
    grid->addWidget(PlainLabel(QStringLiteral("US Name:"), this), 1, 0);
    grid->addWidget(InpUSName, 1, 1);
    InpEngland = new QCheckBox(QStringLiteral("Write back \"England\",\"Scotland\",\"Wales\", etc. instead"), this);
    grid->addWidget(InpEngland, 2, 0, 1, 2);
    grid->addWidget(PlainLabel(QStringLiteral("Put the following in CAPS:"), this), 3, 0, 1, 2);
    const char *caps[5] = {"Company", "Line1-3", "Town", "County", "Country"};
    for (int i = 0; i < 5; ++i) {
        CAPS[i] = new QCheckBox(QLatin1String(caps[i]), this);
        grid->addWidget(CAPS[i], 4 + i, 0, 1, 2);
    }
    InpClip = new QCheckBox(QStringLiteral("use Clipboard only (Format in file ClipboardTemplate.txt)"), this);
    grid->addWidget(InpClip, 9, 0, 1, 2);
    grid->addWidget(PlainLabel(QStringLiteral("Enabling this will stop paste of data"), this), 10, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command2 = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    grid->addLayout(buttons, 11, 0, 1, 2);
    connect(Command1, &QPushButton::clicked, this, &frmEditOtherSettings::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmEditOtherSettings::Command2_Click);
    MakeTopMost(this);
}

void frmEditOtherSettings::SetValues(const OtherSettingsValues &values)
{
    InpUKName->setText(values.InpUKName);
    InpUSName->setText(values.InpUSName);
    InpEngland->setChecked(values.InpEngland);
    for (int i = 0; i < 5; ++i)
        CAPS[i]->setChecked(values.CAPS[i]);
    InpClip->setChecked(values.InpClip);
}

OtherSettingsValues frmEditOtherSettings::Values() const
{
    OtherSettingsValues values;
    values.InpUKName = InpUKName->text();
    values.InpUSName = InpUSName->text();
    values.InpEngland = InpEngland->isChecked();
    for (int i = 0; i < 5; ++i)
        values.CAPS[i] = CAPS[i]->isChecked();
    values.InpClip = InpClip->isChecked();
    return values;
}

void frmEditOtherSettings::Command1_Click()
{
    ret = 1;
    hide();
}

void frmEditOtherSettings::Command2_Click()
{
    ret = 0;
    hide();
}

int ShowOtherSettingsDialog(OtherSettingsValues &values, QWidget *parent)
{
    frmEditOtherSettings dialog(parent);
    dialog.SetValues(values);
    dialog.exec();
    values = dialog.Values();
    return dialog.ret;
}

// ---- "About" ----

QString AboutVersionText(const QString &version, double defVersion)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    auto part = [&](int i) { return i < parts.size() ? parts.at(i).toInt() : 0; };
    return QStringLiteral("Prog Version:") + QString::number(part(0)) + QLatin1Char('.') +
           QStringLiteral("%1%2").arg(part(1), 2, 10, QLatin1Char('0')).arg(part(2), 2, 10, QLatin1Char('0')) +
           QStringLiteral(" Def Version:") + QString::number(defVersion, 'f', 4);
}

frmAbout::frmAbout(const service::IdentityClass *identity, const InterfaceDefClass *defs, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    auto *column = new QVBoxLayout(this);
    Label1 = PlainLabel(QString(), this);
    Label2 = PlainLabel(QString(), this);
    Label3 = PlainLabel(QString(), this);
    Label5 = PlainLabel(QString(), this);
    List1 = new QListWidget(this);
    for (QLabel *label : {Label1, Label2, Label3, Label5})
        column->addWidget(label);
    column->addWidget(PlainLabel(QStringLiteral("Current Supported Apps:"), this));
    column->addWidget(List1, 1);
    auto *buttons = new QHBoxLayout;
    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command2 = new QPushButton(QStringLiteral("Local Data Manager"), this);
    Command2->hide();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    column->addLayout(buttons);
    connect(Command1, &QPushButton::clicked, this, &frmAbout::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmAbout::Command2_Click);
    Form_Load(identity, defs);
}

void frmAbout::Form_Load(const service::IdentityClass *identity, const InterfaceDefClass *defs)
{
    MakeTopMost(this);
    Label1->setText(ProgramTitle());
    Label2->setText(AboutVersionText(RunningVersion(), defs ? defs->CurrentDefVersionNo : 0));
    Label3->setText(QStringLiteral("Definitions last updated: ") + (defs ? defs->DefinitionsLastUpdated : QString()));
    const QString crlf = QStringLiteral("\r\n");
    if (UseLocalDataFlg) {
        Label5->setText(QStringLiteral("Local Mode:") + crlf + QStringLiteral("Dir:") + DataPath);
        Command2->show();
    } else {
        QString account;
        if (identity)
            account = QString::number(identity->COID) + QLatin1Char(' ') + identity->CO_COMPANY +
                      QLatin1Char(' ') + identity->CO_e_mail_address;
        Label5->setText(account + crlf + QStringLiteral("Dir:") + DataPath + crlf + QStringLiteral("User:") +
                        GetUserNameString());
    }
    if (defs)
        for (int i = 19; i <= defs->TopDefinition; ++i)
            List1->addItem(defs->GetDecription(i));
}

void frmAbout::Command1_Click()
{
    ret = 0;
    hide();
}

void frmAbout::Command2_Click()
{
    ret = 99;
    hide();
}

} // namespace korval::lookupwindow
