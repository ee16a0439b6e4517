// What the definition store asks of the lookup service: fetch the service's definitions into
// the definitions file, and upload one user definition. The service client implements it; the
// main program hands it to the store at start.
#pragma once

#include <QString>

namespace korval {

class DefinitionsService {
public:
    virtual ~DefinitionsService() = default;

    // Fetches the service's definitions and writes them to "Definitions.xml" in the data
    // folder when the reply carries a positive version; nothing else changes.
    virtual void UpdateDefintions() = 0;

    // Uploads one user definition with the titles of the windows it was used in.
    virtual void SendDefTOServer(const QString &Desc, const QString &WindowDef, const QString &Def,
                                 const QString &ApplicationTitle,
                                 const QString &ChildWindowTitle) = 0;
};

} // namespace korval
