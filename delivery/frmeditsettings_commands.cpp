// The editor's commands: copying an existing definition into the user slot on display, the
// send buttons, "Delete All" of each paste button, the help link and the options menu.
#include "delivery/frmeditsettings.h"

#include "common/files.h"
#include "common/system.h"
#include "common/topbox.h"
#include "delivery/editsettings_link.h"
#include "delivery/editsettings_text.h"
#include "delivery/frmhotkeyassign.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>

namespace korval {

void frmEditSettings::ShowCopy(bool State)
{
    // The copy frame takes the main frame's place at the main frame's size, so the window
    // keeps its size; the list of user definitions stays in view, showing the slot the copy
    // goes into, and cannot be changed until the copy ends.
    const QSize kept = size();
    if (State && Frame1->isVisible())
        Frame5->setMinimumSize(Frame1->size());
    Frame1->setVisible(!State);
    List1->setEnabled(!State);
    Command3->setVisible(!State);
    Frame5->setVisible(State);
    if (layout())
        layout()->activate();
    resize(kept);
}

void frmEditSettings::Command3_Click()
{
    const QListWidgetItem *item = List1->currentItem();
    const QString entry = item ? item->text() : QString();
    if (!entry.contains(QStringLiteral("User Defined"))) {
        const int answer = TopMsgBox(QStringLiteral("The copy function will overite '") + entry
                                         + QStringLiteral("'.  Continue?"),
                                     vbYesNo + vbQuestion + vbDefaultButton2,
                                     QStringLiteral("Copy Defs"));
        if (answer != vbYes)
            return;
    }
    ShowCopy(true);
    List2->clear();
    const int top = std::min(defs_.TopDefinition, InterfaceDefClass::SlotCount - 1);
    for (int slot = 0; slot <= top; ++slot)
        List2->addItem(defs_.GetDecription(slot));
}

void frmEditSettings::Command4_Click()
{
    const int source = List2->currentRow();
    // Nothing chosen yet: the copy frame stays for the choice.
    if (source < 0)
        return;
    ShowCopy(false);
    const QString name = QStringLiteral("My ") + List2->currentItem()->text();
    if (defs_.GetDef(source).contains(QStringLiteral("DDE"))) {
        TopMsgBox(QStringLiteral("Cannot copy these settings, because they use DDE!"));
        return;
    }
    loadSettings(source, true);
    const QString entered = TopInputBox(QStringLiteral("Please enter description of Application"),
                                        QStringLiteral("Description"), name);
    InpDesc->setText(entered);
    UpdateListValues(entered);
}

void frmEditSettings::Command6_Click()
{
    ShowCopy(false);
}

void frmEditSettings::Command5_Click()
{
    SaveIfNeedBe(false);
}

void frmEditSettings::Command7_Click()
{
    DefChangedFlg = true;
    SaveIfNeedBe(true);
}

void frmEditSettings::DeleteAllOfButton(int button)
{
    const QString prompt = button == 0
        ? QStringLiteral("Are you sure you want to delete all settings for button 1?")
        : QStringLiteral("Are you sure you want to delete all settings for button 2?");
    if (TopMsgBox(prompt, vbYesNo + vbQuestion, ProgramTitle()) != vbYes)
        return;
    const auto b = size_t(button);
    InpBut1Desc[b]->clear();
    InpBut1Start[b]->clear();
    InpBut1End[b]->clear();
    for (int r : ButtonRows(button)) {
        InpPlayBefore[size_t(r)]->setEditText(QString());
        Combo1[size_t(r)]->setEditText(QString());
        InpButtonOrder[size_t(r)]->setEditText(NotUsedText);
        Check1[size_t(r)]->setChecked(false);
    }
    // Groups without a row belong to the button too.
    keptGroups_[b].clear();
    NoteShownOrders();
    DefChangedFlg = true;
}

void frmEditSettings::Command9_Click()
{
    DeleteAllOfButton(0);
}

void frmEditSettings::Command8_Click()
{
    DeleteAllOfButton(1);
}

void frmEditSettings::Label10_Click()
{
    if (link_)
        ShellOpen(this, link_->HelpSiteURL() + QStringLiteral("/help/editsettings.htm"));
}

void frmEditSettings::mnuChangeHotKey_Click()
{
    hide();
    if (!hotKey_)
        return;
    auto *dialog = new frmHotKeyAssign(*hotKey_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void frmEditSettings::mnuSetCountry_Click()
{
    if (!link_)
        return;
    hide();
    const CountrySettings current = link_->GetCountrySettings();
    OtherSettingsValues values;
    values.InpUKName = current.Country_UK;
    values.InpUSName = current.Country_US;
    values.InpEngland = current.Country_US == u"YES";
    for (size_t i = 0; i < values.CAPS.size(); ++i)
        values.CAPS[i] = current.CAPS[i].toInt() != 0;
    values.InpClip = current.UseClipboard == u"1";
    if (link_->ShowOtherSettings(values) == 1) {
        CountrySettings changed = current;
        changed.Country_UK = values.InpUKName;
        changed.Country_US = values.InpEngland ? QStringLiteral("YES") : QStringLiteral("NO");
        for (size_t i = 0; i < values.CAPS.size(); ++i)
            changed.CAPS[i] = values.CAPS[i] ? QStringLiteral("1") : QStringLiteral("0");
        changed.UseClipboard = values.InpClip ? QStringLiteral("1") : QStringLiteral("0");
        link_->SaveCountryNames(changed);
    }
    show();
}

bool frmEditSettings::DownloadDefinitions()
{
    hide();
    const bool updated = link_ && link_->DownloadNewDefinions();
    TopMsgBox(updated ? QStringLiteral("Definitions updated!")
                      : QStringLiteral("Definitions failed to update, check your internet connection!"));
    return updated;
}

void frmEditSettings::mnuGetdefs_Click()
{
    DownloadDefinitions();
}

void frmEditSettings::mnuDelete_Click()
{
    if (TopMsgBox(QStringLiteral("Delete All User defined settings?"),
                  vbYesNo + vbQuestion + vbDefaultButton2, ProgramTitle()) != vbYes)
        return;
    defs_.DeleteUserDefinedSettings();
    // The edits on display belong to a definition that is gone.
    DefChangedFlg = false;
    // A successful download reloads the store; without it the deleted definitions would stay
    // in memory and come back with the next save.
    if (!DownloadDefinitions())
        defs_.Init();
}

void frmEditSettings::mnuUpper_Click()
{
    // Runs when the item is triggered, which has toggled its tick already.
    if (link_)
        link_->SaveAllUPPERCase(mnuUpper->isChecked());
}

} // namespace korval
