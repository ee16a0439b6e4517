#include "service/frmopenaccount.h"

#include "common/files.h"
#include "common/text.h"
#include "common/topbox.h"
#include "service/cursor.h"
#include "service/frmopenaccountlookup.h"
#include "service/identity.h"
#include "service/plainlabel.h"
#include "service/talktoserver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace korval::service {

namespace {
const QString CrLf = QStringLiteral("\r\n");

const char16_t *const Sources[] = {u"Word of Mouth", u"Google", u"Internet", u"Fax Advert",
                                   u"Dealer", u"Advert", u"Magazine"};

QLineEdit *Box(const QString &name, const QString &hint, QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setToolTip(hint);
    return box;
}
} // namespace

void ClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && clicked)
        clicked();
}

frmOpenAccount::frmOpenAccount(ServiceContext &context, TalkToServerClass &talk,
                               IdentityClass &identity, QWidget *parent)
    : QDialog(parent), context_(context), talk_(talk), identity_(identity)
{
    setObjectName(QStringLiteral("frmOpenAccount"));
    setWindowTitle(QStringLiteral("Open Account Step1 of 2 : Check Internet access"));

    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));

    txtCountry = new QComboBox(Frame1);
    txtCountry->setObjectName(QStringLiteral("txtCountry"));
    txtCountry->addItems({QStringLiteral("Default to Postcode Lookup"), QStringLiteral("Default to Zip code Lookup")});
    txtCountry->setCurrentIndex(-1);
    txtCountry->setToolTip(QStringLiteral("Please select default search type"));
    txtSource = new QComboBox(Frame1);
    txtSource->setObjectName(QStringLiteral("txtSource"));
    for (const char16_t *source : Sources)
        txtSource->addItem(QString::fromUtf16(source));
    txtSource->setCurrentIndex(-1);
    txtSource->setToolTip(QStringLiteral("Please Select source"));

    txtName = Box(QStringLiteral("txtName"), QStringLiteral("Your Name"), Frame1);
    txte_mail = Box(QStringLiteral("txte_mail"), QStringLiteral("We use this to contact you, we DO NOT PASS THIS ON TO ANYONE ELSE!"), Frame1);
    txtPassword = Box(QStringLiteral("txtPassword"), QStringLiteral("This will used to stop people using the system without your Authorisation "), Frame1);
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setMaxLength(15);
    txtCompany = Box(QStringLiteral("txtCompany"), QStringLiteral("You company name"), Frame1);
    Label3 = PlainLabel(QStringLiteral("PostCode"), Frame1);
    Label3->setObjectName(QStringLiteral("Label3"));
    txtPostcode = Box(QStringLiteral("txtPostcode"), QStringLiteral("Enter Postcode or Zip then press lookup addresss"), Frame1);
    Command2 = new QPushButton(QStringLiteral("Lookup Address by Postcode"), Frame1);
    Command2->setObjectName(QStringLiteral("Command2"));
    Label6 = PlainLabel(QStringLiteral("Address"), Frame1);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label5 = PlainLabel(QStringLiteral("Town"), Frame1);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label4 = PlainLabel(QStringLiteral("County"), Frame1);
    Label4->setObjectName(QStringLiteral("Label4"));
    txtLine1 = Box(QStringLiteral("txtLine1"), QString(), Frame1);
    txtLine2 = Box(QStringLiteral("txtLine2"), QString(), Frame1);
    txtLine3 = Box(QStringLiteral("txtLine3"), QString(), Frame1);
    txtTown = Box(QStringLiteral("txtTown"), QString(), Frame1);
    txtCounty = Box(QStringLiteral("txtCounty"), QString(), Frame1);
    InpHTML = new QCheckBox(QStringLiteral("I can receive pretty e-mails, not simple text \nwhich contain graphics, colours, etc."), Frame1);
    InpHTML->setObjectName(QStringLiteral("InpHTML"));
    InpHTML->setToolTip(QStringLiteral("De-select this if you can only receive e-mails in plain text"));
    InpTermsChk = new QCheckBox(Frame1);
    InpTermsChk->setObjectName(QStringLiteral("InpTermsChk"));
    Label1 = new ClickLabel(QStringLiteral("I agree to End User Licence"), Frame1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setToolTip(QStringLiteral("You must read these Terms"));
    Label1->setCursor(Qt::PointingHandCursor);
    Command1 = new QPushButton(QStringLiteral("Open Account"), Frame1);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setToolTip(QStringLiteral("Press to open an account"));

    auto *grid = new QGridLayout(Frame1);
    int row = 0;
    grid->addWidget(txtCountry, row++, 0, 1, 2);
    grid->addWidget(txtSource, row++, 0, 1, 2);
    grid->addWidget(PlainLabel(QStringLiteral("Contact Name"), Frame1), row, 0);
    grid->addWidget(txtName, row++, 1);
    grid->addWidget(PlainLabel(QStringLiteral("e-mail Address"), Frame1), row, 0);
    grid->addWidget(txte_mail, row++, 1);
    grid->addWidget(PlainLabel(QStringLiteral("Your Account Password"), Frame1), row, 0);
    grid->addWidget(txtPassword, row++, 1);
    grid->addWidget(PlainLabel(QStringLiteral("between 5-15 chrs"), Frame1), row++, 1);
    grid->addWidget(PlainLabel(QStringLiteral("Company"), Frame1), row, 0);
    grid->addWidget(txtCompany, row++, 1);
    grid->addWidget(Label3, row, 0);
    grid->addWidget(txtPostcode, row++, 1);
    grid->addWidget(Command2, row++, 1);
    grid->addWidget(Label6, row, 0);
    grid->addWidget(txtLine1, row++, 1);
    grid->addWidget(txtLine2, row++, 1);
    grid->addWidget(txtLine3, row++, 1);
    grid->addWidget(Label5, row, 0);
    grid->addWidget(txtTown, row++, 1);
    grid->addWidget(Label4, row, 0);
    grid->addWidget(txtCounty, row++, 1);
    grid->addWidget(InpHTML, row++, 0, 1, 2);
    grid->addWidget(InpTermsChk, row, 0, Qt::AlignRight);
    grid->addWidget(Label1, row++, 1);
    grid->addWidget(Command1, row++, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);  // the frame sits in the top left corner
    layout->addWidget(Frame1);

    for (QWidget *w : std::initializer_list<QWidget *>{Command2, Label6, Label5, Label4, txtLine1,
                                                       txtLine2, txtLine3, txtTown, txtCounty})
        w->setVisible(false);

    Timer2 = new QTimer(this);
    Timer2->setInterval(100);
    connect(Timer2, &QTimer::timeout, this, &frmOpenAccount::Timer2_Timer);
    connect(txtCountry, &QComboBox::activated, this, &frmOpenAccount::txtCountry_Click);
    connect(txtPostcode, &QLineEdit::textChanged, this, &frmOpenAccount::PostcodeChanged);
    connect(Command1, &QPushButton::clicked, this, &frmOpenAccount::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmOpenAccount::Command2_Click);
    Label1->clicked = [this] { Label1_Click(); };

    // Load: the first search type is selected, as if clicked.
    txtCountry->setCurrentIndex(0);
    txtCountry_Click();
    Timer2->start();
}

