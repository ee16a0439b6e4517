#include "service/identity.h"

#include "common/files.h"
#include "common/scrambler.h"
#include "common/topbox.h"
#include "service/frmopenaccount.h"
#include "service/frmopenaccountstart.h"
#include "service/query.h"
#include "service/talktoserver.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>

namespace korval::service {

namespace {
constexpr qint64 MaxLicenseFileBytes = 64 * 1024;
const QString CrLf = QStringLiteral("\r\n");

// A value as the file holds it: "&", "<" and ">" as their character references, so no value
// can open or close a tag of the file, and CR and LF as "&#13;" and "&#10;", so it stays on
// its line (the reader joins the lines).
QString EscapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else if (c == u'\r')
            out += QStringLiteral("&#13;");
        else if (c == u'\n')
            out += QStringLiteral("&#10;");
        else
            out += c;
    }
    return out;
}

// The value of a stored text. Only the references the file writes are turned back;
// any other "&" stays as it stands, so files written before values were escaped ("Smith & Co")
// read as they always did.
QString UnescapeValue(const QString &stored)
{
    QString out;
    out.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (stored.at(i) == u'&') {
            const QStringView rest = QStringView(stored).mid(i);
            if (rest.startsWith(u"&amp;")) {
                out += u'&';
                i += 4;
                continue;
            }
            if (rest.startsWith(u"&lt;")) {
                out += u'<';
                i += 3;
                continue;
            }
            if (rest.startsWith(u"&gt;")) {
                out += u'>';
                i += 3;
                continue;
            }
            if (rest.startsWith(u"&#13;") || rest.startsWith(u"&#10;")) {
                out += rest.startsWith(u"&#13;") ? u'\r' : u'\n';
                i += 4;
                continue;
            }
        }
        out += stored.at(i);
    }
    return out;
}

QString Line(const QString &tag, const QString &value)
{
    return QStringLiteral("   <") + tag + u'>' + EscapeValue(value) + QStringLiteral("</") + tag + u'>' + CrLf;
}

// The text of a field of the file, its references turned back.
QString Field(const QString &text, const QString &tag)
{
    return UnescapeValue(ReplyTag(text, tag));
}
} // namespace

QString LicenseText(const AccountRecord &a, bool *ok)
{
    bool scrambled = false;
    const QString password = EncodeText(a.CO_Password, &scrambled);
    if (ok)
        *ok = scrambled;
    return QStringLiteral("<data>") + CrLf + Line(QStringLiteral("COID"), QString::number(a.COID))
           + Line(QStringLiteral("CO_e_mail_address"), a.CO_e_mail_address)
           + Line(QStringLiteral("CO_Password"), password)
           + Line(QStringLiteral("CO_COMPANY"), a.CO_COMPANY)
           + Line(QStringLiteral("CO_LINE1"), a.CO_LINE1) + Line(QStringLiteral("CO_LINE2"), a.CO_LINE2)
           + Line(QStringLiteral("CO_LINE3"), a.CO_LINE3) + Line(QStringLiteral("CO_TOWN"), a.CO_TOWN)
           + Line(QStringLiteral("CO_COUNTY"), a.CO_COUNTY)
           + Line(QStringLiteral("CO_POSTCODE_ZIP"), a.CO_POSTCODE)
           + Line(QStringLiteral("CO_COUNTRY"), a.CO_COUNTRY)
           + Line(QStringLiteral("CO_Domain_ID"), QString::number(a.CO_Domain_ID))
           + QStringLiteral("</data>") + CrLf;
}

QString IdentityClass::LicensePath() const
{
    return JoinPath(context_.DataPath, LicenseFileName);
}

