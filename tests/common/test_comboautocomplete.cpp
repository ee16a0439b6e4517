// Type-ahead of the editable combo boxes: completion, Backspace, Enter, dropped keys.
#include "common/comboautocomplete.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace korval {
namespace {

struct TownBox {
    QComboBox combo;
    TownBox()
    {
        combo.setEditable(true);
        combo.setInsertPolicy(QComboBox::NoInsert);
        combo.addItems({QStringLiteral("Carlisle"), QStringLiteral("Canterbury"),
                        QStringLiteral("Bath")});
        combo.setEditText(QString());
        combo.show();
    }
    ~TownBox() { combo.hidePopup(); }
    QString text() const { return combo.lineEdit()->text(); }
    QString selected() const { return combo.lineEdit()->selectedText(); }
    int caret() const { return combo.lineEdit()->cursorPosition(); }
};

struct Step {
    int key;
    int kept;
    const char *text;
    const char *selected;
};

struct Sequence {
    const char *name;
    std::vector<Step> steps;
};

// Each sequence starts from an empty box; every step is one typed key and what the box shows.
const std::vector<Sequence> Sequences{
    {"complete then narrow",
     {{'c', 0, "Carlisle", "arlisle"}, {'a', 0, "Carlisle", "rlisle"}}},
    {"upper case typed, entry's own case shown", {{'C', 0, "Carlisle", "arlisle"}}},
    {"second entry once the first stops matching",
     {{'c', 0, "Carlisle", "arlisle"}, {'a', 0, "Carlisle", "rlisle"},
      {'n', 0, "Canterbury", "terbury"}}},
    {"no match leaves the typed text",
     {{'x', 0, "x", ""}, {'y', 0, "xy", ""}}},
    {"match lost after a completion",
     {{'b', 0, "Bath", "ath"}, {'z', 0, "Bz", ""}}},
    {"backspace twice", {{'c', 0, "Carlisle", "arlisle"}, {'a', 0, "Carlisle", "rlisle"},
                          {8, 0, "Ca", ""}, {8, 0, "C", ""}}},
    {"backspace on an empty box", {{8, 0, "", ""}}},
    {"enter passes on", {{'b', 0, "Bath", "ath"}, {13, 13, "Bath", ""}}},
    {"other control keys are dropped", {{'b', 0, "Bath", "ath"}, {3, 0, "Bath", ""},
                                         {27, 0, "Bath", ""}}},
};

TEST(ComboAutoComplete, TypedSequences)
{
    for (const Sequence &s : Sequences) {
        SCOPED_TRACE(s.name);
        TownBox box;
        for (const Step &step : s.steps) {
            SCOPED_TRACE(step.key);
            EXPECT_EQ(ComboAutoComplete(&box.combo, step.key), step.kept);
            EXPECT_EQ(box.text(), QString::fromLatin1(step.text));
            EXPECT_EQ(box.selected(), QString::fromLatin1(step.selected));
            if (!*step.selected) {
                EXPECT_EQ(box.caret(), box.text().size());
            }
        }
    }
}

TEST(ComboAutoComplete, PrintableKeyOpensTheList)
{
    TownBox box;
    ComboAutoComplete(&box.combo, 'c');
    EXPECT_TRUE(box.combo.view()->isVisible());
    EXPECT_EQ(box.combo.currentIndex(), 0);
}

TEST(ComboAutoComplete, NoEditLineOrNoBox)
{
    QComboBox fixed;
    fixed.addItems({QStringLiteral("One"), QStringLiteral("Two")});
    EXPECT_EQ(ComboAutoComplete(&fixed, 't'), 0);
    EXPECT_EQ(fixed.currentIndex(), 0);
    EXPECT_EQ(ComboAutoComplete(nullptr, 13), 13);
    EXPECT_EQ(ComboAutoComplete(nullptr, 'a'), 0);
}

// The filter makes real key presses go through the routine: characters complete, Enter
// reaches the box, arrows keep their meaning.
TEST(ComboAutoComplete, FilterRoutesKeyPresses)
{
    TownBox box;
    InstallComboAutoComplete(&box.combo);
    QTest::keyClicks(&box.combo, QStringLiteral("ca"));
    EXPECT_EQ(box.text(), QStringLiteral("Carlisle"));
    EXPECT_EQ(box.selected(), QStringLiteral("rlisle"));
    QTest::keyClick(&box.combo, Qt::Key_Backspace);
    EXPECT_EQ(box.text(), QStringLiteral("Ca"));
    QTest::keyClick(&box.combo, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(box.text(), QStringLiteral("Ca"));

    bool entered = false;
    QObject::connect(box.combo.lineEdit(), &QLineEdit::returnPressed, [&] { entered = true; });
    box.combo.hidePopup();
    QTest::keyClick(box.combo.lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(entered);
}

// The open list shows the entries that begin with what is typed, all of them again once it
// closes; Alt with a key is never typed.
TEST(ComboAutoComplete, TheListShowsTheMatchingEntriesAndAltKeysAreNotTyped)
{
    TownBox box;
    InstallComboAutoComplete(&box.combo);
    auto *list = qobject_cast<QListView *>(box.combo.view());
    ASSERT_NE(list, nullptr);
    const auto shown = [&] {
        QStringList entries;
        for (int row = 0; row < box.combo.count(); ++row)
            if (!list->isRowHidden(row))
                entries << box.combo.itemText(row);
        return entries;
    };
    QTest::keyClicks(&box.combo, QStringLiteral("ca"));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Carlisle"), QStringLiteral("Canterbury")}));
    QTest::keyClick(&box.combo, Qt::Key_N);
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Canterbury")});
    QTest::keyClick(&box.combo, Qt::Key_Backspace);
    QTest::keyClick(&box.combo, Qt::Key_Backspace);
    EXPECT_EQ(box.text(), QStringLiteral("Ca"));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Carlisle"), QStringLiteral("Canterbury")}));
    // Alt+F closes the list and types nothing; the closed list holds every entry again.
    QTest::keyClick(&box.combo, Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(box.text(), QStringLiteral("Ca"));
    EXPECT_FALSE(box.combo.view()->isVisible());
    EXPECT_EQ(shown().size(), 3);
}

} // namespace
} // namespace korval
