// Objects of in-process classes named by ProgID, called by member name.
//
// A class map in the registry store names the shared library of each ProgID:
//   HKEY_LOCAL_MACHINE "SOFTWARE\Classes\<ProgID>", value "Library" = path of the .so
// CreateObject reads the map, loads the library (once per process; it stays loaded) and asks
// its factory for an object. Members are called as a late-bound caller does: by name without
// regard to case, with values converted to the member's parameter types, by-reference
// arguments written back.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>

namespace korval::com {

// The registry key of a ProgID's class map entry and the value that names its library.
QString ClassKeyPath(const QString &progId);
inline const QString LibraryValueName = QStringLiteral("Library");

// Writes the class map entry (used by installers and tests). False when the store refused.
bool RegisterClass(const QString &progId, const QString &libraryPath);
// The library the class map names for a ProgID ("" when none).
QString RegisteredLibrary(const QString &progId);

enum class CallKind { Get, Put, Method };
enum class CallStatus { Ok, UnknownMember, WrongArguments, CallFailed, BadObject };

struct CallResult {
    CallStatus status = CallStatus::Ok;
    QVariant value;       // the member's result (invalid for members without one)
    QString description;  // why the call failed (CallFailed)
    bool ok() const { return status == CallStatus::Ok; }
};

class LoadedLibrary;

// One object of a class; it belongs to the thread that created it.
class ComObject {
public:
    ~ComObject();
    ComObject(const ComObject &) = delete;
    ComObject &operator=(const ComObject &) = delete;

    // Calls a member; values are bool, int, double or QString (anything else is sent as text).
    // By-reference arguments come back rewritten in `args`.
    CallResult Invoke(const QString &member, CallKind kind, QVariantList &args);
    CallResult Invoke(const QString &member, CallKind kind = CallKind::Method);

    // Shorthands for properties and methods.
    QVariant Get(const QString &property);
    bool Put(const QString &property, const QVariant &value);
    CallResult Call(const QString &method, QVariantList &args) { return Invoke(method, CallKind::Method, args); }

private:
    friend std::unique_ptr<ComObject> CreateObject(const QString &progId, QString *error);
    ComObject(std::shared_ptr<LoadedLibrary> library, void *object);
    std::shared_ptr<LoadedLibrary> m_library;
    void *m_object;
};

// A new object of the class of that ProgID, or nullptr (`error` says why: not registered,
// the library cannot be loaded, or it does not know the ProgID).
std::unique_ptr<ComObject> CreateObject(const QString &progId, QString *error = nullptr);

} // namespace korval::com
