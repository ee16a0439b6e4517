// The Qt application object the library needs in a caller that is not itself a Qt program,
// and the check that its forms and boxes can be shown there.
#pragma once

#include <QString>

namespace korval::library {

// Makes sure a Qt application object exists for the library's event loops. A caller without
// one gets an object of the library's own, made once on the calling thread and kept for the
// life of the process: a QApplication on the X display when one can be reached (so that the
// forms and boxes show), a QCoreApplication otherwise. A host's own object is left alone.
void EnsureApplicationObject();

// True when the library's forms can be shown to the user on the calling thread: the host
// has, or the library could make, a graphical application object. Otherwise false with the
// reason in `why`, which has also gone to the error log and standard error.
bool EnsureWidgetApplication(const QString &what, QString *why = nullptr);

} // namespace korval::library