bool IdentityClass::load()
{
    const QString path = LicensePath();
    if (!FileExists(path)) {
        LogError(QStringLiteral("Cannot find ") + path);
        return false;
    }
    // An account file is a few hundred bytes; one over the bound is damaged, as is one cut short.
    QString text;
    if (!ReadBoundedTextFile(path, MaxLicenseFileBytes, text)) {
        ReportDamagedFile(path);
        return false;
    }
    // A file cut short, or one without an account number that can be read while none is known,
    // is damaged: it is no sign that there is no account.
    int number = 0;
    const bool numberRead = WholeNumber(Field(text, QStringLiteral("COID")), number);
    if (!text.contains(QStringLiteral("</data>")) || !text.contains(QStringLiteral("<COID>"))
        || !text.contains(QStringLiteral("</COID>")) || (!numberRead && COID == 0)) {
        ReportDamagedFile(path);
        return false;
    }
    if (numberRead)
        COID = number;
    CO_e_mail_address = Field(text, QStringLiteral("CO_e_mail_address"));
    bool decoded = false;
    const QString password = DecodeText(Field(text, QStringLiteral("CO_Password")), &decoded);
    if (decoded)
        CO_Password = password;
    CO_COMPANY = Field(text, QStringLiteral("CO_COMPANY"));
    CO_LINE1 = Field(text, QStringLiteral("CO_LINE1"));
    CO_LINE2 = Field(text, QStringLiteral("CO_LINE2"));
    CO_LINE3 = Field(text, QStringLiteral("CO_LINE3"));
    CO_TOWN = Field(text, QStringLiteral("CO_TOWN"));
    CO_COUNTY = Field(text, QStringLiteral("CO_COUNTY"));
    CO_POSTCODE = Field(text, QStringLiteral("CO_POSTCODE_ZIP"));
    CO_COUNTRY = Field(text, QStringLiteral("CO_COUNTRY"));
    WholeNumber(Field(text, QStringLiteral("CO_Domain_ID")), CO_Domain_ID);
    return true;
}

