#include "service/frmchangepassword.h"

#include "common/files.h"
#include "common/scrambler.h"
#include "common/system.h"
#include "common/topbox.h"
#include "service/identity.h"
#include "service/plainlabel.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

namespace korval::service {

frmChangePassword::frmChangePassword(IdentityClass &identity, QWidget *parent)
    : QDialog(parent), identity_(identity)
{
    setObjectName(QStringLiteral("frmChangePassword"));
    setWindowTitle(QStringLiteral("Change Password"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    QLabel *text = PlainLabel(QStringLiteral("Someone has changed the password for you account, please enter the new password."), this, true);
    QLabel *label = PlainLabel(QStringLiteral("New Password:"), this);
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setEchoMode(QLineEdit::Password);
    Text1->setMaxLength(15);
    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);
    Command2 = new QPushButton(QStringLiteral("Cancel"), this);
    Command2->setObjectName(QStringLiteral("Command2"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(text, 0, 0, 1, 3);
    grid->addWidget(label, 1, 0);
    grid->addWidget(Text1, 1, 1, 1, 2);
    grid->addWidget(Command1, 2, 1);
    grid->addWidget(Command2, 2, 2);

    connect(Command1, &QPushButton::clicked, this, &frmChangePassword::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmChangePassword::Command2_Click);
}

bool frmChangePassword::Validate()
{
    if (Text1->text().isEmpty()) {
        TopMsgBox(QStringLiteral("Please enter new Password"), vbInformation + vbOKOnly, ProgramTitle());
        Text1->setFocus();
        return false;
    }
    // The stored password is scrambled, and the scrambler carries Windows-1252 characters only.
    const QString refused = CharactersNotScrambled(Text1->text());
    if (!refused.isEmpty()) {
        QStringList shown;
        for (QChar c : refused)
            shown << QStringLiteral("\"") + c + u'"';
        TopMsgBox(QStringLiteral("The password cannot hold these characters: ") + shown.join(QStringLiteral(", "))
                      + QStringLiteral("\r\n\r\nPlease enter the password without them."),
                  vbInformation + vbOKOnly, ProgramTitle());
        Text1->setFocus();
        return false;
    }
    return true;
}

void frmChangePassword::Command1_Click()
{
    if (!Validate())
        return;
    const QString caption = windowTitle();
    setWindowTitle(QStringLiteral("Contacting server please wait....."));
    identity_.CO_Password = Text1->text();
    identity_.SaveOrReport();
    ret = 1;
    hide();
    setWindowTitle(caption);
}

void frmChangePassword::Command2_Click()
{
    ret = 0;
    hide();
}

} // namespace korval::service
