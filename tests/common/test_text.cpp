#include "common/text.h"

#include <gtest/gtest.h>

using namespace korval;

namespace {

struct TagCase {
    const char *name;
    QString text;
    QString startTag;
    QString endTag;
    bool remove;
    QString defaultValue;
    QString value;
    QString textAfter;
};

class GetBetweenTagsTable : public ::testing::TestWithParam<TagCase> {};

TEST_P(GetBetweenTagsTable, ValueAndRest)
{
    const TagCase &c = GetParam();
    QString text = c.text;
    EXPECT_EQ(GetBetweenTags(c.startTag, text, c.endTag, c.remove, c.defaultValue), c.value);
    EXPECT_EQ(text, c.textAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetBetweenTagsTable,
    ::testing::Values(
        TagCase{"EmptyTextIgnoresDefault", "", "<a>", "</a>", true, "dflt", "", ""},
        TagCase{"AbsentStartGivesDefault", "<b>1</b>", "<a>", "</a>", true, "dflt", "dflt", "<b>1</b>"},
        TagCase{"AbsentStartNoDefault", "<b>1</b>", "<a>", "</a>", true, "", "", "<b>1</b>"},
        TagCase{"MissingEndTakesRest", "x<a>tail", "<a>", "</a>", false, "", "tail", "x<a>tail"},
        TagCase{"MissingEndRemoveEmpties", "x<a>tail", "<a>", "</a>", true, "", "tail", ""},
        TagCase{"CaseSensitive", "<confirm>Yes</confirm>", "<Confirm>", "</Confirm>", false, "", "",
                "<confirm>Yes</confirm>"},
        TagCase{"EndOnlyAfterStart", "</a>x<a>1</a>", "<a>", "</a>", false, "", "1", "</a>x<a>1</a>"},
        TagCase{"RemoveThroughEndTag", "pre<a>1</a><a>2</a>", "<a>", "</a>", true, "", "1", "<a>2</a>"},
        TagCase{"EmptyValueGivesDefault", "<a></a>", "<a>", "</a>", false, "d", "d", "<a></a>"},
        TagCase{"EmptyStartTagFromFirst", "abc|def", "", "|", true, "", "abc", "def"},
        TagCase{"NothingInterpreted", "<a> &amp; <a>x</a>", "<a>", "</a>", false, "", " &amp; <a>x",
                "<a> &amp; <a>x</a>"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(GetBetweenTags, ConsumesRecordByRecord)
{
    QString text = QStringLiteral("<a>1</a><a>2</a>");
    EXPECT_EQ(GetBetweenTags("<a>", text, "</a>", true, ""), "1");
    EXPECT_EQ(text, "<a>2</a>");
    EXPECT_EQ(GetBetweenTags("<a>", text, "</a>", true, ""), "2");
    EXPECT_EQ(text, "");
    EXPECT_EQ(GetBetweenTags("<a>", text, "</a>", true, "whatever"), "");
}

TEST(GetField, ConsumesFieldByField)
{
    QString text = QStringLiteral("a|b|");
    EXPECT_EQ(GetField(text, true, "|"), "a");
    EXPECT_EQ(GetField(text, true, "|"), "b");
    EXPECT_EQ(text, "");
    EXPECT_EQ(GetField(text, true, "|"), "");

    QString empties = QStringLiteral("|x|");
    EXPECT_EQ(GetField(empties, true, "|"), "");
    EXPECT_EQ(GetField(empties, true, "|"), "x");

    QString none = QStringLiteral("no delimiter");
    EXPECT_EQ(GetField(none, true, "|"), "");
    EXPECT_EQ(none, "no delimiter");

    QString keep = QStringLiteral("a,b");
    EXPECT_EQ(GetField(keep, false, ","), "a");
    EXPECT_EQ(keep, "a,b");
}

TEST(PadRight, CutsOrFills)
{
    EXPECT_EQ(PadRight("abc", 5, " "), "abc  ");
    EXPECT_EQ(PadRight("abcdefgh", 5, " "), "abcde");
    EXPECT_EQ(PadRight("", 3, "."), "...");
    EXPECT_EQ(PadRight(QString(25, u'T'), 20).size(), 20);
}

TEST(CleaningRoutines, ControlCharsAndBlanks)
{
    EXPECT_EQ(RemoveControlChars(QStringLiteral("a\tb\r\nc\x01")), "abc");
    EXPECT_EQ(RemoveControlChars(""), "");
    const QString original = QStringLiteral("  lead \t\r\n ");
    EXPECT_EQ(TrimTrailingBlanks(original), "  lead");
    EXPECT_EQ(original, "  lead \t\r\n ");
    EXPECT_EQ(TrimTrailingBlanks(" \r\n"), "");
}

TEST(MakeOneLine, FlattensForALogLine)
{
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"Line 1\r\nLine 2\r\n", "Line 1, Line 2"},
        {"  \r\n \t\r\n", ""},
        {"x\r", "x"},
        {"a\rb", "a,b"},
        {"a,", "a"},
        {"a\tb\nc", "a b c"},
        {"  padded  ", "padded"},
    };
    for (const auto &c : cases) {
        QString text = c.in;
        EXPECT_EQ(MakeOneLine(text), c.out) << c.in.toStdString();
        EXPECT_EQ(text, c.out);
    }
}

TEST(GetNumberFromText, VersionTexts)
{
    const struct {
        QString text;
        bool keep;
        QString number;
        int start;
        int end;
    } cases[] = {
        {"Version 1,234.5 beta", false, "1234.5", 9, 16},
        {"no digits", false, "0", 0, 0},
        {"12 34", true, "1234", 1, 0},
        {"12 34", false, "12", 1, 3},
        {"v 2.50", false, "2.5", 3, 0},
        {"007", false, "7", 1, 0},
        {"1.2.3", false, "1.2", 1, 0},
        {"-5 left", false, "-5", 2, 3},
        {"-", false, "0", 0, 0},
        {"", false, "0", 0, 0},
        // Plain digits in the shortest form, never an exponent.
        {"Build 100000", false, "100000", 7, 0},
        {"v0.0001", false, "0.0001", 2, 0},
        {"12000000 records", false, "12000000", 1, 9},
    };
    for (const auto &c : cases) {
        int start = 0;
        int end = 0;
        EXPECT_EQ(GetNumberFromText(c.text, start, end, c.keep), c.number) << c.text.toStdString();
        EXPECT_EQ(start, c.start) << c.text.toStdString();
        EXPECT_EQ(end, c.end) << c.text.toStdString();
    }
}

TEST(NumberText, ShortestPlainDecimalDigits)
{
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {0, "0"},        {2.5, "2.5"},         {2.072, "2.072"},     {-3, "-3"},
        {100000, "100000"}, {1000000, "1000000"}, {530000, "530000"}, {0.0001, "0.0001"},
        {0.125, "0.125"}, {1234.5, "1234.5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NumberText(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(Cp1252, CodesBothWays)
{
    EXPECT_EQ(Cp1252Code(QChar(u'A')), 65);
    EXPECT_EQ(Cp1252Code(QChar(u'\u20AC')), 0x80);
    EXPECT_EQ(Cp1252Code(QChar(u'\u00A3')), 0xA3);
    EXPECT_EQ(Cp1252Code(QChar(u'\u0100')), -1);
    for (int code = 0; code < 256; ++code) {
        const QChar c = Cp1252Char(code);
        if (c != QChar(0xFFFD)) {
            EXPECT_EQ(Cp1252Code(c), code);
        }
    }
}

TEST(UpperInvariant, IndependentOfLocale)
{
    EXPECT_EQ(UpperInvariant(QStringLiteral("main street, ilford")), "MAIN STREET, ILFORD");
    EXPECT_EQ(UpperInvariant(QStringLiteral("istanbul")), "ISTANBUL");
}

} // namespace
