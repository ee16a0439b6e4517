#include "platform/store/registry.h"

#include "platform/store/storefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

namespace korval::store {

namespace {

// A value file is bounded: the system keeps short texts in the registry.
constexpr qint64 MaxValueFileBytes = 1024 * 1024;

const QString OverlayFolder = QStringLiteral("hklm");
const QString AdrelloKeyPath = QStringLiteral("SOFTWARE\\Adrello");
// The secrets of that key: kept as salted hashes (HashSecret), compared with SecretMatches.
const QString SecretNames[] = {QStringLiteral("SettingsMasterPassword"), QStringLiteral("LocalModePassword")};
const QString CurrentUserFolder = QStringLiteral("hkcu");

// "%" and control characters written as %XX; for a file name also "/" and a leading "." or
// "@", so that no name is ".", "..", holds a "/" or clashes with a value file ("@" + name).
QByteArray Escape(const QByteArray &bytes, bool asFileName)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool escape = c < 0x20 || c == 0x7F || c == '%'
                            || (asFileName && (c == '/' || (i == 0 && (c == '.' || c == '@'))));
        if (escape)
            out += '%' + QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
        else
            out += bytes[i];
    }
    return out;
}

// One key path segment or value name as a file name: lower-cased (names compare without case)
// and otherwise readable.
QString EncodeName(const QString &name)
{
    return QString::fromUtf8(Escape(name.toLower().toUtf8(), true));
}

// The folder of a key below a store's top folder. Segments are separated by "\"; empty
// segments (a leading, trailing or doubled "\") are passed over.
QString KeyFolder(const QString &top, const QString &keyPath)
{
    QString folder = top;
    const QStringList segments = keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString &segment : segments)
        folder += QLatin1Char('/') + EncodeName(segment);
    return folder;
}

QString ValueFile(const QString &top, const QString &keyPath, const QString &name)
{
    return KeyFolder(top, keyPath) + QStringLiteral("/@") + EncodeName(name);
}

QString TypeName(ValueType type)
{
    switch (type) {
    case ValueType::String: return QStringLiteral("REG_SZ");
    case ValueType::ExpandString: return QStringLiteral("REG_EXPAND_SZ");
    case ValueType::Dword: return QStringLiteral("REG_DWORD");
    }
    return {};
}

// A value file: one header line (type, TAB, the value name as given), then the data: the text
// in UTF-8, or a REG_DWORD as decimal digits.
QByteArray Serialise(const QString &name, const RegistryValue &value)
{
    QByteArray out = TypeName(value.type).toLatin1() + '\t' + Escape(name.toUtf8(), false) + '\n';
    if (value.type == ValueType::Dword)
        out += QByteArray::number(value.dword);
    else
        out += value.text.toUtf8();
    return out;
}

std::optional<RegistryValue> Parse(const QByteArray &data)
{
    const qsizetype lineEnd = data.indexOf('\n');
    if (lineEnd < 0)
        return std::nullopt;
    const QByteArray header = data.left(lineEnd);
    const qsizetype tab = header.indexOf('\t');
    const QByteArray type = tab < 0 ? header : header.left(tab);
    const QByteArray body = data.mid(lineEnd + 1);
    RegistryValue value;
    if (type == "REG_SZ" || type == "REG_EXPAND_SZ") {
        value.type = type == "REG_SZ" ? ValueType::String : ValueType::ExpandString;
        value.text = QString::fromUtf8(body);
        return value;
    }
    if (type == "REG_DWORD") {
        bool ok = false;
        const qulonglong number = body.toULongLong(&ok);
        if (!ok || number > 0xFFFFFFFFull)
            return std::nullopt;
        value.type = ValueType::Dword;
        value.dword = static_cast<quint32>(number);
        return value;
    }
    return std::nullopt;
}

std::optional<RegistryValue> ReadFrom(const QString &file)
{
    const std::optional<QByteArray> data = detail::ReadWholeFile(file, MaxValueFileBytes);
    return data ? Parse(*data) : std::nullopt;
}

