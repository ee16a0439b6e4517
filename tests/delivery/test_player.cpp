// The paste script player as timelines: what it does to a recording target (keys, clipboard,
// fetch waits, mouse, pauses, event processing), in order, for each method and option.
#include "delivery/delivery_target.h"
#include "tests/delivery/definitions_fixture.h"

using namespace korval;

namespace {

class RecordingTarget : public DeliveryTarget {
public:
    QStringList events;
    bool activates = true;
    bool capsLock = false;

    bool ActivateCapturedWindow() override
    {
        events << QStringLiteral("activate");
        return activates;
    }
    void PlayFinished() override { events << QStringLiteral("finished"); }
    void SendKeyString(const QString &script) override { events << "keys:" + script; }
    bool clipboardWorks = true;

    bool PutClipboardText(const QString &text) override
    {
        events << "clip:" + text;
        return clipboardWorks;
    }
    bool WaitClipboardFetched(int) override
    {
        events << QStringLiteral("fetched?");
        return true;
    }
    void MouseMoveAndClick(int x, int y, bool click) override
    {
        events << QStringLiteral("%1:%2,%3").arg(click ? "click" : "move").arg(x).arg(y);
    }
    void Pause(double ms) override { events << "pause:" + QString::number(ms, 'g', 4); }
    void ProcessMessages() override { events << QStringLiteral("msgs"); }
    bool CapsLockIsOn() override { return capsLock; }
    // The text the keyboard was made ready for; a reason makes it fail.
    QString prepared;
    QString prepareFails;
    bool PrepareKeys(const QString &text) override
    {
        prepared = text;
        return prepareFails.isEmpty();
    }
    QString KeysError() const override { return prepareFails; }

    // Only what reaches the application: keys and clipboard texts.
    QStringList Delivered() const
    {
        QStringList out;
        for (const QString &e : events)
            if (e.startsWith(u"keys:") || e.startsWith(u"clip:"))
                out << e;
        return out;
    }
};

struct Group {
    QString before, flag, name, after;
};

// A Def from its header fields (1 to 11) and the groups of both buttons, each field followed
// by a comma; missing groups are four empty fields.
QString MakeDef(const QStringList &header, const std::vector<Group> &button1,
                const std::vector<Group> &button2 = {})
{
    QStringList fields = header;
    while (fields.size() < 11)
        fields << QString();
    for (const auto *groups : {&button1, &button2})
        for (size_t g = 0; g < 8; ++g) {
            const Group group = g < groups->size() ? (*groups)[g] : Group{};
            fields << group.before << group.flag << group.name << group.after;
        }
    QString def;
    for (const QString &f : fields)
        def += f + u',';
    return def;
}

struct Address {
    QString company = QStringLiteral("Acme Ltd");
    QString line1 = QStringLiteral("1 High St");
    QString line2 = QStringLiteral("Old Town");
    QString line3;
    QString town = QStringLiteral("Bath");
    QString county = QStringLiteral("Somerset");
    QString postcode = QStringLiteral("BA1 1AA");
    QString country = QStringLiteral("United Kingdom");
};

class PlayerTest : public korval::testing::DefinitionsFixture<> {
protected:
    void SetUp() override
    {
        DefinitionsFixture::SetUp();
        defs.SetDeliveryTarget(&target);
        defs.SetAllUpperCaseSetting([this] { return allUpper; });
    }
    void Play(const QString &def, int index = 1)
    {
        match.CurrentDefinition = def;
        match.CompanyNotPasted.clear();
        doNotOffer = false;
        clipboard = QStringLiteral("stale");
        target.events.clear();
        defs.PlayCommandLine(index, a.company, a.line1, a.line2, a.line3, a.town, a.county,
                             a.postcode, false, a.country, doNotOffer, clipboard);
    }

