// The tagged values of the library's C interface as Qt values, both ways. Header-only: the
// library (its exported entry points) and the loader of platform/com are separate deliverables
// and each compiles its own copy.
#pragma once

#include "library/include/TavolyPostCodeLookup.h"

#include <QString>
#include <QVariant>

#include <cstdlib>
#include <cstring>

namespace korval::com {

// A value as a Qt value: bool, int, double, QString, or an invalid value for an empty one.
inline QVariant FromTpcValue(const TpcValue &value)
{
    switch (value.type) {
    case TPC_BOOL:
        return bool(value.u.boolean != 0);
    case TPC_INT32:
        return int(value.u.int32);
    case TPC_DOUBLE:
        return value.u.dbl;
    case TPC_TEXT:
        return value.u.text ? QString::fromUtf8(value.u.text) : QString();
    case TPC_EMPTY:
        break;
    }
    return QVariant();
}

// A new text value holding a copy of the bytes (malloc, so TpcValueFree frees it); empty
// when there is no memory.
inline TpcValue TpcTextValue(const QByteArray &utf8)
{
    TpcValue value{};
    value.u.text = static_cast<char *>(std::malloc(size_t(utf8.size()) + 1));
    if (value.u.text) {
        std::memcpy(value.u.text, utf8.constData(), size_t(utf8.size()) + 1);
        value.type = TPC_TEXT;
    }
    return value;
}

// A new value holding a Qt value: whole numbers become 32-bit integers, floating point numbers
// doubles, anything else but bool text (UTF-8).
inline TpcValue ToTpcValue(const QVariant &from)
{
    TpcValue value{};
    switch (from.typeId()) {
    case QMetaType::UnknownType:
        break;
    case QMetaType::Bool:
        value.type = TPC_BOOL;
        value.u.boolean = from.toBool();
        break;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
        value.type = TPC_INT32;
        value.u.int32 = from.toInt();
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        value.type = TPC_DOUBLE;
        value.u.dbl = from.toDouble();
        break;
    default:
        value = TpcTextValue(from.toString().toUtf8());
    }
    return value;
}

} // namespace korval::com
