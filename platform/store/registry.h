// The counterpart of the machine registry for the system's keys (HKEY_LOCAL_MACHINE
// "SOFTWARE\Adrello" and the class map of the address lookup library).
//
// HKEY_LOCAL_MACHINE is a machine-wide store with a per-user overlay: a read looks in the
// overlay first; a write goes to the machine-wide store when it is writable (and then drops the
// overlay's copy), else to the overlay. HKEY_CURRENT_USER lives in the user's folder only.
// Key paths and value names compare without case. Each value is one small file.
//
// Where the stores live (each can be moved with an environment variable, as the tests do):
//   machine-wide   $KORVAL_MACHINE_REGISTRY, default /var/lib/adrello/registry
//   per-user       $KORVAL_USER_REGISTRY, default $XDG_CONFIG_HOME/adrello/registry, holding
//                  the overlay in "hklm" and HKEY_CURRENT_USER in "hkcu" (folders 0700, files 0600)
// A key is a folder per "\"-separated segment and a value the file "@" + its name, each name
// lower-cased with "%", "/", control characters and a leading "." or "@" written as %XX
// ("SOFTWARE\Adrello" value "InstVer" is software/adrello/@instver). A value file holds one
// line with the type (REG_SZ, REG_EXPAND_SZ, REG_DWORD), a TAB and the name as given, then the
// data: the text in UTF-8, or the number in decimal digits. Files are replaced atomically.
//
// Policy values under HKEY_LOCAL_MACHINE "SOFTWARE\Adrello" (the passwords and the service
// addresses, see IsPolicyValue) are read from and written to the machine-wide store only: a
// user's overlay can neither set nor hide them. The secrets among them (IsSecretValue) are
// stored as a salted hash ("$pbkdf2-sha256$" iterations "$" salt "$" hash, base64), never as
// the text. The users' programs verify a typed password against that hash, so its file keeps
// the owner, group and mode an administrator laid it with (a new one is 0644). A secret
// written in clear by hand is replaced by its hash when a program that may write the store
// starts (HashClearSecrets) or first reads it. A program reads a secret with ReadSecret, which
// tells a secret that is not set from one that cannot be read, and compares a typed text with
// SecretMatches.
#pragma once

#include <QString>
#include <optional>

namespace korval::store {

enum class Root : unsigned {
    CurrentUser = 0x80000001u,
    LocalMachine = 0x80000002u,
};

enum class ValueType { String, ExpandString, Dword };

struct RegistryValue {
    ValueType type = ValueType::String;
    QString text;       // String and ExpandString
    quint32 dword = 0;  // Dword
};

// Reads a value; nothing when the key or value is missing or unreadable.
std::optional<RegistryValue> ReadValue(Root root, const QString &keyPath, const QString &name);

// Which store took a write.
enum class Store { MachineWide, UserOverlay, CurrentUser };

// Writes a value, creating the key as needed. False when neither store took it; `writtenTo`
// then tells where it went.
bool WriteValue(Root root, const QString &keyPath, const QString &name, const RegistryValue &value,
                Store *writtenTo = nullptr);

// Removes a value from both stores; true when it is gone.
bool DeleteValue(Root root, const QString &keyPath, const QString &name);

// True for the values that only the machine-wide store holds: under "SOFTWARE\Adrello" the
// passwords (SettingsMasterPassword, LocalModePassword, the guest account's password formats)
// and the service addresses (AdminServerURL, AdminServerURLSecure, TestServerURL,
// TestServerURLSecure, LibraryServerURL, GuestAccountNumber).
bool IsPolicyValue(const QString &keyPath, const QString &name);
// True for the policy values that are secrets: SettingsMasterPassword and LocalModePassword.
bool IsSecretValue(const QString &keyPath, const QString &name);

// The stored form of a secret: a salted hash of the text (letter case aside, as the settings
// prompt compares its passwords).
QString HashSecret(const QString &text);
// True when `typed` is the secret whose stored form is `stored`: its salted hash, or, for a
// value an administrator wrote in clear that could not be replaced yet, the text itself. Letter
// case does not matter; an empty text never matches.
bool SecretMatches(const QString &stored, const QString &typed);

// A secret setting as the machine-wide store holds it.
struct Secret {
    enum State {
        Absent,      // no such value: a shipped default may apply
        Set,         // `stored` is its stored form (a hash, or a clear text not yet replaced)
        Unreadable,  // it exists but cannot be read or is damaged: nothing may open with it
    } state = Absent;
    QString stored;
    QString why;  // for Unreadable: what kept it from being read
};
// Reads a secret (IsSecretValue) from the machine-wide store, never from an overlay.
Secret ReadSecret(const QString &keyPath, const QString &name);

// Replaces every secret an administrator wrote in clear by its hash, when this program may
// write the machine-wide store; what a program calls at its start.
void HashClearSecrets();

// The folders in use, for diagnostics and tests.
QString MachineRegistryDir();
QString UserRegistryDir();

} // namespace korval::store