    RecordingTarget target;
    bool allUpper = false;
    Address a;
    bool doNotOffer = false;
    QString clipboard;
};

QStringList Keys(std::initializer_list<const char *> scripts)
{
    QStringList out;
    for (const char *s : scripts)
        out << QStringLiteral("keys:") + QString::fromUtf8(s);
    return out;
}

TEST_F(PlayerTest, DefaultDefinitionSkipsEmptyGroupsWholeAndPlaysNoPad)
{
    a.line2.clear();
    Play(DefaultDefinition);
    EXPECT_EQ(target.Delivered(),
              Keys({"Acme Ltd", "{enter}", "1 High St", "{enter}", "Bath", "{enter}", "Somerset",
                    "{enter}", "BA1 1AA", "{enter}"}));
    EXPECT_EQ(match.PasteTarget1, QString());
    EXPECT_EQ(clipboard, QString());
    EXPECT_EQ(match.CompanyNotPasted, QString());  // the company was typed
}

TEST_F(PlayerTest, PerKeyTimelineOfOneGroup)
{
    Play(MakeDef({"Paste", "", "20", "{home}", "{end}"}, {{"^a", "0", "LINE1", "{tab}"}}));
    const QStringList expected{
        "activate",
        "pause:20", "keys:{home}", "msgs", "pause:20",      // start keys
        "keys:^a", "pause:6.667",                          // before keys, S / 3
        "keys:1 High St", "msgs", "pause:20",              // the value
        "keys:{tab}", "msgs", "pause:20",                  // after keys
        "keys:{end}", "msgs", "pause:20",                  // end keys
        "finished",
    };
    EXPECT_EQ(target.events, expected);
    EXPECT_EQ(match.PasteTarget1, QStringLiteral("Paste"));
}

TEST_F(PlayerTest, PadIsPlayedAfterTheFirstUnflaggedGroupFollowingSkippedOnes)
{
    a.line2.clear();
    Play(MakeDef({"", "", "20", "", "", "", "", "", "", "{tab}|"},
                 {{"", "1", "LINE1", "{tab}"}, {"", "1", "LINE2", "{tab}"},
                  {"", "0", "TOWN", "{tab}"}}));
    const QStringList expected{
        "activate", "pause:20",
        "keys:1 High St", "msgs", "pause:20", "keys:{tab}", "msgs", "pause:20",  // LINE1
        "keys:Bath", "msgs", "pause:20", "keys:{tab}", "msgs", "pause:20",       // TOWN
        "keys:{tab}", "msgs", "pause:20", "keys:{tab}", "msgs", "pause:20",      // the pad once
        "finished",
    };
    EXPECT_EQ(target.events, expected);
}

TEST_F(PlayerTest, PadsAreKeyScriptsInThePerCharacterAndPerValueClipboardMethods)
{
    a.line2.clear();
    const std::vector<Group> groups{{"", "1", "LINE2", ""}, {"", "0", "TOWN", ""}};
    Play(MakeDef({"", "", "1", "", "", "", "", "", "", "{tab}"}, groups));
    EXPECT_EQ(target.Delivered(), Keys({"B", "a", "t", "h", "{tab}"}));

    Play(MakeDef({"", "", "3", "", "", "", "", "", "", "{tab}"}, groups));
    EXPECT_EQ(target.Delivered(), (QStringList{"clip:Bath", "keys:^v", "keys:{tab}"}));
}

TEST_F(PlayerTest, PadsOfEachButtonAndPadsAtTheEnd)
{
    a.line3.clear();
    const QString def = MakeDef({"One", "Two", "20", "", "", "", "", "", "", "{down}|{up}"},
                                {{"", "1", "LINE3", ""}}, {{"", "1", "LINE3", ""}});
    Play(def, 1);
    EXPECT_EQ(target.Delivered(), Keys({"{down}"}));  // after the next, unflagged group
    Play(def, 2);
    EXPECT_EQ(target.Delivered(), Keys({"{up}"}));
    EXPECT_EQ(match.PasteTarget2, QStringLiteral("Two"));
}

TEST_F(PlayerTest, PerCharacterMethodTypesEachCharacterWithAThirdOfThePause)
{
    a.line1 = QStringLiteral("a(+");
    Play(MakeDef({"", "", "1"}, {{"", "", "LINE1", ""}}));
    const QStringList expected{
        "activate", "pause:21",
        "keys:a", "msgs", "pause:7", "keys:{(}", "msgs", "pause:7", "keys:{+}", "msgs", "pause:7",
        "pause:21", "finished",
    };
    EXPECT_EQ(target.events, expected);

    Play(MakeDef({"", "", "2"}, {{"", "", "LINE1", ""}}));
    EXPECT_EQ(target.events.mid(0, 5),
              (QStringList{"activate", "pause:61", "keys:a", "msgs", "pause:20.33"}));
}

TEST_F(PlayerTest, PerCharacterMethodTypesACharacterBeyondTheBasicPlaneWhole)
{
    a.line1 = QString::fromUtf8("a\U0001F3E0b");
    Play(MakeDef({"", "", "1"}, {{"", "", "LINE1", ""}}));
    EXPECT_EQ(target.Delivered(), (QStringList{"keys:a", "keys:" + QString::fromUtf8("\U0001F3E0"),
                                               "keys:b"}));
}

TEST_F(PlayerTest, AValueTheClipboardCannotTakeIsNotPasted)
{
    // The paste keys would fetch what the clipboard held before: another field's value.
    target.clipboardWorks = false;
    Play(MakeDef({"", "", "3"}, {{"", "", "LINE1", "{tab}"}, {"", "", "TOWN", ""}}));
    EXPECT_EQ(target.Delivered(), (QStringList{"clip:1 High St", "keys:{tab}", "clip:Bath"}));
    EXPECT_FALSE(target.events.contains(QStringLiteral("fetched?")));

    Play(MakeDef({"", "", "5"}, {{"", "", "TOWN", ""}}));
    EXPECT_EQ(target.Delivered(), (QStringList{"clip:Bath"}));
}

TEST_F(PlayerTest, PerValueClipboardMethodWaitsForTheFetchBeforeTheNextValue)
{
    Play(MakeDef({"", "", "3"}, {{"", "", "LINE1", "{tab}"}, {"", "", "TOWN", ""}}));
    const QStringList expected{
        "activate", "pause:22",
        "clip:1 High St", "msgs", "pause:7.333", "keys:^v", "msgs", "fetched?", "pause:7.333",
        "pause:22", "keys:{tab}", "msgs", "pause:22",
        "clip:Bath", "msgs", "pause:7.333", "keys:^v", "msgs", "fetched?", "pause:7.333",
        "pause:22", "finished",
    };
    EXPECT_EQ(target.events, expected);

    Play(MakeDef({"", "", "4"}, {{"", "", "TOWN", ""}}));
    EXPECT_TRUE(target.events.contains(QStringLiteral("pause:20.67")));
}

TEST_F(PlayerTest, ValuesWithKeyScriptCharactersArriveAsWrittenInEveryMethod)
{
    a.line1 = QStringLiteral("Flat (2)+{x}~^%");
    const std::vector<Group> groups{{"", "", "LINE1", ""}};
    const QString escaped = QStringLiteral("Flat {(}2{)}{+}{{}x{}}{~}{^}{%}");

    Play(MakeDef({"", "", "20"}, groups));
    EXPECT_EQ(target.Delivered(), QStringList{"keys:" + escaped});

    Play(MakeDef({"", "", "0"}, groups));
    EXPECT_EQ(target.Delivered(), QStringList{"keys:" + escaped});

    Play(MakeDef({"", "", "1"}, groups));
    EXPECT_EQ(target.Delivered().join(QString()).remove(QStringLiteral("keys:")), escaped);

    Play(MakeDef({"", "", "3"}, groups));
    EXPECT_EQ(target.Delivered(), (QStringList{"clip:" + a.line1, "keys:^v"}));

    Play(MakeDef({"", "", "5"}, groups));
    EXPECT_EQ(target.Delivered(), (QStringList{"clip:" + a.line1, "keys:+{INSERT}"}));

    Play(MakeDef({"", "", "7"}, groups));
    EXPECT_EQ(target.Delivered(), QStringList());
    EXPECT_EQ(clipboard, a.line1);
}

TEST_F(PlayerTest, AnEmptyValueTypesABlankAndRemovesIt)
{
    a.line3.clear();
    Play(MakeDef({"", "", "20"}, {{"{home}", "0", "LINE3", "{tab}"}}));
    EXPECT_EQ(target.Delivered(), Keys({"{home}", " {BACKSPACE}", "{tab}"}));

    Play(MakeDef({"", "", "0"}, {{"{home}", "", "LINE3", "{tab}"}, {"", "1", "LINE3", "x"}}));
    EXPECT_EQ(target.Delivered(), QStringList{"keys:{home} {BACKSPACE}\t"});
}

TEST_F(PlayerTest, ControlCharactersInValuesBecomeBlanks)
{
    a.line1 = QStringLiteral("a\r\nb\tc\x1b");
    Play(MakeDef({"", "", "20"}, {{"", "", "LINE1", ""}}));
    EXPECT_EQ(target.Delivered(), Keys({"a  b c "}));
}

TEST_F(PlayerTest, OneFieldMethodSendsEverythingAfterTheStartKeysInOneBatch)
{
    Play(MakeDef({"", "", "0", "{home}", "{end}"},
                 {{"", "1", "COMPANY", "{comma}{space}"}, {"", "1", "LINE1", "{tab}"},
                  {"", "1", "LINE3", "{enter}"}, {"", "1", "POSTCODE", "{enter}"}}));
    EXPECT_EQ(target.Delivered(),
              (QStringList{"keys:{home}", "keys:Acme Ltd, 1 High St\tBA1 1AA\r"}));
}

TEST_F(PlayerTest, ConsoleMethodPastesTheJoinedTextWithTheTerminalPasteKeys)
{
    a.line3.clear();
    Play(MakeDef({"", "", "5", "", "{end}"},
                 {{"", "1", "LINE1", "{Enter}"}, {"", "0", "LINE3", "{del}"},
                  {"", "1", "TOWN", "{enter}"}}));
    const QStringList expected{
        "activate", "pause:5",
        "clip:1 High St\n Bath\n", "msgs", "pause:100", "keys:+{INSERT}", "msgs", "fetched?",
        "pause:100", "finished",
    };
    EXPECT_EQ(target.events, expected);

    defs.TerminalPasteKeys = QStringLiteral("^+v");
    Play(MakeDef({"", "", "5"}, {{"", "", "TOWN", ""}}));
    EXPECT_EQ(target.Delivered(), (QStringList{"clip:Bath", "keys:^+v"}));
}

// The keyboard is made ready ahead for what the play-back may type: the definition's key texts
// and, where the method types them, the values as typed (upper case with the option); when it
// cannot be made ready, nothing is typed and the reason is told.
TEST_F(PlayerTest, KeyboardIsMadeReadyForWhatThePlayBackTypes)
{
    a.town = QString::fromUtf8("Ölberg");
    const QStringList values{a.company, a.line1, a.line2, a.line3, a.town, a.county, a.postcode, a.country};
    struct Case {
        const char *method;
        const char *options;
        bool values;
        bool upper;
    };
    const Case cases[] = {{"30", "0", true, false}, {"1", "0", true, false}, {"0", "0", true, false},
                          {"30", "1", true, true},  {"7", "0", false, false}, {"5", "0", false, false},
                          {"3", "0", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.options);
        match.CurrentDefinition = MakeDef({"Paste", "", c.method, "{home}", "", "", "", c.options},
                                          {{"", "1", "TOWN", "{tab}"}});
        defs.PrepareKeys(1, values);
        EXPECT_TRUE(target.prepared.startsWith(match.CurrentDefinition));
        EXPECT_EQ(target.prepared.contains(QString::fromUtf8(c.upper ? "ÖLBERG" : "Ölberg")), c.values);
    }

    const QString def = MakeDef({"Paste", "", "30"}, {{"", "1", "TOWN", "{tab}"}});
    match.CurrentDefinition = def;
    target.prepareFails = QStringLiteral("No room for the characters.");
    defs.PrepareKeys(1, values);
    Play(def);
    EXPECT_EQ(target.Delivered(), QStringList());
    EXPECT_EQ(defs.PlayError, QStringLiteral("The address was not typed: No room for the characters."));
    // The preparation holds for one play-back only.
    target.prepareFails.clear();
    Play(def);
    EXPECT_EQ(target.Delivered(), Keys({QString::fromUtf8("Ölberg").toUtf8().constData(), "{tab}"}));
    EXPECT_EQ(defs.PlayError, QString());
}

TEST_F(PlayerTest, CollectionMethodTypesOnlyTheStartAndEndKeys)
{
    Play(MakeDef({"", "", "7", "{home}", "{end}", "", "", "", "", "{tab}"},
                 {{"", "1", "COMPANY", "{enter}"}, {"", "1", "LINE3", "{tab}"},
                  {"", "0", "TOWN", "{comma}{space}"}, {"", "", "POSTCODE", ""}}));
    EXPECT_EQ(target.Delivered(), Keys({"{home}", "{end}"}));
    // The desktop's line end: no CR on the clipboard.
    EXPECT_EQ(clipboard, QStringLiteral("Acme Ltd\nBath, BA1 1AA"));
    EXPECT_FALSE(clipboard.contains(u'\r'));
}

TEST_F(PlayerTest, UpperCaseSwitch)
{
    a.line1 = QStringLiteral("straße 1");
    const std::vector<Group> groups{{"", "", "LINE1", "{tab}"}};
    Play(MakeDef({"", "", "20", "", "", "", "", "0"}, groups));
    EXPECT_EQ(target.Delivered(), Keys({"straße 1", "{tab}"}));

    Play(MakeDef({"", "", "20", "", "", "", "", "1"}, groups));
    EXPECT_EQ(target.Delivered(), Keys({"STRASSE 1", "{tab}"}));

    allUpper = true;  // the wording setting wins over an options field of "0"
    Play(MakeDef({"", "", "20", "", "", "", "", "0"}, groups));
    EXPECT_EQ(target.Delivered(), Keys({"STRASSE 1", "{tab}"}));
    EXPECT_EQ(a.line1, QStringLiteral("straße 1"));  // the box keeps its text
}

TEST_F(PlayerTest, LineRearrangementOptions)
{
    struct Case {
        const char *options;
        Address in;
        QStringList out;  // company, line1, line2, line3, town, county
    };
    const auto addr = [](QString c, QString l1, QString l2, QString l3, QString t, QString co) {
        Address x;
        x.company = c;
        x.line1 = l1;
        x.line2 = l2;
        x.line3 = l3;
        x.town = t;
        x.county = co;
        return x;
    };
    const Case cases[] = {
        {"2", addr("C", "L1", "", "", "T", ""), {"C", "", "L1", "", "T", ""}},
        {"2", addr("C", "L1", "L2", "", "T", ""), {"C", "", "L2", "", "T", ""}},
        {"3", addr("C", "", "Street", "", "Town", ""), {"C", "Street", "Town", "", "", ""}},
        {"3", addr("C", "", "", "", "", "County"), {"C", "County", "", "", "", ""}},
        {"4", addr("C", "", "Street", "", "Town", "County"),
         {"C", "Street", "Town", "", "", "County"}},
        {"5", addr("", "", "Street", "", "Town", "County"),
         {"Street", "Town", "County", "", "", ""}},
        {"6", addr("", "", "Street", "", "Town", "County"),
         {"Street", "Town", "", "", "", "County"}},
        {"0C", addr("C", "", "Street", "", "Town", ""), {"C", "", "Street", "", "Town", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        a = c.in;
        Play(MakeDef({"", "", "20", "", "", "", "", c.options}, {}));
        EXPECT_EQ((QStringList{a.company, a.line1, a.line2, a.line3, a.town, a.county}), c.out);
    }
}

TEST_F(PlayerTest, ClickOptionAndNoClipboardOffer)
{
    captured.ForegroundLeft = 100;
    captured.ForegroundTop = 200;
    captured.FocusFieldLeft = 300;
    captured.FocusFieldTop = 400;
    Play(MakeDef({"", "", "20", "", "", "", "", "0CB"}, {}));
    EXPECT_EQ(target.events.mid(0, 3), (QStringList{"activate", "click:150,210", "pause:20"}));
    EXPECT_TRUE(doNotOffer);

    match.ClickIntoFieldFlg = true;
    Play(MakeDef({"", "", "60", "", "", "", "", "C"}, {}));
    EXPECT_EQ(target.events.mid(0, 8),
              (QStringList{"activate", "msgs", "pause:60", "msgs", "click:315,408", "pause:60",
                           "move:280,400", "msgs"}));
    EXPECT_FALSE(doNotOffer);
}

TEST_F(PlayerTest, CountryTextOfTheDefinitionReplacesTheCountry)
{
    Play(MakeDef({"", "", "20", "", "", "", "", "", "UK|USA"}, {{"", "", "COUNTRY", ""}}));
    EXPECT_EQ(target.Delivered(), Keys({"UK"}));
    EXPECT_EQ(a.country, QStringLiteral("UK"));

    a.country = QStringLiteral("United Kingdom");
    Play(MakeDef({"", "", "20", "", "", "", "", "", "|USA"}, {{"", "", "country", ""}}));
    EXPECT_EQ(target.Delivered(), Keys({"United Kingdom"}));
}

TEST_F(PlayerTest, FieldNamesAndTheirOtherSpellings)
{
    Play(MakeDef({"", "", "20"}, {{"<", "", "city", ">"}, {"<", "", "STATE", ">"},
                                  {"<", "", "ZipCode", ">"}, {"<", "", "FAX", ">"}}));
    EXPECT_EQ(target.Delivered(), Keys({"<", "Bath", ">", "<", "Somerset", ">", "<", "BA1 1AA",
                                        ">"}));
}

TEST_F(PlayerTest, CompanyNotPastedWhenNoGroupPlaysIt)
{
    const QString def = MakeDef({"One", "Two", "20"}, {{"", "", "COMPANY", ""}},
                                {{"", "", "LINE1", ""}});
    Play(def, 1);
    EXPECT_EQ(match.CompanyNotPasted, QString());
    Play(def, 2);
    EXPECT_EQ(match.CompanyNotPasted, QStringLiteral("Acme Ltd"));
    EXPECT_EQ(target.Delivered(), Keys({"1 High St"}));

    a.company.clear();
    Play(def, 2);
    EXPECT_EQ(match.CompanyNotPasted, QString());
}

TEST_F(PlayerTest, NothingIsTypedWhenTheWindowCannotBeActivated)
{
    target.activates = false;
    Play(DefaultDefinition);
    EXPECT_EQ(target.events, (QStringList{"activate", "finished"}));
    EXPECT_FALSE(defs.PlayError.isEmpty());

    target.activates = true;
    Play(DefaultDefinition);
    EXPECT_TRUE(defs.PlayError.isEmpty());
}

TEST_F(PlayerTest, DebugLogLineWhenSwitchedOn)
{
    const bool debugLog = true;
    defs.SetDebugLogFlag(&debugLog);
    Play(MakeDef({"Cap", "", "20"}, {}));
    EXPECT_TRUE(ReadBytes(Path(QStringLiteral("debugLog1.log")))
                    .contains("PlayCommandLine:step1\tCap,,20,"));
}

TEST_F(PlayerTest, PausesFromTheDefinitionAreBounded)
{
    Play(MakeDef({"", "", "99999999"}, {{"", "", "TOWN", ""}}));
    EXPECT_EQ(target.events.mid(0, 2), (QStringList{"activate", "pause:2000"}));

    Play(MakeDef({"", "", "-50"}, {{"", "", "TOWN", ""}}));
    EXPECT_EQ(target.events, (QStringList{"activate", "keys:Bath", "msgs", "finished"}));

    Play(MakeDef({"", "", QString(400, u'9')}, {{"", "", "TOWN", ""}}));
    EXPECT_EQ(target.events.mid(0, 2), (QStringList{"activate", "pause:2000"}));
}

} // namespace
