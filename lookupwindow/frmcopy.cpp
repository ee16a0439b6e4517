#include "lookupwindow/frmcopy.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korval::lookupwindow {

frmCopy::frmCopy(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCopy"));
    setWindowTitle(QStringLiteral("Address data to copy to clipboard"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    resize(360, 240);
    InpCopyData = new QPlainTextEdit(this);
    InpCopyData->setTabChangesFocus(true);
    Command1 = new QPushButton(QStringLiteral("Copy"), this);
    auto *column = new QVBoxLayout(this);
    column->addWidget(InpCopyData, 1);
    column->addWidget(Command1, 0, Qt::AlignRight);
    connect(Command1, &QPushButton::clicked, this, [this] {
        ret = 1;
        hide();
    });
}

} // namespace korval::lookupwindow