void frmOpenAccount::Run()
{
    for (;;) {
        exec();
        if (!lookupRequested_ || created_)
            return;
        lookupRequested_ = false;
        frmOpenAccountLookup lookup(context_, talk_, identity_, *this);
        lookup.txtPostcode->setText(txtPostcode->text());
        lookup.Label1->setText(GetCountrySelected() == u"UK" ? QStringLiteral("POST") : QStringLiteral("ZIP"));
        lookup.Timer1->start();
        lookup.exec();
    }
}

void frmOpenAccount::Timer2_Timer()
{
    Timer2->stop();
    if (txtSource->currentIndex() >= 0)
        txtName->setFocus();
}

void frmOpenAccount::txtCountry_Click()
{
    SetCountry();
    PostcodeChanged();
}

void frmOpenAccount::PostcodeChanged()
{
    if (txtPostcode->text().isEmpty() || txtCountry->currentText().isEmpty())
        return;
    for (QWidget *w : std::initializer_list<QWidget *>{Command2, Label6, Label5, Label4, txtLine1,
                                                       txtLine2, txtLine3, txtTown, txtCounty})
        w->setVisible(true);
}

QString frmOpenAccount::GetCountrySelected() const
{
    return txtCountry->currentIndex() >= 0 && txtCountry->currentText().contains(QStringLiteral("Postcode"))
               ? QStringLiteral("UK")
               : QStringLiteral("US");
}

