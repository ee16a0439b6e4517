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
}

} // namespace korval
