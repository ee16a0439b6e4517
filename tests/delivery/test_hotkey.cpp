// The user's hot key: "HotKey.xml", the key names of the dialog, and the dialog "Set Hot Keys".
#include "tests/delivery/hotkey_fixture.h"
#include "common/files.h"
#include "common/topbox.h"
#include "delivery/frmhotkeyassign.h"
#include "delivery/hotkey.h"
#include "platform/x11/hotkeys.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using korval::zHotKey;

namespace {

class HotKeyTest : public korval::testing::HotKeyFixture {};

TEST_F(HotKeyTest, DefaultsWithoutFile)
{
    zHotKey key;
    key.KeyWin = false;
    key.KeyMain = QStringLiteral("65");
    key.LoadAndSetHotKey();
    EXPECT_TRUE(key.KeyWin);
    EXPECT_FALSE(key.KeyShift || key.KeyAlt || key.KeyCtrl);
    EXPECT_EQ(key.KeyMain, QStringLiteral("83"));
    EXPECT_EQ(key.Combination(), (korval::x11::HotKeyCombination{'S', false, false, false, true}));
    WriteFile("");  // an empty file is no file
    key.KeyMain = QStringLiteral("65");
    key.LoadAndSetHotKey();
    EXPECT_EQ(key.KeyMain, QStringLiteral("83"));
}

TEST_F(HotKeyTest, SaveWritesSevenLinesAndLoadReadsThem)
{
    zHotKey key;
    key.KeyShift = true;
    key.KeyAlt = false;
    key.KeyWin = false;
    key.KeyCtrl = true;
    key.KeyMain = QStringLiteral("112");
    EXPECT_TRUE(key.Save());
    EXPECT_EQ(FileBytes().toStdString(),
              "<data>\r\n   <KeyShift>True</KeyShift>\r\n   <KeyAlt>False</KeyAlt>\r\n"
              "   <KeyWin>False</KeyWin>\r\n   <KeyCtrl>True</KeyCtrl>\r\n"
              "   <KeyMain>112</KeyMain>\r\n</data>\r\n");
    zHotKey loaded;
    loaded.LoadAndSetHotKey();
    EXPECT_TRUE(loaded.KeyShift);
    EXPECT_TRUE(loaded.KeyCtrl);
    EXPECT_FALSE(loaded.KeyWin);
    EXPECT_EQ(loaded.KeyMain, QStringLiteral("112"));
}

TEST_F(HotKeyTest, LoadKeepsFieldsThatCannotBeConverted)
{
    WriteFile("<data><KeyMain>71</KeyMain><KeyWin>maybe</KeyWin><KeyAlt>true</KeyAlt>"
              "<KeyShift></KeyShift></data>");
    zHotKey key;
    EXPECT_TRUE(key.load());
    EXPECT_TRUE(key.KeyWin);   // "maybe" keeps the default
    EXPECT_TRUE(key.KeyAlt);
    EXPECT_FALSE(key.KeyShift);
    EXPECT_EQ(key.KeyMain, QStringLiteral("71"));
    EXPECT_TRUE(boxes.isEmpty());
}

// A file the key cannot be read from gives the design key, Windows + S, whatever else it
// holds, and not a user without a hot key.
TEST_F(HotKeyTest, DamagedFileGivesWindowsS)
{
    const QByteArray cases[] = {
        "<data><KeyCtrl>True</KeyCtrl><KeyMain>K</KeyMain></data>",      // no number
        "<data><KeyCtrl>True</KeyCtrl></data>",                          // no KeyMain
        "KeyCtrl True KeyMain 75",                                       // no tags
        "<data>\r\n   <KeyShift>False</KeyShift>\r\n   <KeyCtrl>True</KeyCtrl>\r\n   <KeyMain>7",
        "<data><KeyCtrl>True</KeyCtrl><KeyMain>75</KeyMain></data>" + QByteArray(64 * 1024, ' '),
    };
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.left(60).toStdString());
        WriteFile(bytes);
        zHotKey key;
        key.LoadAndSetHotKey();
        EXPECT_EQ(key.Combination(), (korval::x11::HotKeyCombination{'S', false, false, false, true}));
        EXPECT_EQ(key.KeyMain, QStringLiteral("83"));
    }
    EXPECT_TRUE(boxes.isEmpty());
}

// A key that cannot be set is not saved: the fields go back to the key in force and the
// file stays as it was.
TEST_F(HotKeyTest, KeyThatCannotBeSetIsNotSaved)
{
    WriteFile("<data><KeyCtrl>True</KeyCtrl><KeyMain>75</KeyMain><KeyWin>False</KeyWin></data>");
    const QByteArray before = FileBytes();
    zHotKey key;
    key.LoadAndSetHotKey();
    key.KeyMain = QStringLiteral("123");  // Ctrl + F12, a fixed key
    EXPECT_FALSE(key.Save());
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(key.Combination(), (korval::x11::HotKeyCombination{'K', false, true, false, false}));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("Ctrl + F12"))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("stays Ctrl + K"))) << boxes[0].toStdString();
}

TEST_F(HotKeyTest, ResetDeletesTheFile)
{
    zHotKey key;
    key.KeyMain = QStringLiteral("70");
    key.Save();
    ASSERT_TRUE(korval::FileExists(zHotKey::FilePath()));
    key.reset();
    EXPECT_FALSE(QFile::exists(zHotKey::FilePath()));
    EXPECT_EQ(key.KeyMain, QStringLiteral("83"));
    EXPECT_TRUE(key.KeyWin);
}