enum class ReadState { Absent, Unreadable, Present };
struct ReadResult {
    ReadState state = ReadState::Absent;
    RegistryValue value;
    QString why;  // for Unreadable
};

// A value file read telling a missing file from one that exists but cannot be read or parsed.
ReadResult ReadFromTelling(const QString &file)
{
    ReadResult result;
    const std::optional<QByteArray> data = detail::ReadWholeFile(file, MaxValueFileBytes, &result.why);
    if (!data) {
        result.state = result.why.isEmpty() ? ReadState::Absent : ReadState::Unreadable;
        return result;
    }
    if (const std::optional<RegistryValue> value = Parse(*data)) {
        result.state = ReadState::Present;
        result.value = *value;
    } else {
        result.state = ReadState::Unreadable;
        result.why = file + QStringLiteral(": not a value file (damaged)");
    }
    return result;
}

bool WriteTo(const QString &top, const QString &keyPath, const QString &name,
             const RegistryValue &value, unsigned folderMode, unsigned fileMode)
{
    if (top.isEmpty())
        return false;
    return detail::MakeFolders(KeyFolder(top, keyPath), folderMode)
           && detail::ReplaceFile(ValueFile(top, keyPath, name), Serialise(name, value), fileMode);
}

// Today's guidance for PBKDF2-HMAC-SHA256; the count is part of the stored form, so hashes
// written with another count (20,000 before) still verify.
constexpr int SecretIterations = 600000;
constexpr int MaxSecretIterations = 10000000;
const QString SecretPrefix = QStringLiteral("$pbkdf2-sha256$");

// PBKDF2 with HMAC-SHA-256, 32 bytes (libcrypto's, about five times as fast as one built on
// QMessageAuthenticationCode: a verification at 600,000 iterations takes about 0.1 s).
QByteArray Pbkdf2(const QByteArray &password, const QByteArray &salt, int iterations)
{
    QByteArray out(32, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), int(out.size()),
                          reinterpret_cast<unsigned char *>(out.data()))
        != 1)
        return {};
    return out;
}

QByteArray SecretBytes(const QString &text)
{
    return text.toUpper().toUtf8();
}

bool IsHashForm(const QString &stored)
{
    return stored.startsWith(SecretPrefix);
}

QString AdrelloKey(const QString &keyPath)
{
    QString key = keyPath.toLower();
    while (key.startsWith(QLatin1Char('\\')))
        key.remove(0, 1);
    while (key.endsWith(QLatin1Char('\\')))
        key.chop(1);
    return key;
}

// Replaces a secret an administrator wrote in clear by its hash, when this program may.
void HashSecretInPlace(const QString &keyPath, const QString &name, const RegistryValue &clear);

bool IsClearSecret(const QString &keyPath, const QString &name, const RegistryValue &value)
{
    return value.type != ValueType::Dword && IsSecretValue(keyPath, name) && !IsHashForm(value.text)
           && !value.text.trimmed().isEmpty();
}

// The parts of a stored hash form: iterations, salt and hash; false when it is damaged.
bool SplitHashForm(const QString &stored, int &iterations, QByteArray &salt, QByteArray &hash)
{
    const QStringList parts = stored.trimmed().mid(SecretPrefix.size()).split(QLatin1Char('$'));
    bool ok = false;
    iterations = parts.value(0).toInt(&ok);
    if (parts.size() != 3 || !ok || iterations < 1 || iterations > MaxSecretIterations)
        return false;
    salt = QByteArray::fromBase64(parts.at(1).toLatin1());
    hash = QByteArray::fromBase64(parts.at(2).toLatin1());
    return !salt.isEmpty() && hash.size() == 32;
}

QString OverlayTop() { return UserRegistryDir() + QLatin1Char('/') + OverlayFolder; }
QString CurrentUserTop() { return UserRegistryDir() + QLatin1Char('/') + CurrentUserFolder; }

