// The built-in demonstration replies of the postcode "ZZ99" in local mode.
#pragma once

#include <QString>

namespace korval::library {

bool IsDemonstrationPostcode(const QString &postcode);  // "ZZ99" in any letter case
QString DemoStreetReply();
QString DemoListReply();
QString DemoRecordReply(const QString &n);

} // namespace korval::library
