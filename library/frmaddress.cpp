#include "library/frmaddress.h"

#include "common/clicker.h"
#include "common/files.h"
#include "common/system.h"
#include "common/topbox.h"
#include "library/tavolypostcode.h"
#include "library/webroad.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace korval::library {

namespace {

const QString FindText = QStringLiteral("&Find");
const QString StopText = QStringLiteral("STOP");
const QString CancelText = QStringLiteral("&Cancel");
const QString SelectText = QStringLiteral("&Select");
const QString EnterPostcodeHint = QStringLiteral("Please enter Postcode and press the [Find] Button");

// A label that reports a click.
class ClickLabel : public QLabel {
public:
    ClickLabel(const QString &text, QWidget *parent, std::function<void()> onClick)
        : QLabel(text, parent), m_onClick(std::move(onClick))
    {
    }

protected:
    void mousePressEvent(QMouseEvent *) override { m_onClick(); }

private:
    std::function<void()> m_onClick;
};

template <typename W>
W *Named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

frmAddress::frmAddress(TavolyPostCode *addressObj, QWidget *parent) : QDialog(parent), AddressObj(addressObj)
{
    setObjectName(QStringLiteral("frmAddress"));
    // 5625 by 7275 twips at 15 twips a pixel.
    resize(375, 485);
    Label1 = Named(new QLabel(QStringLiteral("Postcode:"), this), "Label1");
    InpPostcode = Named(new QLineEdit(this), "InpPostcode");
    InpPostcode->setToolTip(
        QStringLiteral("Enter post code or words in address, and optionally enter house NO/Name 'ZZ98 7XY,8' for NO 8"));
    Command2 = Named(new QPushButton(FindText, this), "Command2");
    Command2->setAutoDefault(false);
    Label10 = Named(new ClickLabel(QStringLiteral("Help?"), this, [this] { Label10_Click(); }), "Label10");
    AddressList = Named(new QListWidget(this), "AddressList");
    Label2 = Named(new QLabel(EnterPostcodeHint, this), "Label2");
    Command1 = Named(new QPushButton(CancelText, this), "Command1");
    Command1->setAutoDefault(false);
    Command3 = Named(new QPushButton(this), "Command3");
    Command4 = Named(new QPushButton(this), "Command4");
    Command3->hide();
    Command4->hide();
    for (int i = 0; i < 2; ++i) {
        picClicker[i] = new QWidget(this);
        picClicker[i]->setObjectName(QStringLiteral("picClicker%1").arg(i));
        picClicker[i]->setGeometry(4 + 12 * i, 4, 8, 8);
        picClicker[i]->hide();
    }
    for (QLabel *label : {Label1, Label10, Label2})
        label->setTextFormat(Qt::PlainText);

    auto *layout = new QGridLayout(this);
    layout->addWidget(Label1, 0, 0);
    layout->addWidget(InpPostcode, 0, 1);
    layout->addWidget(Command2, 0, 2);
    layout->addWidget(Label10, 1, 2);
    layout->addWidget(AddressList, 2, 0, 1, 3);
    layout->addWidget(Label2, 3, 0, 1, 3);
    layout->addWidget(Command1, 4, 2);

    Timer1.setSingleShot(true);
    Timer1.setInterval(100);
    connect(&Timer1, &QTimer::timeout, this, &frmAddress::Timer1_Timer);
    connect(Command2, &QPushButton::clicked, this, &frmAddress::Command2_Click);
    connect(Command1, &QPushButton::clicked, this, &frmAddress::Command1_Click);
    connect(Command3, &QPushButton::clicked, this, &frmAddress::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &frmAddress::Command4_Click);
    connect(AddressList, &QListWidget::itemDoubleClicked, this, [this] { selectaddress(); });
    connect(InpPostcode, &QLineEdit::textChanged, this, [this] { Command1->setText(CancelText); });
}

frmAddress::~frmAddress()
{
    // A request still waiting gives up.
    if (TransferRunning())
        InternetAccessForm()->STOP_Internet_Download_Flg = true;
    SetBusyPointer(false);
}

void frmAddress::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    SetWindowTopMost(this);
}