// Temporary files left by a replacement that was cut short go before a store is first used.
void SweepStores()
{
    detail::RemoveStaleTemporaryFilesOnce(UserRegistryDir());
    detail::RemoveStaleTemporaryFilesOnce(MachineRegistryDir());
}

} // namespace

QString MachineRegistryDir()
{
    const QString dir = detail::EnvPath("KORVAL_MACHINE_REGISTRY");
    return dir.isEmpty() ? QStringLiteral("/var/lib/adrello/registry") : dir;
}

QString UserRegistryDir()
{
    const QString dir = detail::EnvPath("KORVAL_USER_REGISTRY");
    return dir.isEmpty() ? detail::ConfigHomeDir() + QStringLiteral("/adrello/registry") : dir;
}

std::optional<RegistryValue> ReadValue(Root root, const QString &keyPath, const QString &name)
{
    SweepStores();
    switch (root) {
    case Root::CurrentUser:
        return ReadFrom(ValueFile(CurrentUserTop(), keyPath, name));
    case Root::LocalMachine: {
        const bool policy = IsPolicyValue(keyPath, name);
        if (!policy)
            if (auto overlay = ReadFrom(ValueFile(OverlayTop(), keyPath, name)))
                return overlay;
        std::optional<RegistryValue> machine = ReadFrom(ValueFile(MachineRegistryDir(), keyPath, name));
        if (machine && IsClearSecret(keyPath, name, *machine))
            HashSecretInPlace(keyPath, name, *machine);
        return machine;
    }
    }
    return std::nullopt;
}

bool WriteValue(Root root, const QString &keyPath, const QString &name, const RegistryValue &value,
                Store *writtenTo)
{
    SweepStores();
    Store where = Store::CurrentUser;
    bool written = false;
    switch (root) {
    case Root::CurrentUser:
        written = WriteTo(CurrentUserTop(), keyPath, name, value, 0700, 0600);
        break;
    case Root::LocalMachine:
        // A policy value goes to the machine-wide store or nowhere; a secret as its hash. The
        // users' programs verify against it: a secret's file keeps the owner, group and mode
        // an administrator laid it with.
        if (IsPolicyValue(keyPath, name)) {
            RegistryValue stored = value;
            if (IsClearSecret(keyPath, name, stored))
                stored.text = HashSecret(stored.text.trimmed());
            where = Store::MachineWide;
            const QString file = ValueFile(MachineRegistryDir(), keyPath, name);
            written = IsSecretValue(keyPath, name) && QFileInfo::exists(file)
                          ? detail::ReplaceFileAsLaid(file, Serialise(name, stored))
                          : WriteTo(MachineRegistryDir(), keyPath, name, stored, 0755, 0644);
            break;
        }
        // The overlay's older copy would hide the new value: drop it, or bring it up to date
        // when it cannot be dropped.
        if (WriteTo(MachineRegistryDir(), keyPath, name, value, 0755, 0644)
            && detail::RemoveFile(ValueFile(OverlayTop(), keyPath, name))) {
            where = Store::MachineWide;
            written = true;
        } else {
            where = Store::UserOverlay;
            written = WriteTo(OverlayTop(), keyPath, name, value, 0700, 0600);
        }
        break;
    }
    if (written && writtenTo)
        *writtenTo = where;
    return written;
}

bool IsPolicyValue(const QString &keyPath, const QString &name)
{
    static const QStringList names{
        QStringLiteral("settingsmasterpassword"), QStringLiteral("localmodepassword"),
        QStringLiteral("guestquerypasswordformat"), QStringLiteral("guestrecordpasswordformat"),
        QStringLiteral("guestaccountnumber"), QStringLiteral("adminserverurl"), QStringLiteral("adminserverurlsecure"),
        QStringLiteral("testserverurl"), QStringLiteral("testserverurlsecure"), QStringLiteral("libraryserverurl")};
    return AdrelloKey(keyPath) == QLatin1String("software\\adrello") && names.contains(name.toLower());
}

