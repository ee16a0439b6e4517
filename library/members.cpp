#include "library/members.h"

#include "common/text.h"
#include "library/tavolypostcode.h"

#include <cmath>
#include <limits>

namespace korval::library {

namespace {

using T = TavolyPostCode;
using VT = ValueType;
using A = QVariantList;
using R = QVariant;

const InvokeOutcome Ok{};

QString S(const QVariant &v) { return v.toString(); }

// A member that left a reason in `failure` failed as a call; its caller reads the reason.
InvokeOutcome Outcome(const QString &failure)
{
    return failure.isEmpty() ? Ok : InvokeOutcome{InvokeStatus::CallFailed, failure};
}

// --- Argument lists ------------------------------------------------------------------------------

constexpr ParamInfo P_DataPath[] = {{"DataPath", VT::Text, true, false}};
constexpr ParamInfo P_DataKey[] = {{"DataKey", VT::Text, true, false}};
constexpr ParamInfo P_HomePostCode[] = {{"HomePostCode", VT::Text, true, false}};
constexpr ParamInfo P_ResellerID[] = {{"ResellerID", VT::Int32, true, false}};
constexpr ParamInfo P_Dialogue[] = {{"PostcodePrima", VT::Text, true, false}, {"Caption", VT::Text, true, false},
                                    {"Reserved1", VT::Bool, true, false},     {"Reserved2", VT::Bool, true, false},
                                    {"DisplayErrors", VT::Bool, true, false}};
constexpr ParamInfo P_DialogueAdv[] = {{"PostcodePrima", VT::Text, true, false}, {"Caption", VT::Text, true, false},
                                       {"path", VT::Text, true, false},          {"Reserved1", VT::Bool, true, false},
                                       {"Reserved2", VT::Bool, true, false},     {"DisplayErrors", VT::Bool, true, false}};
constexpr ParamInfo P_Postcode[] = {{"Postcode", VT::Text, true, false}};
constexpr ParamInfo P_Adv[] = {{"company", VT::Text, true, false}, {"house", VT::Text, true, false},
                               {"street", VT::Text, true, false},  {"town", VT::Text, true, false},
                               {"county", VT::Text, true, false},  {"postcodearea", VT::Text, true, false}};
constexpr ParamInfo P_LineAdv[] = {{"id", VT::Text, true, false}, {"LineType", VT::Text, true, false}};
constexpr ParamInfo P_Index[] = {{"SelectedListIndex", VT::Int32, true, false}};
constexpr ParamInfo P_AddressID[] = {{"AddressID", VT::Text, true, false}};
constexpr ParamInfo P_LongLat[] = {{"TargetLongitude", VT::Double, false, false},
                                   {"TargetLatitude", VT::Double, false, false},
                                   {"RawHomePostCode", VT::Text, false, false}};
constexpr ParamInfo P_Directory[] = {{"PostcodeOrTown", VT::Text, true, false}, {"KeyWords", VT::Text, true, false},
                                     {"TypeOfService", VT::Text, true, true}};
constexpr ParamInfo P_Tags[] = {{"AttributeName", VT::Text, true, false}, {"html", VT::Text, true, false},
                                {"ToEndChr", VT::Text, true, true},       {"ConsumeHTMLBefore", VT::Int16, true, true},
                                {"DefaultValue", VT::Text, true, true}};
constexpr ParamInfo P_URL[] = {{"URL", VT::Text, true, false}};
constexpr ParamInfo P_FormatPostCode[] = {{"Postcode", VT::Text, false, false}};
constexpr ParamInfo P_Update[] = {{"InternetIsAvailable", VT::Bool, true, false}, {"Title", VT::Text, true, false}};
constexpr ParamInfo P_Distance[] = {{"Latitude1", VT::Double, true, false}, {"Longtitude1", VT::Double, true, false},
                                    {"Latitude2", VT::Double, true, false}, {"Longtitude2", VT::Double, true, false}};
constexpr ParamInfo P_DataType[] = {{"DataType", VT::Text, true, false}};
constexpr ParamInfo P_NearestStart[] = {{"TargetPostcode", VT::Text, true, false}, {"WithInKm", VT::Double, true, false},
                                        {"Longtitude", VT::Double, true, false},   {"Latitude", VT::Double, true, false},
                                        {"Difference", VT::Double, true, false}};
constexpr ParamInfo P_NearestAdd[] = {{"Longtitude", VT::Double, true, false}, {"Latitude", VT::Double, true, false},
                                      {"YouData1", VT::Text, true, false},     {"YouData2", VT::Text, true, false},
                                      {"YouData3", VT::Text, true, false}};
constexpr ParamInfo P_NearestGet[] = {{"x", VT::Int32, true, false},        {"distance", VT::Double, true, false},
                                      {"Longtitude", VT::Double, true, false}, {"Latitude", VT::Double, true, false},
                                      {"YouData1", VT::Text, true, false},   {"YouData2", VT::Text, true, false},
                                      {"YouData3", VT::Text, true, false}};

// --- Invokers ----------------------------------------------------------------------------------

// A method whose text argument `i` is rewritten by the call.
template <bool (T::*Fn)(QString &)>
InvokeOutcome TextInOut(T &o, A &a, R &r)
{
    QString value = S(a[0]);
    r = (o.*Fn)(value);
    a[0] = value;
    return Ok;
}

InvokeOutcome GetPostZonAddressLongLat(T &o, A &a, R &r)
{
    QString failure;
    r = o.GetPostZonAddressLongLat(a[0].toDouble(), a[1].toDouble(), S(a[2]), &failure);
    if (!failure.isEmpty())
        return {InvokeStatus::CallFailed, failure};
    return Ok;
}

InvokeOutcome GetBetweenTags(T &o, A &a, R &r)
{
    QString html = S(a[1]);
    r = o.GetBetweenTags(S(a[0]), html, S(a[2]), int16_t(a[3].toInt()), S(a[4]));
    a[1] = html;
    return Ok;
}

InvokeOutcome GetFullAddressLineForSelectionAdv(T &o, A &a, R &r)
{
    QString id = S(a[0]), lineType = S(a[1]);
    r = o.GetFullAddressLineForSelectionAdv(id, lineType);
    a[0] = id;
    a[1] = lineType;
    return Ok;
}

// A method without arguments or result.
template <void (T::*Fn)()>
InvokeOutcome Action(T &o, A &, R &)
{
    (o.*Fn)();
    return Ok;
}

// A method of one text argument that only reads it.
template <QString (T::*Fn)(const QString &)>
InvokeOutcome TextIn(T &o, A &a, R &r)
{
    r = (o.*Fn)(S(a[0]));
    return Ok;
}

template <QString (T::*Fn)(const QString &, const QString &, const QString &)>
InvokeOutcome Directory(T &o, A &a, R &r)
{
    r = (o.*Fn)(S(a[0]), S(a[1]), S(a[2]));
    return Ok;
}

InvokeOutcome NearestStartList(T &o, A &a, R &r)
{
    QString target = S(a[0]);
    double longitude = a[2].toDouble(), latitude = a[3].toDouble(), difference = a[4].toDouble();
    r = o.Nearest_StartList(target, a[1].toDouble(), longitude, latitude, difference);
    a[0] = target;
    a[2] = longitude;
    a[3] = latitude;
    a[4] = difference;
    return Ok;
}

InvokeOutcome NearestGetRecord(T &o, A &a, R &r)
{
    double distance = a[1].toDouble(), longitude = a[2].toDouble(), latitude = a[3].toDouble();
    QString d1 = S(a[4]), d2 = S(a[5]), d3 = S(a[6]);
    r = o.Nearest_GetRecord(a[0].toInt(), distance, longitude, latitude, d1, d2, d3);
    a[1] = distance;
    a[2] = longitude;
    a[3] = latitude;
    a[4] = d1;
    a[5] = d2;
    a[6] = d3;
    return Ok;
}

// --- Properties --------------------------------------------------------------------------------

template <auto Field>
MemberInfo Prop(const char *name, VT type)
{
    MemberInfo m{name, MemberKind::Property, type, {}};
    m.get = [](const T &o) -> QVariant { return QVariant::fromValue(o.*Field); };
    m.set = [](T &o, const QVariant &v) {
        using F = std::remove_reference_t<decltype(o.*Field)>;
        o.*Field = v.value<F>();
    };
    return m;
}

MemberInfo Method(const char *name, VT result, std::span<const ParamInfo> params, MemberInvoker invoke)
{
    return MemberInfo{name, MemberKind::Method, result, params, invoke};
}

const std::vector<MemberInfo> &Table()
{
    static const std::vector<MemberInfo> table = {
        Method("LMSetDataPath", VT::None, P_DataPath, [](T &o, A &a, R &) { o.LMSetDataPath(S(a[0])); return Ok; }),
        Method("SetDataKey", VT::None, P_DataKey, [](T &o, A &a, R &) { o.SetDataKey(S(a[0])); return Ok; }),
        Method("GetVersion", VT::Variant, {}, [](T &o, A &, R &r) { r = o.GetVersion(); return Ok; }),
        Method("SetHomePostCode", VT::None, P_HomePostCode, [](T &o, A &a, R &) { o.SetHomePostCode(S(a[0])); return Ok; }),
        Method("SetResellerID", VT::None, P_ResellerID, [](T &o, A &a, R &) { o.SetResellerID(a[0].toInt()); return Ok; }),
        Method("SearchForFullAddressWithDialogue", VT::Bool, P_Dialogue,
               [](T &o, A &a, R &r) {
                   QString failure;
                   r = o.SearchForFullAddressWithDialogue(S(a[0]), S(a[1]), a[2].toBool(), a[3].toBool(), a[4].toBool(),
                                                          &failure);
                   return Outcome(failure);
               }),
        Method("SearchForFullAddressWithDialogueAdv", VT::Bool, P_DialogueAdv,
               [](T &o, A &a, R &r) {
                   QString failure;
                   r = o.SearchForFullAddressWithDialogueAdv(S(a[0]), S(a[1]), S(a[2]), a[3].toBool(), a[4].toBool(),
                                                             a[5].toBool(), &failure);
                   return Outcome(failure);
               }),
        Method("GetThoroughfareAddressRecord", VT::Bool, P_Postcode, TextInOut<&T::GetThoroughfareAddressRecord>),
        Method("GetFullAddressToList", VT::Bool, P_Postcode, TextInOut<&T::GetFullAddressToList>),
        Method("GetFullAddressToListAdv", VT::Bool, P_Adv,
               [](T &o, A &a, R &r) {
                   r = o.GetFullAddressToListAdv(S(a[0]), S(a[1]), S(a[2]), S(a[3]), S(a[4]), S(a[5]));
                   return Ok;
               }),
        Method("GetFullAddressLineForSelectionAdv", VT::Text, P_LineAdv, GetFullAddressLineForSelectionAdv),
        Method("GetFullAddressLineForSelection", VT::Text, {},
               [](T &o, A &, R &r) { r = o.GetFullAddressLineForSelection(); return Ok; }),
        Method("GetFullAddressRecord", VT::Bool, P_Index, [](T &o, A &a, R &r) { r = o.GetFullAddressRecord(a[0].toInt()); return Ok; }),
        Method("GetFullAddressRecordByAddressID", VT::Bool, P_AddressID, TextInOut<&T::GetFullAddressRecordByAddressID>),
        Method("GetPostZonAddressLongLat", VT::Text, P_LongLat, GetPostZonAddressLongLat),
        Method("GetPostZonAddressRecord", VT::Bool, P_Postcode, TextInOut<&T::GetPostZonAddressRecord>),
        Method("ShowAccountAdminPage", VT::None, {}, Action<&T::ShowAccountAdminPage>),
        Method("OpenAnAccountAndLinkToResellerForInternalUse", VT::None, {},
               Action<&T::OpenAnAccountAndLinkToResellerForInternalUse>),
        Method("OpenAnAccountAndLinkToResellerForWebUse", VT::None, {}, Action<&T::OpenAnAccountAndLinkToResellerForWebUse>),
        Method("OpenAnAccountAndLinkToResellerForWebAndInternalUse", VT::None, {},
               Action<&T::OpenAnAccountAndLinkToResellerForWebAndInternalUse>),
        Method("GetUrlDirectoryOfService", VT::Text, P_Directory, Directory<&T::GetUrlDirectoryOfService>),
        Method("DisplayDirectoryOfService", VT::Text, P_Directory, Directory<&T::DisplayDirectoryOfService>),
        Method("GetUrlforPrefuredMapArea", VT::Text, P_Postcode, TextIn<&T::GetUrlforPrefuredMapArea>),
        Method("GetUrlforPrefuredMapStreet", VT::Text, P_Postcode, TextIn<&T::GetUrlforPrefuredMapStreet>),
        Method("GetUrlforPrefuredMapDistrict", VT::Text, P_Postcode, TextIn<&T::GetUrlforPrefuredMapDistrict>),
        Method("DisplayPrefuredMapArea", VT::Text, P_Postcode, TextIn<&T::DisplayPrefuredMapArea>),
        Method("DisplayPrefuredMapStreet", VT::Text, P_Postcode, TextIn<&T::DisplayPrefuredMapStreet>),
        Method("DisplayPrefuredMapDistrict", VT::Text, P_Postcode, TextIn<&T::DisplayPrefuredMapDistrict>),
        Method("GetBetweenTags", VT::Text, P_Tags, GetBetweenTags),
        Method("DisplayWebPage", VT::Variant, P_URL, [](T &o, A &a, R &r) { o.DisplayWebPage(S(a[0])); r = QVariant(); return Ok; }),
        Method("GetDataFromHTTPRequest", VT::Text, P_URL,
               [](T &o, A &a, R &r) { r = o.GetDataFromHTTPRequest(S(a[0])); return Ok; }),
        Method("GetComputerName", VT::Text, {}, [](T &, A &, R &r) { r = T::GetComputerName(); return Ok; }),
        Method("FormatPostCode", VT::Text, P_FormatPostCode, [](T &, A &a, R &r) { r = T::FormatPostCode(S(a[0])); return Ok; }),
        Method("LMUpdateData", VT::Bool, P_Update,
               [](T &o, A &a, R &r) -> InvokeOutcome {
                   QString failure;
                   r = o.LMUpdateData(a[0].toBool(), S(a[1]), &failure);
                   if (!failure.isEmpty())
                       return {InvokeStatus::CallFailed, failure};
                   return Ok;
               }),
        Method("GetDistance", VT::Double, P_Distance,
               [](T &, A &a, R &r) {
                   r = T::GetDistance(a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble());
                   return Ok;
               }),
        Method("LMGetLastUpdateDate", VT::Text, P_DataType,
               [](T &o, A &a, R &r) -> InvokeOutcome {
                   QString failure;
                   r = o.LMGetLastUpdateDate(S(a[0]), &failure);
                   if (!failure.isEmpty())
                       return {InvokeStatus::CallFailed, failure};
                   return Ok;
               }),
        Method("Nearest_StartList", VT::Bool, P_NearestStart, NearestStartList),
        Method("Nearest_AddToList", VT::Bool, P_NearestAdd,
               [](T &o, A &a, R &r) {
                   r = o.Nearest_AddToList(a[0].toDouble(), a[1].toDouble(), S(a[2]), S(a[3]), S(a[4]));
                   return Ok;
               }),
        Method("Nearest_GetNumberOfRecordsReturned", VT::Int32, {},
               [](T &o, A &, R &r) { r = QVariant::fromValue(o.Nearest_GetNumberOfRecordsReturned()); return Ok; }),
        Method("Nearest_GetRecord", VT::Bool, P_NearestGet, NearestGetRecord),
        Method("Nearest_EndList", VT::None, {}, Action<&T::Nearest_EndList>),
        Method("SetServiceURL", VT::None, P_URL, [](T &o, A &a, R &) { o.SetServiceURL(S(a[0])); return Ok; }),

        Prop<&T::ServerURL>("ServerURL", VT::Text),
        Prop<&T::General_Pop_Message>("General_Pop_Message", VT::Text),
        Prop<&T::General_LookupListVersion>("General_LookupListVersion", VT::Text),
        Prop<&T::General_confirm>("General_confirm", VT::Bool),
        Prop<&T::General_accountadminpage>("General_accountadminpage", VT::Text),
        Prop<&T::General_errormessage>("General_errormessage", VT::Text),
        Prop<&T::RecordCount>("RecordCount", VT::Int32),
        Prop<&T::PostZon_postcode>("PostZon_postcode", VT::Text),
        Prop<&T::Address_Id>("Address_Id", VT::Text),
        Prop<&T::Address_Organisation>("Address_Organisation", VT::Text),
        Prop<&T::Address_Line1>("Address_Line1", VT::Text),
        Prop<&T::Address_Line2>("Address_Line2", VT::Text),
        Prop<&T::Address_Line3>("Address_Line3", VT::Text),
        Prop<&T::Address_Town>("Address_Town", VT::Text),
        Prop<&T::Address_County>("Address_County", VT::Text),
        Prop<&T::Address_Postcode>("Address_Postcode", VT::Text),
        Prop<&T::Address_Country>("Address_Country", VT::Text),
        Prop<&T::Address_Deliverypointsuffix>("Address_Deliverypointsuffix", VT::Text),
        Prop<&T::Address_NoHouseHolds>("Address_NoHouseHolds", VT::Text),
        Prop<&T::Address_Smallorg>("Address_Smallorg", VT::Text),
        Prop<&T::Address_PoBox>("Address_PoBox", VT::Text),
        Prop<&T::Address_Rawpostcode>("Address_Rawpostcode", VT::Text),
        Prop<&T::Address_Mailsort>("Address_Mailsort", VT::Text),
        Prop<&T::Address_Unique>("Address_Unique", VT::Text),
        Prop<&T::Address_UDPRN>("Address_UDPRN", VT::Text),
        Prop<&T::Address_Spare>("Address_Spare", VT::Text),
        Prop<&T::PostZon_IntroductionDate>("PostZon_IntroductionDate", VT::Text),
        Prop<&T::PostZon_Gridrefeast>("PostZon_Gridrefeast", VT::Text),
        Prop<&T::PostZon_Gridrefnorth>("PostZon_Gridrefnorth", VT::Text),
        Prop<&T::PostZon_County>("PostZon_County", VT::Text),
        Prop<&T::PostZon_District>("PostZon_District", VT::Text),
        Prop<&T::PostZon_Ward>("PostZon_Ward", VT::Text),
        Prop<&T::PostZon_Usertype>("PostZon_Usertype", VT::Text),
        Prop<&T::PostZon_Gridstatus>("PostZon_Gridstatus", VT::Text),
        Prop<&T::PostZon_Country>("PostZon_Country", VT::Text),
        Prop<&T::PostZon_Wardstatus>("PostZon_Wardstatus", VT::Text),
        Prop<&T::PostZon_NHS_code>("PostZon_NHS_code", VT::Text),
        Prop<&T::PostZon_NHS_region>("PostZon_NHS_region", VT::Text),
        Prop<&T::PostZon_Latitude_wgs84>("PostZon_Latitude_wgs84", VT::Text),
        Prop<&T::PostZon_Longitude_wgs84>("PostZon_Longitude_wgs84", VT::Text),
        Prop<&T::PostZon_OSreference>("PostZon_OSreference", VT::Text),
        Prop<&T::PostZon_DistanceToHomePostcode>("PostZon_DistanceToHomePostcode", VT::Text),
        Prop<&T::ShowHTTPcallsInDetailFlg>("ShowHTTPcallsInDetailFlg", VT::Int16),
        Prop<&T::ExtraParms>("ExtraParms", VT::Text),
        Prop<&T::GetCountryData>("GetCountryData", VT::Text),
        Prop<&T::GetCountryLanguage>("GetCountryLanguage", VT::Text),
        Prop<&T::Extra1>("Extra1", VT::Text),
        Prop<&T::Extra2>("Extra2", VT::Text),
        Prop<&T::Extra3>("Extra3", VT::Text),
        Prop<&T::Extra4>("Extra4", VT::Text),
        Prop<&T::Extra5>("Extra5", VT::Text),
    };
    return table;
}

bool ToWhole(const QVariant &in, qint64 low, qint64 high, qint64 &out)
{
    double d = 0;
    switch (in.typeId()) {
    case QMetaType::UnknownType:
        out = 0;
        return true;
    case QMetaType::Bool:
        out = in.toBool() ? -1 : 0;  // True is -1, as late-bound callers expect
        return true;
    case QMetaType::QString: {
        bool ok = false;
        d = in.toString().trimmed().toDouble(&ok);
        if (!ok)
            return false;
        break;
    }
    default: {
        bool ok = false;
        d = in.toDouble(&ok);
        if (!ok)
            return false;
    }
    }
    if (!std::isfinite(d))
        return false;
    const double r = std::nearbyint(d);  // halves to the even neighbour
    if (r < double(low) || r > double(high))
        return false;
    out = qint64(r);
    return true;
}

} // namespace

std::span<const MemberInfo> MemberTable()
{
    return Table();
}

const MemberInfo *FindMember(const QString &name)
{
    for (const MemberInfo &m : Table())
        if (name.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0)
            return &m;
    return nullptr;
}

bool ConvertValue(const QVariant &in, ValueType type, QVariant &out)
{
    const bool empty = !in.isValid();
    switch (type) {
    case VT::None:
    case VT::Variant:
        out = in;
        return true;
    case VT::Text:
        if (empty)
            out = QString();
        else if (in.typeId() == QMetaType::Bool)
            out = in.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        else if (in.typeId() == QMetaType::Double)
            out = NumberText(in.toDouble());
        else
            out = in.toString();
        return true;
    case VT::Bool:
        if (empty) {
            out = false;
        } else if (in.typeId() == QMetaType::QString) {
            const QString t = in.toString().trimmed();
            if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                out = true;
            else if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                out = false;
            else {
                bool ok = false;
                const double d = t.toDouble(&ok);
                if (!ok)
                    return false;
                out = d != 0;
            }
        } else {
            bool ok = false;
            const double d = in.toDouble(&ok);
            if (!ok && in.typeId() != QMetaType::Bool)
                return false;
            out = in.typeId() == QMetaType::Bool ? in.toBool() : d != 0;
        }
        return true;
    case VT::Int16:
    case VT::Int32: {
        qint64 whole = 0;
        const bool small = type == VT::Int16;
        if (!ToWhole(in, small ? -32768 : std::numeric_limits<int32_t>::min(),
                     small ? 32767 : std::numeric_limits<int32_t>::max(), whole))
            return false;
        out = small ? QVariant::fromValue(int16_t(whole)) : QVariant::fromValue(int32_t(whole));
        return true;
    }
    case VT::Double: {
        if (empty) {
            out = 0.0;
            return true;
        }
        bool ok = false;
        const double d = in.typeId() == QMetaType::QString ? in.toString().trimmed().toDouble(&ok)
                       : in.typeId() == QMetaType::Bool    ? (ok = true, in.toBool() ? -1.0 : 0.0)
                                                           : in.toDouble(&ok);
        if (!ok)
            return false;
        out = d;
        return true;
    }
    }
    return false;
}

InvokeOutcome InvokeMember(TavolyPostCode &object, const QString &name, InvokeKind kind, QVariantList &args,
                           QVariant &result)
{
    result = QVariant();
    const MemberInfo *m = FindMember(name);
    if (!m)
        return {InvokeStatus::UnknownMember, QStringLiteral("No member named ") + name};
    if (m->kind == MemberKind::Property) {
        if (kind == InvokeKind::Put) {
            QVariant value;
            if (args.size() != 1 || !ConvertValue(args[0], m->type, value))
                return {InvokeStatus::WrongArguments, QStringLiteral("A value of the wrong type for ") + QLatin1String(m->name)};
            m->set(object, value);
            return {};
        }
        if (!args.isEmpty())
            return {InvokeStatus::WrongArguments, QLatin1String(m->name) + QStringLiteral(" takes no arguments")};
        result = m->get(object);
        return {};
    }
    if (kind == InvokeKind::Put)
        return {InvokeStatus::UnknownMember, QLatin1String(m->name) + QStringLiteral(" is a method, not a property")};
    const qsizetype count = qsizetype(m->params.size());
    qsizetype required = 0;
    for (const ParamInfo &p : m->params)
        if (!p.optional)
            ++required;
    if (args.size() < required || args.size() > count)
        return {InvokeStatus::WrongArguments, QStringLiteral("Wrong number of arguments for ") + QLatin1String(m->name)};
    QVariantList converted;
    converted.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        QVariant value;
        if (!ConvertValue(i < args.size() ? args[i] : QVariant(), m->params[size_t(i)].type, value))
            return {InvokeStatus::WrongArguments,
                    QStringLiteral("Argument ") + QLatin1String(m->params[size_t(i)].name) + QStringLiteral(" of ")
                        + QLatin1String(m->name) + QStringLiteral(" has the wrong type")};
        converted.append(value);
    }
    if (!m->invoke)
        return {InvokeStatus::CallFailed,
                QLatin1String(m->name) + QStringLiteral(" is not available in this version of the library")};
    const InvokeOutcome outcome = m->invoke(object, converted, result);
    for (qsizetype i = 0; i < args.size(); ++i)
        if (m->params[size_t(i)].byRef)
            args[i] = converted[i];
    return outcome;
}

} // namespace korval::library
