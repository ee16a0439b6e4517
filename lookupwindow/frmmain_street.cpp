// The street panel: a street-level result asks for the building and the house number.
#include "lookupwindow/frmmain.h"

#include "lookupwindow/lookuplogic.h"
#include "lookupwindow/programidentity.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace korval::lookupwindow {

void frmMain::DisplayThoroughfareData(const QString &id, QString &Record)
{
    lstItems->hide();
    Label1_0->hide();
    txtFind->hide();
    Command6->hide();
    Command9->hide();
    Frame3->show();
    const ProgramIdentityClass &w = Wording();
    const StreetPanelFill fill = FillStreetPanel(Record, w.Country_US, w.Country_UK);
    Record.clear();
    SetAddress(fill.Boxes);
    Text1_6->setPlainText(fill.AddressText);
    Text1_4->clear();
    Text1_7->clear();
    Text1_8->setText(fill.Street);
    Text1_4->setFocus();
}

void frmMain::DisplayThoroughfareReset()
{
    lstItems->setVisible(AdvResultsTree->isHidden());
    Frame3->hide();
    Label1_0->show();
    txtFind->show();
    Command6->show();
}

void frmMain::Text1_KeyDown(int Index, int KeyCode)
{
    if (KeyCode != 13)
        return;
    if (Index == 4)
        focusNextChild();  // on to the house number
    else if (Index == 7)
        SelectAddress(1, QString());
}

} // namespace korval::lookupwindow
