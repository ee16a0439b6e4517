// The clipboard template: the text the clipboard delivery builds from the address and a
// user-editable template "ClipboardTemplate.txt" in the program folder.
#pragma once

#include "lookupwindow/lookuproads.h"

#include <QString>

namespace korval::lookupwindow {

inline const QString ClipboardTemplateFileName = QStringLiteral("ClipboardTemplate.txt");

// The seven lines company to postcode, CR LF between them.
QString DefaultClipboardTemplate();

// The template of the folder's "ClipboardTemplate.txt": its lines joined with nothing between
// them, the text between "<clipformat>" and "</clipformat>". The default template when the
// file is absent or empty; "" when the file has no "<clipformat>".
QString ReadClipboardTemplate(const QString &folder);

// The first `Lines` non-empty values among the first three of the "|"-separated `t`, each
// followed by "<BR>".
QString GetXlines(const QString &t, int Lines);

// The clipboard text: the template in upper case with every placeholder replaced by its value
// and every "<BR>" by CR LF, in one pass over the template: the values put in are never
// searched for placeholders again.
QString ExpandClipboardTemplate(const QString &clipTemplate, const AddressRecord &address);

} // namespace korval::lookupwindow