void frmOpenAccount::SetCountry()
{
    if (GetCountrySelected() == u"UK") {
        Label3->setText(QStringLiteral("PostCode"));
        setWindowTitle(QStringLiteral("Opened Account for UK (Postcode Lookup)"));
        Label4->setText(QStringLiteral("County"));
        Label5->setText(QStringLiteral("Town"));
    } else {
        Label3->setText(QStringLiteral("Zip Code"));
        setWindowTitle(QStringLiteral("Opened Account for US (ZIP Lookup)"));
        Label5->setText(QStringLiteral("Town/City"));
        Label4->setText(QStringLiteral("State"));
    }
}

void frmOpenAccount::Label1_Click()
{
    talk_.GotoStaticPage(QStringLiteral("Terms"), true);
}

void frmOpenAccount::Command2_Click()
{
    lookupRequested_ = true;
    hide();
}

const QString &frmOpenAccount::EmailEndings()
{
    static const QString endings = UpperInvariant(QStringLiteral(
        ".COM.EDU.GOV.NET.BIZ.ORG.TV"
        ".AF.AL.DZ.As.AD.AO.AI.AQ.AG.AP.AR.AM.AW.AU.AT.AZ.BS.BH.BD.BB.BY"
        ".BE.BZ.BJ.BM.BT.BO.BA.BW.BV.BR.IO.BN.BG.BF.MM.BI.KH.CM.CA.CV.KY"
        ".CF.TD.CL.CN.CX.CC.CO.KM.CG.CD.CK.CR.CI.HR.CU.CY.CZ.DK.DJ.DM.DO"
        ".TP.EC.EG.SV.GQ.ER.EE.ET.FK.FO.FJ.FI.CS.SU.FR.FX.GF.PF.TF.GA.GM.GE.DE"
        ".GH.GI.GB.GR.GL.GD.GP.GU.GT.GN.GW.GY.HT.HM.HN.HK.HU.IS.IN.ID.IR.IQ"
        ".IE.IL.IT.JM.JP.JO.KZ.KE.KI.KW.KG.LA.LV.LB.LS.LR.LY.LI.LT.LU.MO.MK.MG"
        ".MW.MY.MV.ML.MT.MH.MQ.MR.MU.YT.MX.FM.MD.MC.MN.MS.MA.MZ.NA"
        ".NR.NP.NL.AN.NT.NC.NZ.NI.NE.NG.NU.NF.KP.MP.NO.OM.PK.PW.PA.PG.PY"
        ".PE.PH.PN.PL.PT.PR.QA.RE.RO.RU.RW.GS.SH.KN.LC.PM.ST.VC.SM.SA.SN.SC"
        ".SL.SG.SK.SI.SB.SO.ZA.KR.ES.LK.SD.SR.SJ.SZ.SE.CH.SY.TJ.TW.TZ.TH.TG.TK"
        ".TO.TT.TN.TR.TM.TC.TV.UG.UA.AE.UK.US.UY.UM.UZ.VU.VA.VE.VN.VG.VI"
        ".WF.WS.EH.YE.YU.ZR.ZM.ZW"));
    return endings;
}

bool frmOpenAccount::EXTisOK(const QString &sEXT)
{
    QString ending = sEXT;
    if (!ending.startsWith(u'.'))
        ending.prepend(u'.');
    return EmailEndings().contains(UpperInvariant(ending));
}

bool frmOpenAccount::ValidateEmail(const QString &strEmail)
{
    const qsizetype dot = strEmail.lastIndexOf(u'.');
    const QString ending = dot >= 0 ? strEmail.mid(dot + 1) : strEmail;
    bool result = true;
    const qsizetype at = strEmail.indexOf(u'@');
    if (strEmail.isEmpty())
        result = false;
    else if (at < 0)
        result = false;
    else if (at == 0)
        result = false;
    else if (at == strEmail.size() - 1)
        result = false;
    else if (!EXTisOK(ending))
        result = false;
    else if (strEmail.size() < 6)
        result = false;
    if (strEmail.count(u'@') > 1)
        result = false;
    return result;
}

