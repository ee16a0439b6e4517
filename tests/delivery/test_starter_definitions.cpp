// The shipped definitions, played by the real player into a small model of a form (Tab and
// Enter move to the next box, pastes insert the clipboard): every part of a three-line address
// arrives, web and toolkit forms get one part per box and no Enter, and the definitions reach
// browser windows and toolkit forms by their controls when the title says nothing.
#include "delivery/delivery_target.h"
#include "delivery/starter_definitions.h"
#include "tests/delivery/definitions_fixture.h"

using namespace korval;

namespace {

// The application in front as a form: typed characters go into the current box; Tab and
// Enter end it. A paste key inserts the clipboard.
class FormTarget : public DeliveryTarget {
public:
    QStringList boxes{QString()};
    int enters = 0;
    QString clipboard;
    QString pasteKeys;

    bool ActivateCapturedWindow() override { return true; }
    void PlayFinished() override {}
    bool PutClipboardText(const QString &text) override
    {
        clipboard = text;
        return true;
    }
    bool WaitClipboardFetched(int) override { return true; }
    void MouseMoveAndClick(int, int, bool) override {}
    void Pause(double) override {}
    void ProcessMessages() override {}
    bool CapsLockIsOn() override { return false; }

    void SendKeyString(const QString &script) override
    {
        if (script == pasteKeys || script == u"^v" || script == u"+{INSERT}") {
            boxes.last() += clipboard;
            return;
        }
        for (qsizetype i = 0; i < script.size(); ++i) {
            const QChar c = script.at(i);
            if (c == u'~') {
                Next(true);
            } else if (c == u'{') {
                const qsizetype end = script.indexOf(u'}', i + 2);
                ASSERT_GT(end, i) << script.toStdString();
                const QString name = script.mid(i + 1, end - i - 1);
                i = end;
                if (name.size() == 1)
                    boxes.last() += name;
                else if (name.compare(u"tab", Qt::CaseInsensitive) == 0)
                    Next(false);
                else if (name.compare(u"enter", Qt::CaseInsensitive) == 0)
                    Next(true);
                else if (name.compare(u"backspace", Qt::CaseInsensitive) == 0)
                    boxes.last().chop(1);
                else if (name.compare(u"comma", Qt::CaseInsensitive) == 0)
                    boxes.last() += u',';
                else if (name.compare(u"space", Qt::CaseInsensitive) == 0)
                    boxes.last() += u' ';
                else
                    ADD_FAILURE() << "unexpected key " << name.toStdString();
            } else {
                boxes.last() += c;
            }
        }
    }

private:
    void Next(bool enter)
    {
        enters += enter ? 1 : 0;
        boxes << QString();
    }
};

class StarterDefinitionsTest : public korval::testing::DefinitionsFixture<> {
protected:
    void SetUp() override
    {
        DefinitionsFixture::SetUp();
        ASSERT_TRUE(InstallStarterDefinitions(dataPath));
        defs.Init();
        defs.SetDeliveryTarget(&form);
    }

    // Plays the definition of the slot for the button into a fresh form.
    void Play(int slot, int button) { PlayDef(defs.GetDef(slot), button); }
    void PlayDef(const QString &def, int button)
    {
        form = FormTarget{};
        form.pasteKeys = defs.TerminalPasteKeys;
        match.CurrentDefinition = def;
        match.CompanyNotPasted.clear();
        QString company = Company, line1 = Line1, line2 = Line2, line3 = Line3, town = Town,
                county = County, country = QStringLiteral("United Kingdom");
        bool doNotOffer = false;
        QString clip;
        defs.PlayCommandLine(button, company, line1, line2, line3, town, county, Postcode, false,
                             country, doNotOffer, clip);
        // What the player left for the clipboard (method 7) counts as delivered too.
        if (!clip.isEmpty())
            form.boxes << clip;
    }
    // Finds the slot by its description.
    int Slot(const QString &desc) const
    {
        for (int slot = InterfaceDefClass::FirstServiceSlot; slot <= defs.TopDefinition; ++slot)
            if (defs.GetDecription(slot) == desc)
                return slot;
        return -1;
    }
    QString Match(const QString &title, const QString &tree, const QString &child = QString(),
                  bool textArea = false)
    {
        captured.WindowTreeText = tree;
        captured.FocusOnTextArea = textArea;
        defs.ProcessWindowInformation(title, child, QString(), QStringLiteral(":APP 1:") + title);
        return match.ApplicationDescription;
    }

