// The play order of the editor's field rows: a changed order is checked when the focus leaves
// its box, and the other rows of the button are renumbered around it.
#include "delivery/frmeditsettings.h"

#include "common/topbox.h"
#include "delivery/editsettings_text.h"

#include <QComboBox>
#include <QTimer>

namespace korval {

void frmEditSettings::InpButtonOrder_GotFocus(int r)
{
    if (r >= 0 && r < FieldRowCount)
        OrderOnFocus = InpButtonOrder[size_t(r)]->currentText();
}

bool frmEditSettings::InpButtonOrder_Validate(int r)
{
    if (r < 0 || r >= FieldRowCount)
        return true;
    QComboBox *box = InpButtonOrder[size_t(r)];
    const QString text = box->currentText();
    if (!IsPlayOrderText(text)) {
        TopMsgBox(QStringLiteral("Invalid choice!"));
        // Back into the box once the focus change in progress has ended; the text on focus
        // stays the one from before the rejected edit.
        orderRefocus_ = true;
        QTimer::singleShot(0, box, [box] { box->setFocus(Qt::OtherFocusReason); });
        return false;
    }
    if (text != OrderOnFocus) {
        DefChangedFlg = true;
        if (text != NotUsedText) {
            if (r < 8)
                UpdateOrder(r);
            else
                UpdateOrder2(r);
        }
    }
    // The accepted text is the one on focus from now on (a second check changes nothing).
    OrderOnFocus = text;
    NoteShownOrders();
    return true;
}

void frmEditSettings::UpdateOrder(int Index)
{
    if (Index >= 0 && Index < 8)
        RenumberButton(0, Index);
}

void frmEditSettings::UpdateOrder2(int Index)
{
    if (Index >= 8 && Index < FieldRowCount)
        RenumberButton(1, Index);
}

void frmEditSettings::RenumberButton(int button, int Index)
{
    const auto rows = ButtonRows(button);
    std::array<QString, 8> orders;
    int position = -1;
    for (int i = 0; i < 8; ++i) {
        orders[size_t(i)] = InpButtonOrder[size_t(rows[size_t(i)])]->currentText();
        if (rows[size_t(i)] == Index)
            position = i;
    }
    const auto renumbered = RenumberPlayOrder(orders, position);
    for (int i = 0; i < 8; ++i)
        InpButtonOrder[size_t(rows[size_t(i)])]->setEditText(renumbered[size_t(i)]);
    NoteShownOrders();
}

void frmEditSettings::NoteShownOrders()
{
    for (int r = 0; r < FieldRowCount; ++r)
        shownOrders_[size_t(r)] = InpButtonOrder[size_t(r)]->currentText();
}

void frmEditSettings::SettlePlayOrders()
{
    for (int r = 0; r < FieldRowCount; ++r)
        if (InpButtonOrder[size_t(r)]->currentText() != shownOrders_[size_t(r)])
            DefChangedFlg = true;
    for (int button = 0; button < 2; ++button) {
        const auto rows = ButtonRows(button);
        std::array<QString, 8> orders;
        bool unsettled = false;
        int changed = -1;
        for (int i = 0; i < 8; ++i) {
            const auto r = size_t(rows[size_t(i)]);
            orders[size_t(i)] = InpButtonOrder[r]->currentText();
            // A text that is no play order still means the row is used: it goes last.
            if (!IsPlayOrderText(orders[size_t(i)])) {
                orders[size_t(i)] = QStringLiteral("8");
                unsettled = true;
            }
            if (changed < 0 && orders[size_t(i)] != NotUsedText
                && InpButtonOrder[r]->currentText() != shownOrders_[r])
                changed = i;
        }
        int firstShared = -1;
        for (int i = 0; i < 8 && firstShared < 0; ++i)
            for (int j = i + 1; j < 8; ++j)
                if (orders[size_t(i)] != NotUsedText && orders[size_t(i)] == orders[size_t(j)]) {
                    firstShared = i;
                    break;
                }
        if (!unsettled && firstShared < 0)
            continue;
        int index = changed >= 0 ? changed : firstShared;
        for (int i = 0; i < 8 && index < 0; ++i)
            if (orders[size_t(i)] != NotUsedText)
                index = i;
        const auto renumbered = RenumberPlayOrder(orders, index);
        for (int i = 0; i < 8; ++i)
            InpButtonOrder[size_t(rows[size_t(i)])]->setEditText(renumbered[size_t(i)]);
    }
    NoteShownOrders();
}

} // namespace korval