bool frmOpenAccount::Validate()
{
    struct Check {
        bool passes;
        const char16_t *message;
        QWidget *focus;
    };
    const Check checks[] = {
        {InpTermsChk->isChecked(), u"Please tick I agree to terms and Conditions! ", nullptr},
        {txtCountry->currentIndex() >= 0, u"Please select in Type of Search Lookup! (Top selection box)", txtCountry},
        {txtSource->currentIndex() >= 0, u"Please select in Source!  (Second selection box)", txtSource},
        {!txtName->text().isEmpty(), u"Please fill in Contact Name!", txtName},
        {!txte_mail->text().isEmpty(), u"Please fill in e-mail address!", txte_mail},
        {!txtPassword->text().isEmpty(), u"Please fill in Password!", txtPassword},
        {txtPassword->text().size() >= 5, u"Password must be over 5 chars long!", txtPassword},
        {!txtCompany->text().isEmpty(), u"Please fill in Company Name!", txtCompany},
        {ValidateEmail(UpperInvariant(txte_mail->text())), u"Please fill in a valid e-mail address!", txte_mail},
    };
    for (const Check &check : checks) {
        if (check.passes)
            continue;
        TopMsgBox(QString::fromUtf16(check.message), vbInformation + vbOKOnly, ProgramTitle());
        if (check.focus)
            check.focus->setFocus();
        return false;
    }
    const QString country = GetCountrySelected() == u"UK"
                                ? QStringLiteral("Open an Account for UK (Postcode Lookup)")
                                : QStringLiteral("Open an Account for US (ZIP Lookup)");
    const QString question = QStringLiteral("You have entered your e-mail address as being '")
                             + txte_mail->text() + QStringLiteral("' and ") + CrLf + CrLf + country
                             + CrLf + CrLf + QStringLiteral("is this correct?");
    return TopMsgBox(question, vbYesNo + vbInformation + vbDefaultButton2,
                     QStringLiteral("*** VERY IMPORTANT ***")) == vbYes;
}

void frmOpenAccount::Command1_Click()
{
    ProgramTitle() = QStringLiteral("Postcode Lookup");
    if (!Validate())
        return;
    const QString caption = windowTitle();
    {
        const BusyCursor busy;
        identity_.CO_COMPANY = txtCompany->text();
        identity_.CO_COUNTY = txtCounty->text();
        if (GetCountrySelected() != u"UK") {
            identity_.CO_COUNTRY = QStringLiteral("US");
            identity_.CO_Domain_ID = 2;
            TopMsgBox(QStringLiteral("Sorry due to legal reasons we have had to terminiate our US service!"), vbCritical);
            return;
        }
        identity_.CO_COUNTRY = QStringLiteral("UK");
        identity_.CO_Domain_ID = 1;
        identity_.CO_e_mail_address = txte_mail->text();
        identity_.CO_LINE1 = txtLine1->text();
        identity_.CO_LINE2 = txtLine2->text();
        identity_.CO_LINE3 = txtLine3->text();
        identity_.CO_Password = txtPassword->text();
        identity_.CO_TOWN = txtTown->text();
        identity_.CO_Contact_Name = txtName->text();
        identity_.CO_POSTCODE = txtPostcode->text();
        const int source = txtSource->currentIndex();
        if (source >= 0)
            identity_.CO_Source_ID = source + 1;

        setWindowTitle(QStringLiteral("Opening Lookup internet account... Please wait"));
        if (identity_.CreateNewAccount(talk_, InpHTML->isChecked() ? 1 : 0)) {
            TopMsgBox(QStringLiteral("You have now opened your account!") + CrLf + CrLf
                          + QStringLiteral("Instructions on installing on other computers, interfacing with applications will be sent to you by e-mail")
                          + CrLf + CrLf + QStringLiteral("Thank you!"),
                      vbInformation + vbOKOnly, ProgramTitle());
            TopMsgBox(QStringLiteral("Your account has been created.") + CrLf + CrLf
                          + QStringLiteral("Press Windows Key + S or Ctrl + F12 to call up the address lookup window."),
                      vbInformation + vbOKOnly, ProgramTitle());
            setWindowTitle(QStringLiteral("Initialising Software...Please wait..."));
            repaint();
            identity_.SaveOrReport();
            created_ = true;
            accept();
            return;
        }
        // Confirmed without a readable number: the start dialog takes over from here.
        if (identity_.CreatedWithoutNumber()) {
            reject();
            return;
        }
    }
    setWindowTitle(caption);
}

} // namespace korval::service
