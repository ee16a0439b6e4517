// The lookup object the advanced search drives: the main program's online source and the
// address lookup library's public class both meet this contract. It holds nothing of the
// service client or of the main window, so the advanced search builds into both deliverables.
#pragma once

#include <QString>
#include <cstdint>

namespace korval::advsearch {

class AdvSearchSource {
public:
    virtual ~AdvSearchSource() = default;

    // One advanced search; an empty criterion is not given. True on success; afterwards
    // RecordCount, General_LookupListVersion, General_Pop_Message, General_errormessage and
    // the line iterator describe this search.
    virtual bool GetFullAddressToListAdv(const QString &company, const QString &house,
                                         const QString &street, const QString &town,
                                         const QString &county, const QString &postcodearea) = 0;

    // The next element of the last search's result, "" after the last one. `LineType` "h" is a
    // group heading (`id` ""), "l" an address line of the last heading (`id` its record id,
    // the text beginning with one blank).
    virtual QString GetFullAddressLineForSelectionAdv(QString &id, QString &LineType) = 0;

    // Fetches the record of an id of the result and hands it on as the source's own pick.
    virtual bool GetFullAddressRecordByAddressID(const QString &AddressID) = 0;

    // The reply text of an HTTP GET of the URL ("" when none came).
    virtual QString GetDataFromHTTPRequest(const QString &URL) = 0;

    // The shared tag extraction (common/text.h GetBetweenTags), `html` consumed when
    // `ConsumeHTMLBefore`.
    virtual QString GetBetweenTags(const QString &AttributeName, QString &html,
                                   const QString &ToEndChr, bool ConsumeHTMLBefore,
                                   const QString &DefaultValue) = 0;

    // Properties.
    virtual QString ServerURL() const = 0;                  // base URL of the lookup service
    virtual int32_t RecordCount() const = 0;                // records of the last search
    virtual QString General_LookupListVersion() const = 0;  // list version of the last search
    virtual QString General_Pop_Message() const = 0;        // text when nothing was found
    virtual QString General_errormessage() const = 0;       // reason of the last failure
};

} // namespace korval::advsearch
