// Every form and dialog of the main program and the address lookup library, shown one after
// the other in the states a user meets them in: the real start of the main program in local
// mode on the sample data and in service mode against the fake lookup service, the window's
// call-up, searches, panels and menu items, and the dialogs of the account, the definitions
// editor, the library and the local data manager. Used by the layout test and by the
// screenshot program.
#pragma once

#include "tests/layout/layoutcheck.h"

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace korval::testing {

// One shown form: its name (a file name stem), the window, and the roles of its line edits.
using FormVisitor = std::function<void(const QString &name, QWidget *window, const BoxRoles &roles)>;

// Shows each form in turn and calls `visit` while it is shown. False, with the reason in
// `error`, when a form could not be reached; the forms before it have been visited.
bool WalkForms(const FormVisitor &visit, QString *error);

} // namespace korval::testing