void frmAddress::SetBusyPointer(bool busy)
{
    if (busy == m_busyPointer)
        return;
    m_busyPointer = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void frmAddress::Timer1_Timer()
{
    Timer1.stop();
    ClickPictureBox(picClicker[0], true);
    ClickPictureBox(picClicker[1], false);
    InpPostcode->setFocus();
    // The advanced panel is not part of this dialog: "ADV" only empties the box.
    if (PostcodePrimer == QLatin1String("ADV")) {
        InpPostcode->clear();
    } else if (!PostcodePrimer.isEmpty()) {
        InpPostcode->setText(PostcodePrimer);
        Command2_Click();
    }
}

void frmAddress::Command2_Click()
{
    if (Command2->text() == StopText) {
        StopAction();
        return;
    }
    const QString caption = windowTitle();
    QString shown = caption;
    setWindowTitle(QStringLiteral("Web Address Server is Searching for Address..."));
    AddressList->clear();
    SetBusyPointer(true);
    Command2->setText(StopText);
    QString text = InpPostcode->text();
    if (AddressObj->GetFullAddressToList(text)) {
        for (QString line = AddressObj->GetFullAddressLineForSelection(); !line.isEmpty();
             line = AddressObj->GetFullAddressLineForSelection())
            AddressList->addItem(line);
        SetBusyPointer(false);
        Label2->setText(QStringLiteral("Please double click on address to select"));
    } else {
        SetBusyPointer(false);
        if (DisplayErrors)
            TopMsgBox(AddressObj->General_errormessage, vbCritical, DialogBoxTitle);
    }
    if (AddressList->count() > 0) {
        Command1->setText(SelectText);
        AddressList->setCurrentRow(0);
        AddressList->setFocus();
    } else {
        shown += QStringLiteral(" - Found nothing!");
        Command1->setText(CancelText);
    }
    setWindowTitle(shown);
    Command2->setText(FindText);
}

void frmAddress::StopAction()
{
    InternetAccessForm()->STOP_Internet_Download_Flg = true;
    SetBusyPointer(false);
    setWindowTitle(QStringLiteral("Stopped... Problems with internet connection"));
    TopMsgBox(QStringLiteral("You have stopped the lookup process!\r\n\r\n"
                             "If the lookup program had been taking a long time to search it may be your are having "
                             "problems accessing the internet, or you personall firewall is stopping communication.\r\n\r\n"
                             "Make sure you have access to internet and no firewalls are stopping communication\r\n\r\n"),
              vbInformation, QStringLiteral("Tavoly Postcode Lookup COM Object"));
}

void frmAddress::selectaddress()
{
    const QString caption = windowTitle();
    setWindowTitle(QStringLiteral("Getting Address Record from Server..."));
    SetBusyPointer(true);
    if (AddressObj->GetFullAddressRecord(AddressList->currentRow())) {
        ret = true;
    } else if (DisplayErrors) {
        SetBusyPointer(false);
        TopMsgBox(AddressObj->General_errormessage, vbCritical, DialogBoxTitle);
    }
    SetBusyPointer(false);
    setWindowTitle(caption);
    hide();
}

void frmAddress::Command1_Click()
{
    if (Command1->text() == SelectText && AddressList->currentRow() >= 0)
        selectaddress();
    else
        hide();
}

void frmAddress::Command3_Click()
{
    if (Command1->text() == SelectText)
        selectaddress();
    else if (!InpPostcode->text().isEmpty())
        Command2_Click();
}

void frmAddress::Command4_Click()
{
    ret = false;
    hide();
}

void frmAddress::Label10_Click()
{
    if (TopMsgBox(QStringLiteral("Are you sure you want help?"), vbYesNo | vbQuestion, QStringLiteral("Help on Advanced Search"))
        != vbYes)
        return;
    GotoHelp = true;
    setWindowTitle(QStringLiteral("Opening Help, Please wait...."));
    QCoreApplication::processEvents();
    hide();
}

void frmAddress::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Command3->click();
        return;
    case Qt::Key_Escape:
        Command4->click();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void frmAddress::closeEvent(QCloseEvent *event)
{
    if (TransferRunning())
        InternetAccessForm()->STOP_Internet_Download_Flg = true;
    ret = false;
    QDialog::closeEvent(event);
}

bool TavolyPostCode::SearchForFullAddressWithDialogue(const QString &PostcodePrima, const QString &Caption, bool, bool,
                                                      bool DisplayErrors)
{
    if (ServerURL.isEmpty())
        ServerURL = DefaultServiceURL;
    if (IsLocal() && !CheckDataFile(DisplayErrors, FullDataFile))
        return false;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        LogError(QStringLiteral("The find-an-address dialog needs a graphical application"));
        return false;
    }
    frmAddress dialog(this);
    dialog.setWindowTitle(Caption);
    dialog.PostcodePrimer = PostcodePrima;
    dialog.DisplayErrors = DisplayErrors;
    dialog.AboutToDisplay();
    dialog.exec();
    return dialog.ret;
}

} // namespace korval::library
