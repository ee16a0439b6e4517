// The exported entry points of libTavolyPostCodeLookup.so: the C interface of the class
// TavolyPostCode. Calls by member name go through the class's member table.
#include "library/include/TavolyPostCodeLookup.h"

#include "common/files.h"
#include "korval_version.h"
#include "library/members.h"
#include "library/tavolypostcode.h"
#include "platform/com/tpcvalue.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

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

// The objects handed out and not yet released. A handle is a number of its own, never the
// address of the object and never given out twice, so a released or made-up handle is
// recognised and refused instead of being followed.
class LiveObjects {
public:
    TpcObject *Add(std::unique_ptr<TpcObject> object)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_next += 16;
        auto *handle = reinterpret_cast<TpcObject *>(m_next);
        m_objects.emplace(m_next, std::move(object));
        return handle;
    }
    // The object of a live handle, or nullptr. The object stays owned by the table; it belongs
    // to the thread that made it, which alone may call or release it.
    TpcObject *Find(const TpcObject *handle)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_objects.find(reinterpret_cast<std::uintptr_t>(handle));
        return it == m_objects.end() ? nullptr : it->second.get();
    }
    std::unique_ptr<TpcObject> Remove(const TpcObject *handle)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_objects.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == m_objects.end())
            return nullptr;
        std::unique_ptr<TpcObject> object = std::move(it->second);
        m_objects.erase(it);
        return object;
    }

private:
    std::mutex m_mutex;
    std::uintptr_t m_next = 0x10000;
    std::unordered_map<std::uintptr_t, std::unique_ptr<TpcObject>> m_objects;
};

LiveObjects &Objects()
{
    static LiveObjects *objects = new LiveObjects;  // never destroyed: callers may release late
    return *objects;
}

// The type tag of a value as the caller stored it, read as a plain number so that a tag
// outside the enumeration is seen for what it is.
int TypeTag(const TpcValue &value)
{
    int tag = 0;
    static_assert(sizeof(TpcType) == sizeof(int));
    std::memcpy(&tag, &value.type, sizeof tag);
    return tag;
}

bool IsKnownType(int tag)
{
    return tag == TPC_EMPTY || tag == TPC_BOOL || tag == TPC_INT32 || tag == TPC_DOUBLE || tag == TPC_TEXT;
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
        return Objects().Add(std::make_unique<TpcObject>());
    } catch (...) {
        return nullptr;
    }
}

TPC_API void TpcRelease(TpcObject *handle)
{
    if (handle)
        Objects().Remove(handle);  // an unknown or released handle is ignored
}

TPC_API const char *TpcResultDescription(int code)
{
    switch (code) {
    case TPC_OK:
        return "The call succeeded";
    case TPC_UNKNOWN_MEMBER:
        return "The class has no member of that name for this kind of call";
    case TPC_WRONG_ARGUMENTS:
        return "Wrong arguments: too few or too many, of a type the member cannot take, or a value of unknown type";
    case TPC_CALL_FAILED:
        return "The member failed";
    case TPC_BAD_OBJECT:
        return "Not a live object: a released, unknown or NULL handle, or no member name";
    default:
        return "Not a result code of this library";
    }
}

TPC_API TpcResult TpcInvoke(TpcObject *handle, const char *member, TpcKind kind, TpcValue *args, int count,
                            TpcValue *result)
{
    auto refuse = [result](TpcResult code, const QString &description) {
        if (result)
            ToValue(description, result);
        return code;
    };
    TpcObject *object = handle ? Objects().Find(handle) : nullptr;
    if (!object || !member)
        return refuse(TPC_BAD_OBJECT, QString::fromUtf8(TpcResultDescription(TPC_BAD_OBJECT)));
    int how = 0;
    std::memcpy(&how, &kind, sizeof how);
    if ((how != TPC_GET && how != TPC_PUT && how != TPC_METHOD) || count < 0 || (count > 0 && !args))
        return refuse(TPC_WRONG_ARGUMENTS, QStringLiteral("Wrong arguments: an unknown kind of call or no argument list"));
    for (int i = 0; i < count; ++i)
        if (!IsKnownType(TypeTag(args[i])))
            return refuse(TPC_WRONG_ARGUMENTS, QStringLiteral("Wrong arguments: argument %1 has the unknown type %2")
                                                   .arg(i + 1)
                                                   .arg(TypeTag(args[i])));
    try {
        const QString name = QString::fromUtf8(member);
        QVariantList values;
        values.reserve(count);
        for (int i = 0; i < count; ++i)
            values.append(korval::com::FromTpcValue(args[i]));
        const InvokeKind invoke = how == TPC_PUT ? InvokeKind::Put : how == TPC_GET ? InvokeKind::Get : InvokeKind::Method;
        QVariant answer;
        const auto outcome = korval::library::InvokeMember(object->instance, name, invoke, values, answer);
        auto described = [&outcome](TpcResult code) {
            return outcome.description.isEmpty() ? QString::fromUtf8(TpcResultDescription(code)) : outcome.description;
        };
        switch (outcome.status) {
        case InvokeStatus::UnknownMember:
            return refuse(TPC_UNKNOWN_MEMBER, described(TPC_UNKNOWN_MEMBER));
        case InvokeStatus::WrongArguments:
            return refuse(TPC_WRONG_ARGUMENTS, described(TPC_WRONG_ARGUMENTS));
        case InvokeStatus::CallFailed:
            return refuse(TPC_CALL_FAILED, described(TPC_CALL_FAILED));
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
    if (TypeTag(*value) == TPC_TEXT)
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
