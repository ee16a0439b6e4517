// The member table of the class TavolyPostCode: every published member in its order and
// spelling, with its arguments. Calls by member name (the C interface and platform/com) go
// through it; a member that this version does not offer fails with a clear description.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <span>

namespace korval::library {

class TavolyPostCode;

enum class ValueType { None, Text, Bool, Int16, Int32, Double, Variant };

struct ParamInfo {
    const char *name;
    ValueType type;
    bool byRef;     // the call may write the argument back
    bool optional;  // may be omitted at the end of the list
};

enum class MemberKind { Method, Property };
enum class InvokeKind { Get, Put, Method };
enum class InvokeStatus { Ok, UnknownMember, WrongArguments, CallFailed };

struct InvokeOutcome {
    InvokeStatus status = InvokeStatus::Ok;
    QString description;  // why the call failed
};

// Runs a member on arguments already converted to their parameter types (omitted optional
// arguments are empty values); writes by-reference arguments back into `args`.
using MemberInvoker = InvokeOutcome (*)(TavolyPostCode &, QVariantList &args, QVariant &result);
using PropertyGetter = QVariant (*)(const TavolyPostCode &);
using PropertySetter = void (*)(TavolyPostCode &, const QVariant &);

struct MemberInfo {
    const char *name;
    MemberKind kind;
    ValueType type;  // the result of a method, the type of a property
    std::span<const ParamInfo> params;
    MemberInvoker invoke = nullptr;  // methods; nullptr: not available in this version
    PropertyGetter get = nullptr;    // properties
    PropertySetter set = nullptr;
};

// The whole table: the published methods in their order, then the result properties.
std::span<const MemberInfo> MemberTable();

// The member of that name, compared without case; nullptr when there is none.
const MemberInfo *FindMember(const QString &name);

// Converts a value to a parameter or property type as a late-bound caller expects (numbers to
// text in the C locale, numeric text to numbers, an empty value to the type's empty value).
// False when the value cannot be converted.
bool ConvertValue(const QVariant &in, ValueType type, QVariant &out);

// A call by member name. `args` are the caller's values in the published order; by-reference
// arguments come back rewritten, converted to their parameter types.
InvokeOutcome InvokeMember(TavolyPostCode &object, const QString &name, InvokeKind kind, QVariantList &args,
                           QVariant &result);

} // namespace korval::library