bool IsSecretValue(const QString &keyPath, const QString &name)
{
    return AdrelloKey(keyPath) == QLatin1String("software\\adrello")
           && std::any_of(std::begin(SecretNames), std::end(SecretNames),
                          [&](const QString &secret) { return name.compare(secret, Qt::CaseInsensitive) == 0; });
}

QString HashSecret(const QString &text)
{
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
    return SecretPrefix + QString::number(SecretIterations) + QLatin1Char('$') + QString::fromLatin1(salt.toBase64())
           + QLatin1Char('$') + QString::fromLatin1(Pbkdf2(SecretBytes(text), salt, SecretIterations).toBase64());
}

bool SecretMatches(const QString &stored, const QString &typed)
{
    if (typed.isEmpty() || stored.trimmed().isEmpty())
        return false;
    if (!IsHashForm(stored.trimmed()))
        return stored.trimmed().toUpper() == typed.toUpper();
    int iterations = 0;
    QByteArray salt, want;
    if (!SplitHashForm(stored, iterations, salt, want))
        return false;
    const QByteArray got = Pbkdf2(SecretBytes(typed), salt, iterations);
    if (got.size() != want.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < got.size(); ++i)
        diff |= static_cast<unsigned char>(got[i] ^ want[i]);
    return diff == 0;
}

Secret ReadSecret(const QString &keyPath, const QString &name)
{
    SweepStores();
    Secret secret;
    if (!IsSecretValue(keyPath, name)) {
        secret.state = Secret::Unreadable;
        secret.why = name + QStringLiteral(" is not a secret setting");
        return secret;
    }
    const ReadResult read = ReadFromTelling(ValueFile(MachineRegistryDir(), keyPath, name));
    secret.why = read.why;
    if (read.state == ReadState::Absent)
        return secret;
    if (read.state == ReadState::Unreadable) {
        secret.state = Secret::Unreadable;
        return secret;
    }
    int iterations = 0;
    QByteArray salt, hash;
    const QString text = read.value.text.trimmed();
    if (read.value.type == ValueType::Dword) {
        secret.state = Secret::Unreadable;
        secret.why = name + QStringLiteral(" is a number, not a password");
    } else if (IsHashForm(text) && !SplitHashForm(text, iterations, salt, hash)) {
        secret.state = Secret::Unreadable;
        secret.why = name + QStringLiteral(": the stored hash is damaged");
    } else {
        secret.state = Secret::Set;
        secret.stored = text;
    }
    return secret;
}

void HashClearSecrets()
{
    for (const QString &name : SecretNames)
        ReadValue(Root::LocalMachine, AdrelloKeyPath, name);
}

namespace {
void HashSecretInPlace(const QString &keyPath, const QString &name, const RegistryValue &clear)
{
    // Only a program that may replace the file hashes (the hash is costly, and a user's
    // program that cannot write verifies the clear text as it stands).
    const QString file = ValueFile(MachineRegistryDir(), keyPath, name);
    if (::access(QFile::encodeName(KeyFolder(MachineRegistryDir(), keyPath)).constData(), W_OK | X_OK) != 0)
        return;
    RegistryValue hashed = clear;
    hashed.text = HashSecret(clear.text.trimmed());
    if (!detail::ReplaceFileAsLaid(file, Serialise(name, hashed)))
        detail::Notice(QStringLiteral("store: %1 could not be replaced by its hash").arg(file));
}
} // namespace

bool DeleteValue(Root root, const QString &keyPath, const QString &name)
{
    switch (root) {
    case Root::CurrentUser:
        return detail::RemoveFile(ValueFile(CurrentUserTop(), keyPath, name));
    case Root::LocalMachine: {
        const bool overlayGone = detail::RemoveFile(ValueFile(OverlayTop(), keyPath, name));
        const bool machineGone = detail::RemoveFile(ValueFile(MachineRegistryDir(), keyPath, name));
        return overlayGone && machineGone;
    }
    }
    return false;
}

} // namespace korval::store
