#include "lookupwindow/startupnotices.h"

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
    setFixedSize(462, 204);
    Label1 = new QLabel(this);
    Label1->setGeometry(20, 14, 403, 31);
    DarkBlueBold(Label1);
    Label1->setTextFormat(Qt::PlainText);
    Label2 = new QLabel(this);
    Label2->setGeometry(18, 128, 431, 67);
    Label2->setWordWrap(true);
    Label2->setTextFormat(Qt::PlainText);
    Label2->setText(QStringLiteral(
        "The received address information which is derived from the Postcode Address File "
        "(\"PAF\") or Postzon.  Royal Mail is the maker of PAF and Postzon.  You must not at any "
        "time copy, reproduce, publish, sell, let, lend, extract, reutilise or otherwise part "
        "with possession or control of or relay or disseminate this information."));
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
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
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

QString SplashVersion(const QString &programName)
{
    const QString digits = programName.right(5);
    return digits.left(1) + QLatin1Char('.') + digits.mid(1, 2) + QLatin1Char('.') + digits.mid(3, 2);
}

} // namespace korval::lookupwindow