void IdentityClass::ReportDamagedFile(const QString &path)
{
    // A copy beside the file, before the account dialogs replace it.
    const QString copy = path + QStringLiteral(".damaged-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const bool kept = QFile::copy(path, copy);
    if (kept)
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    LogError(QStringLiteral("Account file damaged: ") + path, kept ? copy : QStringLiteral("no copy kept"));
    TopMsgBox(QStringLiteral("The account file '") + path + QStringLiteral("' could not be read: it is damaged.") + CrLf + CrLf
                  + (kept ? QStringLiteral("A copy of it has been kept as '") + copy + QStringLiteral("'.")
                          : QStringLiteral("A copy of it could not be kept."))
                  + CrLf + CrLf
                  + QStringLiteral("If you have an account, select it again with 'Use existing account' and your account number and password."),
              vbCritical + vbOKOnly, ProgramTitle());
}

bool IdentityClass::Save(const QString &OverideSaveFile)
{
    QString path = LicensePath();
    if (!OverideSaveFile.isEmpty()) {
        QString name = OverideSaveFile;
        while (name.startsWith(u'\\') || name.startsWith(u'/'))
            name.remove(0, 1);
        path = JoinPath(context_.DataPath, name);
    }
    bool ok = false;
    const QString text = LicenseText(*this, &ok);
    if (!ok) {
        LogError(QStringLiteral("Account file not written: the password cannot be stored"));
        return false;
    }
    return WriteTextFile(path, text, 0600);
}

bool IdentityClass::SaveOrReport()
{
    if (Save())
        return true;
    TopMsgBox(QStringLiteral("Your account ") + QString::number(COID)
                  + QStringLiteral(" exists on the lookup service, but it could not be saved to '")
                  + LicensePath() + QStringLiteral("'.") + CrLf + CrLf
                  + QStringLiteral("Please note the account number, make sure the file can be written, and select the account again with 'Use existing account'."),
              vbCritical + vbOKOnly, ProgramTitle());
    return false;
}

void IdentityClass::TakeOver(const AccountRecord &account)
{
    static_cast<AccountRecord &>(*this) = account;
}

bool IdentityClass::CreateNewAccount(TalkToServerClass &talk, int HTMLFormatEmails)
{
    createdWithoutNumber_ = false;
    if (context_.StopWatchFlg)
        StartStopwatch();
    ServiceQuery q(talk.getCreateAccountURL());
    q.Add(QStringLiteral("SID="), CO_Source_ID)
        .Add(QStringLiteral("&DID="), CO_Domain_ID)
        .AddScrambled(QStringLiteral("&em="), CO_e_mail_address)
        .AddScrambled(QStringLiteral("&ct="), CO_Contact_Name)
        .AddScrambled(QStringLiteral("&p="), CO_Password)
        .AddScrambled(QStringLiteral("&cp="), CO_COMPANY)
        .AddScrambled(QStringLiteral("&l1="), CO_LINE1)
        .AddScrambled(QStringLiteral("&l2="), CO_LINE2)
        .AddScrambled(QStringLiteral("&l3="), CO_LINE3)
        .AddScrambled(QStringLiteral("&t="), CO_TOWN)
        .AddScrambled(QStringLiteral("&co="), CO_COUNTY)
        .AddScrambled(QStringLiteral("&zp="), CO_POSTCODE)
        .AddScrambled(QStringLiteral("&la="), CO_COUNTRY)
        .Add(QStringLiteral("&ht="), HTMLFormatEmails);
    if (!q.ok()) {
        TopMsgBox(QStringLiteral("Error :Your details hold characters that cannot be sent to the lookup service.   Please change them and try again."),
                  vbCritical + vbOKOnly, ProgramTitle());
        return false;
    }
    const QString url = q.Url();
    const QString reply = talk.Transport().GetURL(url);
    bool result = false;
    if (reply == u"TimeOut") {
        context_.Window().ShowCannotReachServer();
        LogError(QStringLiteral("Creat new account timed out"));
    } else {
        const QString message = ReplyTag(reply, QStringLiteral("ErrorMessage"));
        const QString confirm = ReplyTag(reply, QStringLiteral("Confirm"));
        if (confirm == u"Yes") {
            if (!message.isEmpty())
                TopMsgBox(message, vbInformation + vbOKOnly, ProgramTitle());
            int number = 0;
            if (WholeNumber(ReplyTag(reply, QStringLiteral("COID")), number) && number > 0) {
                COID = number;
                accountOpened_ = true;
                result = true;
            } else {
                createdWithoutNumber_ = true;
                LogError(QStringLiteral("Account created but its number could not be read from the reply"));
                TopMsgBox(QStringLiteral("Your account has been created, but the reply of the lookup service did not give its account number.")
                              + CrLf + CrLf
                              + QStringLiteral("Please do not open another account: use 'Use existing account' with the account number you receive by e-mail and your password."),
                          vbInformation + vbOKOnly, ProgramTitle());
            }
        } else if (!message.isEmpty()) {
            TopMsgBox(QStringLiteral("Error :") + message, vbCritical + vbOKOnly, ProgramTitle());
        } else {
            // Not an answer of the service (a proxy's error page, say): show what it is and
            // keep the form, so nothing typed is lost.
            const QStringList hidden = {CO_e_mail_address, CO_Password, CO_Contact_Name,
                                        EncodeText(CO_e_mail_address), EncodeText(CO_Password)};
            const QString excerpt = PlainExcerpt(reply, hidden);
            LogError(QStringLiteral("Creat new account unexpected reply"), excerpt);
            TopMsgBox(QStringLiteral("Error :The lookup service gave an answer that could not be understood:")
                          + CrLf + CrLf + excerpt,
                      vbCritical + vbOKOnly, ProgramTitle());
        }
    }
    if (context_.StopWatchFlg)
        WriteStopWatchLine(QStringLiteral("Create Account"));
    return result;
}

bool IdentityClass::OpenAnAccount(TalkToServerClass &talk)
{
    for (;;) {
        int ret = 9;
        {
            FrmOpenAccountStart start(context_, talk, *this);
            start.exec();
            ret = start.ret;
        }
        if (ret == 9)
            return accountOpened_;
        if (ret == 0) {
            frmOpenAccount form(context_, talk, *this);
            form.InpHTML->setChecked(true);
            form.Run();
            // A creation the service confirmed without a readable number: back to the start
            // dialog, where the account can be selected.
            if (!accountOpened_ && createdWithoutNumber_)
                continue;
        }
        if (ret == 1)
            accountOpened_ = true;
        break;
    }
    // The activity log tells of an account only when one was opened: a form closed without an
    // account is no "Account Opened".
    if (accountOpened_)
        LogActivity(QStringLiteral("Account Opened"), QVariantList(10, QString()));
    return accountOpened_;
}

} // namespace korval::service
