#include "platform/com/com.h"

#include "library/include/TavolyPostCodeLookup.h"
#include "platform/com/tpcvalue.h"
#include "platform/store/registry.h"

#include <dlfcn.h>

#include <QHash>
#include <mutex>
#include <vector>

namespace korval::com {

QString ClassKeyPath(const QString &progId)
{
    return QStringLiteral("SOFTWARE\\Classes\\") + progId;
}

bool RegisterClass(const QString &progId, const QString &libraryPath)
{
    store::RegistryValue value;
    value.type = store::ValueType::String;
    value.text = libraryPath;
    return store::WriteValue(store::Root::LocalMachine, ClassKeyPath(progId), LibraryValueName, value);
}

QString RegisteredLibrary(const QString &progId)
{
    const auto value = store::ReadValue(store::Root::LocalMachine, ClassKeyPath(progId), LibraryValueName);
    return value ? value->text : QString();
}

// A loaded class library and its entry points. It is never unloaded: objects of its Qt types
// may live on in the process.
class LoadedLibrary {
public:
    void *handle = nullptr;
    TpcCreateObjectFn create = nullptr;
    TpcReleaseFn release = nullptr;
    TpcInvokeFn invoke = nullptr;
    TpcValueFreeFn freeValue = nullptr;
};

namespace {

std::shared_ptr<LoadedLibrary> Load(const QString &path, QString &error)
{
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<LoadedLibrary>> loaded;
    std::lock_guard lock(mutex);
    if (auto found = loaded.value(path))
        return found;
    void *handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    auto library = std::make_shared<LoadedLibrary>();
    library->handle = handle;
    library->create = reinterpret_cast<TpcCreateObjectFn>(dlsym(handle, "TpcCreateObject"));
    library->release = reinterpret_cast<TpcReleaseFn>(dlsym(handle, "TpcRelease"));
    library->invoke = reinterpret_cast<TpcInvokeFn>(dlsym(handle, "TpcInvoke"));
    library->freeValue = reinterpret_cast<TpcValueFreeFn>(dlsym(handle, "TpcValueFree"));
    if (!library->create || !library->release || !library->invoke || !library->freeValue) {
        error = QStringLiteral("Not a class library: ") + path;
        return nullptr;  // the handle stays open; loading it again would fail the same way
    }
    loaded.insert(path, library);
    return library;
}

} // namespace

ComObject::ComObject(std::shared_ptr<LoadedLibrary> library, void *object)
    : m_library(std::move(library)), m_object(object)
{
}

ComObject::~ComObject()
{
    m_library->release(static_cast<TpcObject *>(m_object));
}

CallResult ComObject::Invoke(const QString &member, CallKind kind, QVariantList &args)
{
    std::vector<TpcValue> values;
    values.reserve(size_t(args.size()));
    for (const QVariant &a : args)
        values.push_back(ToTpcValue(a));
    // What was sent, by type and contents: the library frees a text it rewrites before it
    // writes the new one, which may then get the same address.
    std::vector<std::pair<TpcType, QVariant>> sent;
    sent.reserve(values.size());
    for (const TpcValue &v : values)
        sent.emplace_back(v.type, FromTpcValue(v));
    const TpcKind how = kind == CallKind::Get ? TPC_GET : kind == CallKind::Put ? TPC_PUT : TPC_METHOD;
    TpcValue answer{};
    const QByteArray name = member.toUtf8();
    const TpcResult rc = m_library->invoke(static_cast<TpcObject *>(m_object), name.constData(), how, values.data(),
                                           int(values.size()), &answer);
    CallResult result;
    for (qsizetype i = 0; i < args.size(); ++i) {
        TpcValue &v = values[size_t(i)];
        const QVariant now = FromTpcValue(v);
        if (v.type != sent[size_t(i)].first || now != sent[size_t(i)].second)  // rewritten by the call
            args[i] = now;
        m_library->freeValue(&v);
    }
    switch (rc) {
    case TPC_OK:
        result.value = FromTpcValue(answer);
        break;
    case TPC_UNKNOWN_MEMBER:
        result.status = CallStatus::UnknownMember;
        result.description = QStringLiteral("No member named ") + member;
        break;
    case TPC_WRONG_ARGUMENTS:
        result.status = CallStatus::WrongArguments;
        result.description = QStringLiteral("Wrong arguments for ") + member;
        break;
    case TPC_CALL_FAILED:
        result.status = CallStatus::CallFailed;
        result.description = FromTpcValue(answer).toString();
        break;
    default:
        result.status = CallStatus::BadObject;
        result.description = QStringLiteral("The object cannot be called");
    }
    m_library->freeValue(&answer);
    return result;
}

CallResult ComObject::Invoke(const QString &member, CallKind kind)
{
    QVariantList none;
    return Invoke(member, kind, none);
}

QVariant ComObject::Get(const QString &property)
{
    return Invoke(property, CallKind::Get).value;
}

bool ComObject::Put(const QString &property, const QVariant &value)
{
    QVariantList args{value};
    return Invoke(property, CallKind::Put, args).ok();
}

std::unique_ptr<ComObject> CreateObject(const QString &progId, QString *error)
{
    QString why;
    auto fail = [&](const QString &reason) -> std::unique_ptr<ComObject> {
        if (error)
            *error = reason;
        return nullptr;
    };
    const QString path = RegisteredLibrary(progId);
    if (path.isEmpty())
        return fail(QStringLiteral("The class is not registered: ") + progId);
    auto library = Load(path, why);
    if (!library)
        return fail(why);
    const QByteArray id = progId.toUtf8();
    TpcObject *object = library->create(id.constData());
    if (!object)
        return fail(QStringLiteral("The library does not make objects of ") + progId);
    return std::unique_ptr<ComObject>(new ComObject(std::move(library), object));
}

} // namespace korval::com