TEST_F(HotKeyTest, FixedKeysAreRefused)
{
    zHotKey key;
    key.KeyWin = false;
    key.KeyCtrl = true;
    key.KeyMain = QStringLiteral("123");
    EXPECT_FALSE(key.SetActualKey());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("Ctrl + F12"))) << boxes[0].toStdString();
    key.KeyCtrl = false;
    key.KeyWin = true;
    key.KeyMain = QStringLiteral("71");
    EXPECT_FALSE(key.SetActualKey(true));
    EXPECT_EQ(boxes.size(), 1);  // quiet
    EXPECT_FALSE(key.LastError().isEmpty());
    key.KeyShift = true;  // Shift + Windows + G is not a fixed key
    EXPECT_TRUE(key.SetActualKey());
}

TEST_F(HotKeyTest, KeyNames)
{
    struct Row {
        const char *text;
        int code;  // 0: no key
    } rows[] = {{"S", 83}, {"s", 83}, {"7", 55}, {"F1", 112}, {"F12", 123}, {"f11", 122},
                {"NumKey0", 96}, {"numkey9", 105}, {"F13", 0}, {"Home", 0}, {"", 0},
                {"é", 0},
                // Punctuation whose character code is no other key's code, and the space bar.
                {":", 58}, {";", 59}, {"<", 60}, {"=", 61}, {">", 62}, {"?", 63}, {"@", 64},
                {" ", 32},
                // Punctuation whose code is another key's: "." would be Delete, "$" End,
                // "[" the Windows key, "`" NumKey0, "~" F15.
                {".", 0}, {"$", 0}, {"[", 0}, {"`", 0}, {"~", 0}, {",", 0}, {"/", 0}};
    for (const Row &r : rows) {
        const QVariant v = zHotKey::TranslateHotFromCombo(QString::fromUtf8(r.text));
        if (r.code)
            EXPECT_EQ(v.toInt(), r.code) << r.text;
        else
            EXPECT_FALSE(v.isValid()) << r.text;
    }
    EXPECT_EQ(zHotKey::TranslateComboFromKey(0), QStringLiteral("S"));
    EXPECT_EQ(zHotKey::TranslateComboFromKey(112), QStringLiteral("F1"));
    EXPECT_EQ(zHotKey::TranslateComboFromKey(96), QStringLiteral("NumKey0"));
    EXPECT_EQ(zHotKey::TranslateComboFromKey(65), QStringLiteral("A"));
    EXPECT_EQ(zHotKey::TranslateComboFromKey(123), QStringLiteral("F12"));
}

TEST_F(HotKeyTest, DialogShowsStoresAndRefuses)
{
    zHotKey key;
    key.KeyMain = QStringLiteral("112");
    {
        korval::frmHotKeyAssign form(key);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Set Hot Keys"));
        EXPECT_EQ(form.Combo1->count(), 56);
        EXPECT_EQ(form.Combo1->currentText(), QStringLiteral("F1"));
        EXPECT_TRUE(form.Check1[3]->isChecked());
        // Reset, then leaving without OK, changes nothing.
        form.Check1[0]->setChecked(true);
        form.Command2_Click();
        EXPECT_FALSE(form.Check1[0]->isChecked());
        EXPECT_EQ(form.Combo1->currentText(), QStringLiteral("S"));
    }
    EXPECT_EQ(key.KeyMain, QStringLiteral("112"));
    EXPECT_FALSE(QFile::exists(zHotKey::FilePath()));

    key.KeyMain = QStringLiteral("abc");  // no number: shows "S"
    korval::frmHotKeyAssign form(key);
    EXPECT_EQ(form.Combo1->currentText(), QStringLiteral("S"));

    // A name that is no key: refused with a message, nothing stored.
    form.Combo1->setEditText(QStringLiteral("Home"));
    form.Command1_Click();
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_FALSE(QFile::exists(zHotKey::FilePath()));

    // Windows + G belongs to the program.
    form.Combo1->setEditText(QStringLiteral("g"));
    form.Command1_Click();
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_FALSE(QFile::exists(zHotKey::FilePath()));

    // A punctuation character whose code is another key's: refused, and the user told why.
    form.Combo1->setEditText(QStringLiteral("."));
    form.Command1_Click();
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_TRUE(boxes[2].contains(QStringLiteral("code of another key"))) << boxes[2].toStdString();
    EXPECT_FALSE(QFile::exists(zHotKey::FilePath()));

    // A typed small letter is its letter key: "s" stores 83.
    form.Combo1->setEditText(QStringLiteral("s"));
    form.Check1[1]->setChecked(true);
    form.Command1_Click();
    EXPECT_EQ(key.KeyMain, QStringLiteral("83"));
    EXPECT_TRUE(key.KeyCtrl);
    EXPECT_TRUE(FileBytes().contains("<KeyMain>83</KeyMain>"));
    EXPECT_EQ(form.result(), QDialog::Accepted);

    // "F12" is understood though not listed.
    korval::frmHotKeyAssign again(key);
    again.Check1[1]->setChecked(false);
    again.Combo1->setEditText(QStringLiteral("F12"));
    again.Command1_Click();
    EXPECT_EQ(key.KeyMain, QStringLiteral("123"));
}

} // namespace
