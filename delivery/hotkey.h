// The user's hot key: a key code and four modifiers, kept in "HotKey.xml" in the program
// folder and programmed into the main window's first global hot key.
#pragma once

#include <QString>
#include <QVariant>

namespace korval {

namespace x11 { class GlobalHotKeys; struct HotKeyCombination; }

// The ids of the main window's three hot keys in the global hot-key service.
constexpr int kVBHotKey1 = 1;  // the user's key (Windows + S unless changed)
constexpr int kVBHotKey2 = 2;  // Ctrl + F12
constexpr int kVBHotKey3 = 3;  // Windows + G

inline const QString HotKeyFileName = QStringLiteral("HotKey.xml");

class zHotKey {
public:
    bool KeyShift = false;
    bool KeyAlt = false;
    bool KeyWin = true;
    bool KeyCtrl = false;
    QString KeyMain = QStringLiteral("83");

    // The hot-key service and id that SetActualKey programs (VBHotKey1 of the main window).
    // Without one, SetActualKey only checks the key.
    void SetControl(x11::GlobalHotKeys *service, int id = kVBHotKey1);

    // From "HotKey.xml" when it exists and is not empty, else the defaults; then programmed.
    void LoadAndSetHotKey();
    // Deletes "HotKey.xml" (errors ignored), then ResetActualKey.
    void reset();
    // The defaults, programmed; the file is not touched.
    void ResetActualKey();
    // Programs the hot key. False, with the reason in LastError(), when its key code is no
    // number (the key stays as it was), or when the combination is one of the fixed keys or
    // is held by another program (both also shown to the user unless `quiet`).
    bool SetActualKey(bool quiet = false);
    // Reads the five values (a value that cannot be converted keeps the field), then
    // SetActualKey. True. A damaged file (too large, or no key code in KeyMain) gives the
    // design key, Windows + S, and is logged.
    bool load();
    // Programs the key of the fields; only when that worked, writes the seven lines of
    // "HotKey.xml". A key that cannot be programmed (another program holds it, a fixed key)
    // puts the fields back to the key in force, which stays programmed, and leaves the file
    // as it was. False, with the reason in LastError() (and shown), when the key was not set
    // or the file not written.
    bool Save();

    // Key text to code: one letter (either case) or digit, one of the characters ":" to "@",
    // a lone blank (the space bar, 32), "F1" to "F12", "NumKey0" to "NumKey9" (names in any
    // case). An empty value for any other text.
    static QVariant TranslateHotFromCombo(const QVariant &comboValue);
    // True for the punctuation characters whose character code is a hot key's code: ":" to
    // "@". Any other punctuation character's code is the code of another key.
    static bool IsHotKeyPunctuation(QChar c);
    // Code to key text: 0 gives "S", 96 to 105 and 112 to 123 their names, any other code the
    // character with that code.
    static QString TranslateComboFromKey(int key);

    // The combination of the fields (virtualKey 0 when KeyMain is no number).
    x11::HotKeyCombination Combination() const;
    // True for Ctrl + F12 and Windows + G, which the user's key may not take.
    static bool IsFixedHotKey(const x11::HotKeyCombination &key);

    QString LastError() const { return lastError_; }
    // The full path of "HotKey.xml" (the program folder).
    static QString FilePath();

private:
    struct Fields {
        bool KeyShift = false;
        bool KeyAlt = false;
        bool KeyWin = true;
        bool KeyCtrl = false;
        QString KeyMain = QStringLiteral("83");
    };
    void SetDefaults();
    void Keep();  // the fields are the key in force now

    Fields kept_;
    x11::GlobalHotKeys *service_ = nullptr;
    int id_ = kVBHotKey1;
    QString lastError_;
};

} // namespace korval
