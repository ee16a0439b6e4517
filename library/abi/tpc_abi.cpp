// The exported entry points of libTavolyPostCodeLookup.so: the C interface of the class
// TavolyPostCode. Calls by member name go through the class's member table.
#include "library/include/TavolyPostCodeLookup.h"

#include "common/files.h"
#include "korval_version.h"
#include "library/members.h"
#include "library/tavolypostcode.h"
#include "platform/com/tpcvalue.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

using korval::library::InvokeKind;
using korval::library::InvokeStatus;
using korval::library::MemberKind;

struct TpcObject {
    korval::library::TavolyPostCode instance;
};

namespace {

// The library's file routines make 300 attempts 20 ms apart, its logs carry the weekday and
// its process texts belong to the calling thread.
void InitialiseLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { korval::SetFileFlavour({300, 20, true, true}); });
}

// Replaces what a value of the caller holds.
void ToValue(const QVariant &from, TpcValue *value)
{
    TpcValueFree(value);
    *value = korval::com::ToTpcValue(from);
}

} // namespace

extern "C" {

TPC_API int TpcLibraryVersion(void)
{
    return KORVAL_VERSION_MAJOR * 10000 + KORVAL_VERSION_MINOR * 100 + KORVAL_VERSION_REVISION;
}

TPC_API TpcObject *TpcCreateObject(const char *progId)
{
    if (!progId || qstricmp(progId, TPC_PROGID) != 0)
        return nullptr;
    InitialiseLibrary();
    try {
        return new TpcObject;
    } catch (...) {
        return nullptr;
    }
}

TPC_API void TpcRelease(TpcObject *object)
{
    delete object;
}

TPC_API TpcResult TpcInvoke(TpcObject *object, const char *member, TpcKind kind, TpcValue *args, int count,
                            TpcValue *result)
{
    if (!object || !member || count < 0 || (count > 0 && !args))
        return TPC_BAD_OBJECT;
    try {
        const QString name = QString::fromUtf8(member);
        QVariantList values;
        values.reserve(count);
        for (int i = 0; i < count; ++i)
            values.append(korval::com::FromTpcValue(args[i]));
        const InvokeKind how = kind == TPC_PUT ? InvokeKind::Put : kind == TPC_GET ? InvokeKind::Get : InvokeKind::Method;
        QVariant answer;
        const auto outcome = korval::library::InvokeMember(object->instance, name, how, values, answer);
        switch (outcome.status) {
        case InvokeStatus::UnknownMember:
            return TPC_UNKNOWN_MEMBER;
        case InvokeStatus::WrongArguments:
            return TPC_WRONG_ARGUMENTS;
        case InvokeStatus::CallFailed:
            if (result)
                ToValue(outcome.description, result);
            return TPC_CALL_FAILED;
        case InvokeStatus::Ok:
            break;
        }
        const auto *info = korval::library::FindMember(name);
        if (info && info->kind == MemberKind::Method)
            for (int i = 0; i < count && size_t(i) < info->params.size(); ++i)
                if (info->params[size_t(i)].byRef)
                    ToValue(values[i], &args[i]);
        if (result)
            ToValue(answer, result);
        return TPC_OK;
    } catch (...) {
        if (result)
            ToValue(QStringLiteral("An unexpected failure in the library"), result);
        return TPC_CALL_FAILED;
    }
}

TPC_API void TpcValueFree(TpcValue *value)
{
    if (!value)
        return;
    if (value->type == TPC_TEXT)
        std::free(value->u.text);
    std::memset(value, 0, sizeof *value);
}

TPC_API void TpcValueSetBool(TpcValue *value, int boolean)
{
    TpcValueFree(value);
    value->type = TPC_BOOL;
    value->u.boolean = boolean != 0;
}

TPC_API void TpcValueSetInt32(TpcValue *value, int32_t number)
{
    TpcValueFree(value);
    value->type = TPC_INT32;
    value->u.int32 = number;
}

TPC_API void TpcValueSetDouble(TpcValue *value, double number)
{
    TpcValueFree(value);
    value->type = TPC_DOUBLE;
    value->u.dbl = number;
}

TPC_API void TpcValueSetText(TpcValue *value, const char *utf8)
{
    TpcValueFree(value);
    *value = korval::com::TpcTextValue(QByteArray(utf8 ? utf8 : ""));
}

} // extern "C"