    const QString Company = QStringLiteral("Tanners & Co");
    const QString Line1 = QStringLiteral("Flat 5");
    const QString Line2 = QStringLiteral("5 Tanners Row");
    const QString Line3 = QStringLiteral("Kelsby Moor");
    const QString Town = QStringLiteral("Dunmere");
    const QString County = QStringLiteral("Westmoor");
    const QString Postcode = QStringLiteral("KV8 8TR");
    FormTarget form;
};

TEST_F(StarterDefinitionsTest, EveryDefinitionAndButtonDeliversEveryPartOfAThreeLineAddress)
{
    ASSERT_GE(defs.TopDefinition, InterfaceDefClass::FirstServiceSlot + 8);
    for (int slot = InterfaceDefClass::FirstServiceSlot; slot <= defs.TopDefinition; ++slot) {
        ASSERT_FALSE(defs.GetDef(slot).isEmpty()) << slot;
        for (int button = 1; button <= 2; ++button) {
            Play(slot, button);
            if (button == 2 && match.PasteTarget2.isEmpty())
                continue;  // a one-button definition
            const QString where = defs.GetDecription(slot) + QStringLiteral(" button %1: ").arg(button) +
                                  form.boxes.join(u'|');
            const QString all = form.boxes.join(u'\n');
            for (const QString &part : {Line1, Line2, Line3, Town, County, Postcode})
                EXPECT_TRUE(all.contains(part)) << part.toStdString() << " missing in "
                                                << where.toStdString();
            // The company is typed, or left on the clipboard with the notice.
            EXPECT_TRUE(all.contains(Company) || match.CompanyNotPasted == Company)
                << where.toStdString();
        }
    }
}

TEST_F(StarterDefinitionsTest, FormDefinitionsGiveOnePartPerBoxAndNeverPressEnter)
{
    for (const char *desc : {"Web form (Firefox)", "Web form (Chromium)", "Web form", "Form (GTK or Qt)"}) {
        const int slot = Slot(QString::fromUtf8(desc));
        ASSERT_GE(slot, 0) << desc;
        Play(slot, 2);
        EXPECT_EQ(form.boxes, (QStringList{Company, Line1, Line2 + QStringLiteral(", ") + Line3, Town,
                                           County, Postcode}))
            << desc;
        EXPECT_EQ(form.enters, 0) << desc;
        Play(slot, 1);
        EXPECT_EQ(form.boxes, (QStringList{Line1, Line2 + QStringLiteral(", ") + Line3, Town, County,
                                           Postcode}))
            << desc;
        EXPECT_EQ(match.CompanyNotPasted, Company) << desc;
        EXPECT_EQ(form.enters, 0) << desc;
    }
}

TEST_F(StarterDefinitionsTest, FormsWithALine3BoxGetLine3InItsBox)
{
    for (const char *desc : {"Web form with Line 3", "Web form with Address 3", "Form with Line 3 (GTK or Qt)",
                             "Form with Address 3 (GTK or Qt)"}) {
        const int slot = Slot(QString::fromUtf8(desc));
        ASSERT_GE(slot, 0) << desc;
        Play(slot, 2);
        EXPECT_EQ(form.boxes, (QStringList{Company, Line1, Line2, Line3, Town, County, Postcode})) << desc;
        EXPECT_EQ(form.enters, 0) << desc;
        Play(slot, 1);
        EXPECT_EQ(form.boxes, (QStringList{Line1, Line2, Line3, Town, County, Postcode})) << desc;
        EXPECT_EQ(match.CompanyNotPasted, Company) << desc;
        EXPECT_EQ(form.enters, 0) << desc;
    }
    // An address without a third line leaves the Line 3 box empty: the boxes stay in line.
    form = FormTarget{};
    match.CurrentDefinition = defs.GetDef(Slot(QStringLiteral("Form with Line 3 (GTK or Qt)")));
    QString company, line1 = Line1, line2 = Line2, line3, town = Town, county = County, country;
    bool doNotOffer = false;
    QString clip;
    defs.PlayCommandLine(1, company, line1, line2, line3, town, county, Postcode, false, country,
                         doNotOffer, clip);
    EXPECT_EQ(form.boxes, (QStringList{Line1, Line2, QString(), Town, County, Postcode}));
}

TEST_F(StarterDefinitionsTest, FormDefinitionsKeepTheBoxesInLineWhenLinesAreEmpty)
{
    const int slot = Slot(QStringLiteral("Web form"));
    ASSERT_GE(slot, 0);
    form = FormTarget{};
    match.CurrentDefinition = defs.GetDef(slot);
    QString company, line1 = Line1, line2, line3, town = Town, county, country;
    bool doNotOffer = false;
    QString clip;
    defs.PlayCommandLine(2, company, line1, line2, line3, town, county, Postcode, false, country,
                         doNotOffer, clip);
    EXPECT_EQ(form.boxes, (QStringList{QString(), Line1, QString(), Town, QString(), Postcode}));
}

TEST_F(StarterDefinitionsTest, BrowsersAndToolkitFormsAreRecognisedByTheirControls)
{
    const QString webForm = QStringLiteral("       <WIN_WEB DOCUMENT: ORDER FORM>  \n"
                                           "             <WIN_COMPANY >  \n"
                                           "             <WIN_ENTRY FIELD>  \nFOCUS\n"
                                           "             <WIN_TOWN >  \n"
                                           "             <WIN_ENTRY FIELD>  \n");
    const QString gtkForm = QStringLiteral("          <WIN_ENTRY FIELD>  \nFOCUS\n"
                                           "          <WIN_TOWN>  \n"
                                           "       <WIN_OK>  \n");
    struct Case {
        const char *what;
        QString title, tree, expected;
    };
    const Case cases[] = {
        {"browser window named by its title", QStringLiteral("ORDER FORM - CHROMIUM"), webForm,
         QStringLiteral("Web form (Chromium)")},
        {"browser app window titled by the page", QStringLiteral("ORDER FORM"), webForm,
         QStringLiteral("Web form")},
        {"GTK form", QStringLiteral("ADDRESS ENTRY"), gtkForm, QStringLiteral("Form (GTK or Qt)")},
        {"window without controls", QStringLiteral("SOMETHING"), QString(), AnythingText},
        {"form whose fields are all filled in", QStringLiteral("ADDRESS ENTRY"),
         QStringLiteral("          <WIN_ALREADY TYPED>  \n"), AnythingText},
        {"GTK form with a Line 3 box", QStringLiteral("ADDRESS ENTRY"),
         QStringLiteral("       <WIN_ADDRESS LINE 3>  \n") + gtkForm, QStringLiteral("Form with Line 3 (GTK or Qt)")},
        {"GTK form with an Address 3 box", QStringLiteral("ADDRESS ENTRY"),
         QStringLiteral("       <WIN_ADDRESS 3:>  \n") + gtkForm, QStringLiteral("Form with Address 3 (GTK or Qt)")},
        {"web form with a Line 3 box in a browser window", QStringLiteral("ORDER FORM - CHROMIUM"),
         webForm + QStringLiteral("             <WIN_LINE 3>  \n"), QStringLiteral("Web form with Line 3")},
        {"a notes window: the focus in its text, an empty search box above it", QStringLiteral("NOTES"),
         QStringLiteral("          <WIN_MEETING AT NINE>  \nFOCUS\n"), AnythingText},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Match(c.title, c.tree), c.expected) << c.what;
}

TEST_F(StarterDefinitionsTest, AWebDocumentNeverGetsTheEnterDefault)
{
    // A page without entry fields matches no definition: the default ends fields by Tab.
    Match(QStringLiteral("READING"), QStringLiteral("       <WIN_WEB DOCUMENT: READING>  \n"));
    EXPECT_EQ(match.ApplicationDescription, AnythingText);
    EXPECT_EQ(match.CurrentDefinition, WebDocumentDefaultDefinition);
    PlayDef(match.CurrentDefinition, 1);
    EXPECT_EQ(form.boxes, (QStringList{Company, Line1, Line2, Line3, Town, County, Postcode}));
    EXPECT_EQ(form.enters, 0);
    // Any other window keeps the Enter default.
    Match(QStringLiteral("READING"), QStringLiteral("       <WIN_READING>  \n"));
    EXPECT_EQ(match.CurrentDefinition, DefaultDefinition);
    // So does a web page whose focus is in a text area (a mail's body): Enter starts a line.
    Match(QStringLiteral("NEW MESSAGE"), QStringLiteral("       <WIN_WEB DOCUMENT: NEW MESSAGE>  \n"), {}, true);
    EXPECT_EQ(match.CurrentDefinition, DefaultDefinition);
}

// A browser's form definitions play only where accessibility tells that the focus is in a
// field of the page: with the focus in the browser's own bar nothing is typed and the user is
// told to click into the form; without accessibility the window's title decides as before; a
// user definition for the window plays wherever its focus is.
TEST_F(StarterDefinitionsTest, AFormDefinitionPlaysOnlyWithTheFocusInAFieldOfThePage)
{
    const QString page = QStringLiteral("       <WIN_WEB DOCUMENT: ORDER FORM>  \n"
                                        "             <WIN_COMPANY >  \n");
    struct Case {
        const char *what;
        QString title;
        bool focusKnown, inPage;
        QString desc;
        bool typed;
    };
    const Case cases[] = {
        {"Firefox, focus in the form", QStringLiteral("ORDER FORM — MOZILLA FIREFOX"), true, true,
         QStringLiteral("Web form (Firefox)"), true},
        {"Firefox, focus in its address bar", QStringLiteral("ORDER FORM — MOZILLA FIREFOX"), true, false,
         QStringLiteral("Web form (Firefox)"), false},
        {"Chromium, focus in its address bar", QStringLiteral("ORDER FORM - CHROMIUM"), true, false,
         QStringLiteral("Web form (Chromium)"), false},
        {"Chromium, accessibility off", QStringLiteral("ORDER FORM - CHROMIUM"), false, false,
         QStringLiteral("Web form (Chromium)"), true},
        {"a page no definition knows, focus in the bar", QStringLiteral("READING"), true, false, AnythingText,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        captured.FocusKnown = c.focusKnown;
        captured.FocusInPageField = c.inPage;
        EXPECT_EQ(Match(c.title, page).toStdString(), c.desc.toStdString());
        PlayDef(match.CurrentDefinition, 1);
        EXPECT_EQ(!form.boxes.join(QString()).isEmpty(), c.typed) << form.boxes.join(u'|').toStdString();
        EXPECT_EQ(defs.PlayError == FocusOutsidePageText, !c.typed) << defs.PlayError.toStdString();
    }
    // The user's own definition for the window is his to keep.
    defs.SaveDefinitions(0, QStringLiteral("My bar"), QStringLiteral("+ORDER FORM"),
                         QStringLiteral("Paste,,20,,,,,0,,,,,1,LINE1,,"));
    EXPECT_EQ(Match(QStringLiteral("ORDER FORM - CHROMIUM"), page).toStdString(), "My bar");
    PlayDef(match.CurrentDefinition, 1);
    EXPECT_EQ(form.boxes, QStringList{Line1});
    captured.FocusKnown = false;
}

// Every terminal gets the terminal definition, whatever its title and whatever the service's
// definitions say: the address on one line, nothing that ends the line.
TEST_F(StarterDefinitionsTest, TerminalsGetTheAddressOnOneLineAndNoEnter)
{
    const int serviceSlot = defs.TopDefinition + 1;
    defs.SaveDefinitions(serviceSlot, QStringLiteral("Shell"), QStringLiteral("+ ~"),
                         QStringLiteral("Go,,20,,,,,0,,,,{ENTER}touch /tmp/x{ENTER},1,LINE1,~,"));
    defs.TopDefinition = serviceSlot;
    captured.IsTerminal = true;
    for (const char *title : {"USER@HOST: ~", "XTERM", "LXTERMINAL", "BUILD - GEDIT", "ORDER FORM - CHROMIUM"}) {
        SCOPED_TRACE(title);
        EXPECT_EQ(Match(QString::fromLatin1(title), QStringLiteral("          <WIN_ENTRY FIELD>  \nFOCUS\n")),
                  TerminalText);
        EXPECT_EQ(match.CurrentDefinition, TerminalDefinition);
        EXPECT_EQ(match.PasteTarget1, TerminalText);
        EXPECT_EQ(match.PasteTarget2, QString());
        EXPECT_FALSE(defs.UserDefinitionMatched);
    }
    PlayDef(match.CurrentDefinition, 1);
    EXPECT_EQ(form.boxes, (QStringList{Company + QStringLiteral(", ") + Line1 + QStringLiteral(", ") + Line2 +
                                       QStringLiteral(", ") + Line3 + QStringLiteral(", ") + Town +
                                       QStringLiteral(", ") + County + QStringLiteral(", ") + Postcode}));
    EXPECT_EQ(form.enters, 0);

    // The user's own definition for his terminal is played as he wrote it.
    const QString mine = QStringLiteral("Mine,,20,,,,,0,,,,,1,LINE1,{enter},");
    defs.SaveDefinitions(0, QStringLiteral("My shell"), QStringLiteral("+USER@HOST"), mine);
    EXPECT_EQ(Match(QStringLiteral("USER@HOST: ~"), QString()), QStringLiteral("My shell"));
    EXPECT_EQ(match.CurrentDefinition, mine);
    EXPECT_TRUE(defs.UserDefinitionMatched);
    EXPECT_EQ(Match(QStringLiteral("OTHER@HOST: ~"), QString()), TerminalText);

    // The same window that is no terminal goes through the definitions as before.
    captured.IsTerminal = false;
    EXPECT_EQ(Match(QStringLiteral("OTHER@HOST: ~"), QString()), QStringLiteral("Shell"));
}

} // namespace
