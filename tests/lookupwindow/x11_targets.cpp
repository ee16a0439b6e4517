// The real main program in the test desktop delivering into ordinary desktop programs through
// the definition their window gets: bash in xterm, LXTerminal and pterm, also under a class
// of no terminal program, titled as bash titles them ("user@host: ~"), fed an address full of shell syntax from local data the data builder made
// and from a service record (nothing runs, the text arrives on one line); a notes window with
// and without an empty search box (the default delivery, one part per line with the company);
// a user definition on the child window; and GTK forms with a Line 3 box.
#include "common/files.h"
#include "common/system.h"
#include "lookupwindow/startup.h"
#include "service/identity.h"
#include "service/servicecontext.h"
#include "tests/lookupwindow/program_fixture.h"
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/targets/service_installation.h"
#include "tests/support/targets/orderly_end.h"
#include "tests/support/targets/temp_installation.h"
#include "tests/support/targets/web_targets.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

using namespace korval::testing;
namespace x11 = korval::x11;

namespace {

// bash in a terminal program, through `script`, which logs what the terminal shows (so the
// test sees the typing arrive without sending keys of its own). Its line editor dumps the
// line being edited into a file on Ctrl+T; it never leaves the marker folder's files alone.
class BashTerminal {
public:
    // The program of a kind of terminal: "xterm", "lxterminal", or one whose class is in no
    // table of terminals ("xterm-notes", "lxterminal-notes": named notes of the class Notes;
    // "pterm", of the class Pterm).
    static QString Program(const QString &kind) { return kind.section(u'-', 0, 0); }

    static std::unique_ptr<BashTerminal> Start(const QString &kind, const QString &title)
    {
        const QString program = Program(kind);
        const bool notes = kind.endsWith(QStringLiteral("-notes"));
        std::unique_ptr<BashTerminal> t(new BashTerminal);
        const QDir dir(t->dir_.path());
        t->log_ = dir.filePath(QStringLiteral("screen.log"));
        t->line_ = dir.filePath(QStringLiteral("line.txt"));
        const QString rc = dir.filePath(QStringLiteral("bashrc"));
        QFile rcFile(rc);
        if (!rcFile.open(QIODevice::WriteOnly))
            return nullptr;
        rcFile.write("PS1='$ '\nunset PROMPT_COMMAND\nHISTFILE=/dev/null\n"
                     "bind -x '\"\\C-t\": printf \"%s\" \"$READLINE_LINE\" > " + QFile::encodeName(t->line_) + "'\n");
        rcFile.close();
        const QString shell = QStringLiteral("script -q -f -c 'bash --noprofile --rcfile %1 -i' %2").arg(rc, t->log_);
        QStringList args;
        if (program == u"xterm" || program == u"pterm") {
            if (program == u"xterm")
                args << QStringLiteral("-u8");
            if (notes)
                args << QStringLiteral("-name") << QStringLiteral("notes") << QStringLiteral("-class")
                     << QStringLiteral("Notes");
            args << QStringLiteral("-T") << title << QStringLiteral("-geometry") << QStringLiteral("120x10+40+40")
                 << QStringLiteral("-e") << QStringLiteral("sh") << QStringLiteral("-c") << shell;
        } else {
            if (notes)
                args << QStringLiteral("--name=notes") << QStringLiteral("--class=Notes");
            args << QStringLiteral("--no-remote") << QStringLiteral("--geometry=120x10") << QStringLiteral("-t")
                 << title << QStringLiteral("-e") << QStringLiteral("sh -c \"%1\"").arg(shell);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        t->process_.setProcessEnvironment(env);
        t->process_.start(program, args);
        if (!t->process_.waitForStarted(10000))
            return nullptr;
        // Its window, by the process id the terminal gives it.
        WaitFor([&] {
            QProcess p;
            p.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--pid"),
                                                QString::number(t->process_.processId())});
            p.waitForFinished(5000);
            for (const QString &line : QString::fromLatin1(p.readAllStandardOutput()).split(u'\n'))
                if (const x11::WindowId w = line.trimmed().toULongLong(); w && x11::WindowTitle(w) == title)
                    t->window_ = w;
            return t->window_ != 0;
        }, 20000);
        if (!t->window_ || !x11::ActivateWindow(t->window_, 5000))
            return nullptr;
        // bash is ready once its binding answers.
        if (!WaitFor([&] {
                Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+t")});
                return QFile::exists(t->line_);
            }, 20000))
            return nullptr;
        QFile::remove(t->line_);
        return t;
    }
    ~BashTerminal()
    {
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    x11::WindowId Window() const { return window_; }
    // What the terminal has shown.
    QByteArray Screen() const
    {
        QFile f(log_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The line being edited, through the binding (only once nothing else types).
    QString Line()
    {
        QFile::remove(line_);
        if (!Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+t")}) ||
            !WaitFor([&] { return QFile::exists(line_); }, 10000))
            return QStringLiteral("(no line)");
        QFile f(line_);
        WaitFor([&] { return f.size() > 0; }, 2000);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    BashTerminal() = default;
    QTemporaryDir dir_;
    QProcess process_;
    QString log_, line_;
    x11::WindowId window_ = 0;
};

class TargetsTest : public ::testing::Test {
protected:
    TempInstallation installation;
    QTemporaryDir markers;  // the folder the address's commands would write into

    void SetUp() override
    {
        ASSERT_TRUE(installation.IsValid());
        QString error;
        ASSERT_TRUE(installation.Lay(&error)) << error.toStdString();
    }
    void TearDown() override { korval::testing::ExpectOrderlyEnd(installation); }
    void Start()
    {
        QString error;
        ASSERT_TRUE(installation.StartProgram(true, &error)) << error.toStdString();
    }
    QString Install(const QString &name) const { return QDir(installation.InstallFolder()).filePath(name); }

    // The lookup service for a search of TR1 1AA: its list of two premises (and no street to
    // complete), and the record of the pick with these parts (XML text); the installation
    // made a service installation (no address data, the service's address, an opened account).
    void ServeRecord(korval::test::FakeService &fake, const QString &organisation, const QString &line1,
                     const QString &line2, const QString &county)
    {
        korval::test::FakeAccount account;
        account.COID = 1234;
        account.Password = QStringLiteral("secret");
        fake.addAccount(account);
        QFile query(QStringLiteral(KORVAL_SOURCE_DIR "/tests/support/fakeservice/fixtures/appquerydata.aspx"));
        ASSERT_TRUE(query.open(QIODevice::ReadOnly));
        QByteArray listing = query.readAll();
        const qsizetype street = listing.indexOf("<record><id>1003</id>");
        ASSERT_GE(street, 0);
        listing.remove(street, listing.indexOf("</record>", street) + 9 - street);
        listing.replace("<maxresults>3</maxresults>", "<maxresults>2</maxresults>");
        listing.replace("{{account:COID}}", "1234");
        listing.replace("{{account:CO_COUNTRY}}", "UK");
        listing.replace("{{account:CO_Domain_ID}}", "1");
        listing.replace("{{base}}", fake.baseUrl().toUtf8());
        fake.setReply(QStringLiteral("/AppQueryData.aspx"), listing);
        fake.setReply(QStringLiteral("/AppQueryGetRecord.aspx"),
                      QStringLiteral("<Confirm>Yes</Confirm>\n<record><id>1001</id><organisation>%1</organisation>"
                                     "<line1>%2</line1><line2>%3</line2><line3></line3><town>Dunmere</town>"
                                     "<county>%4</county><postcode>TR1 1AA</postcode><country>UK</country>"
                                     "<deliverypointsuffix>1A</deliverypointsuffix><nohouseholds>1</nohouseholds>"
                                     "<smallorg>Y</smallorg><PZ_mailsort>12345</PZ_mailsort></record>")
                          .arg(organisation, line1, line2, county)
                          .toUtf8());
        ASSERT_TRUE(korval::testing::MakeServiceInstallation(installation.InstallFolder(), fake.baseUrl()));
    }
    // Starts the program of a service installation; its tip, shown once, the user closes.
    void StartOnTheService()
    {
        Start();
        ASSERT_TRUE(WaitFor([] { return FrontOutline().contains(QStringLiteral("<WIN_TIP :")); }))
            << x11::WindowTitle(x11::ActiveWindow()).toStdString();
        ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        ASSERT_TRUE(WaitFor([] { return !FrontOutline().contains(QStringLiteral("<WIN_TIP :")); }));
    }
    QString Marker(const char *name) const { return QDir(markers.path()).filePath(QString::fromLatin1(name)); }
    QStringList MarkersMade() const { return QDir(markers.path()).entryList(QDir::Files | QDir::NoDotAndDotDot); }

    static bool CallUp()
    {
        return Xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")}) &&
               Xdotool({QStringLiteral("key"), QStringLiteral("super+s")}) && WaitFor(CallUpEnded, 15000);
    }
    // Types the search and Enter, waits for the lines of the list (those holding `common`,
    // upper case), and picks the first of them that holds `wanted` with Enter.
    // A service search moves the focus to the list (`toList`), a local one leaves it in the find box.
    static ::testing::AssertionResult SearchAndPick(const QString &search, const QString &common,
                                                    const QString &wanted, bool toList = false)
    {
        if (!Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), search}) ||
            !Xdotool({QStringLiteral("key"), QStringLiteral("Return")}))
            return ::testing::AssertionFailure() << "xdotool failed";
        QStringList lines;
        qsizetype row = -1;
        WaitFor([&] {
            lines.clear();
            const x11::CapturedWindowInfo front = x11::CaptureWindowInfo();
            if (toList && front.FocusOnEntryLine)
                return false;
            for (const QString &line : front.WindowTreeText.split(u'\n'))
                if (line.contains(common) && !line.contains(QStringLiteral("<WIN_") + search.toUpper() + u'>'))
                    lines << line;
            row = -1;
            for (qsizetype i = 0; i < lines.size() && row < 0; ++i)
                if (lines[i].contains(wanted))
                    row = i;
            return row >= 0;
        });
        if (row < 0)
            return ::testing::AssertionFailure() << "no line with " << wanted.toStdString() << " in:\n"
                                                 << FrontOutline().toStdString();
        // From the find box Tab past the Find button to the list, whose first line Home makes
        // the current one.
        QStringList keys{QStringLiteral("key")};
        if (!toList)
            keys << QStringLiteral("Tab") << QStringLiteral("Tab");
        keys << QStringLiteral("Home");
        for (qsizetype i = 0; i < row; ++i)
            keys << QStringLiteral("Down");
        keys << QStringLiteral("Return");
        if (!Xdotool(keys))
            return ::testing::AssertionFailure() << "xdotool failed";
        return ::testing::AssertionSuccess();
    }

    // A postcode of its own whose every part holds shell syntax that would write a marker.
    QString HostileCsvRow() const
    {
        return QStringLiteral("KV9 9ZZ,\"Evil `touch %1` Ltd\",,7,\"$(touch %2) Road\",\"Back; touch %3; side\","
                              "Dunmere,\"Westmoor && touch %4\",England,50893,,Y\n")
            .arg(Marker("b"), Marker("a"), Marker("c"), Marker("d"));
    }
    QString HostileLine(const QString &postcode) const
    {
        return QStringLiteral("Evil `touch %1` Ltd, 7 $(touch %2) Road, Back; touch %3; side, Dunmere, Westmoor && touch %4, %5")
            .arg(Marker("b"), Marker("a"), Marker("c"), Marker("d"), postcode);
    }
    // Rebuilds the installation's address data with the sample rows and the hostile row,
    // through the data builder as its user runs it.
    void BuildHostileLocalData() { BuildLocalData(HostileCsvRow()); }
    // The same with another row of the postcode KV9 9ZZ.
    void BuildLocalData(const QString &row)
    {
        const QString source = QStringLiteral(KORVAL_SOURCE_DIR "/data/sample/");
        QFile addresses(source + QStringLiteral("addresses.csv")), postzon(source + QStringLiteral("postzon.csv"));
        ASSERT_TRUE(addresses.open(QIODevice::ReadOnly));
        ASSERT_TRUE(postzon.open(QIODevice::ReadOnly));
        const QString dir = installation.FilePath(QStringLiteral("csv"));
        ASSERT_TRUE(QDir().mkpath(dir));
        QByteArray rows = addresses.readAll();
        if (!rows.endsWith('\n'))
            rows += '\n';
        rows += row.toUtf8();
        QByteArray zones = postzon.readAll();
        if (!zones.endsWith('\n'))
            zones += '\n';
        zones += "KV9 9ZZ,200411,443057,423546,Westmoor,Dunmere District,Dunmere Central,0,1,064,0,Q77,Y98,"
                 "-1.282382,53.12315,SK 43057 23546\n";
        ASSERT_TRUE(korval::WriteTextFile(dir + QStringLiteral("/addresses.csv"), QString::fromUtf8(rows)));
        ASSERT_TRUE(korval::WriteTextFile(dir + QStringLiteral("/postzon.csv"), QString::fromUtf8(zones)));
        QProcess builder;
        builder.start(QStringLiteral(KORVAL_BUILD_DIR "/bin/korval-databuilder"),
                      {QStringLiteral("--addresses"), dir + QStringLiteral("/addresses.csv"), QStringLiteral("--postzon"),
                       dir + QStringLiteral("/postzon.csv"), QStringLiteral("--output"), installation.InstallFolder()});
        ASSERT_TRUE(builder.waitForFinished(60000));
        ASSERT_EQ(builder.exitCode(), 0) << builder.readAllStandardError().toStdString();
    }
    // Delivers the picked address into bash and checks that it arrived whole on the line and
    // that nothing of it ran.
    // `shownBefore` is how much of the screen log was there before the delivery.
    void ExpectArrivedAndNothingRan(BashTerminal &bash, const QString &postcode, const QString &expected,
                                    qsizetype shownBefore = 0)
    {
        ASSERT_TRUE(WaitFor([&] { return x11::ActiveWindow() == bash.Window() &&
                                         bash.Screen().mid(shownBefore).contains(postcode.toUtf8()); }, 20000))
            << bash.Screen().toStdString() << "\nin front: " << x11::WindowTitle(x11::ActiveWindow()).toStdString()
            << "\n" << FrontOutline().toStdString();
        // The postcode is the last thing typed: had any key before it ended the line, bash
        // would have run that command before reading the postcode.
        EXPECT_EQ(bash.Line().toStdString(), expected.toStdString());
        EXPECT_EQ(MarkersMade(), QStringList());
    }
};

class TerminalTest : public TargetsTest, public ::testing::WithParamInterface<const char *> {
protected:
    // The terminal of the test's kind, and `script`: a missing one fails under CI.
    bool Installed(QString &kind) const
    {
        kind = QString::fromLatin1(GetParam());
        return !QStandardPaths::findExecutable(BashTerminal::Program(kind)).isEmpty()
               && !QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty();
    }
};

TEST_P(TerminalTest, AnAddressFullOfShellSyntaxFromLocalDataArrivesOnOneLineAndNothingRuns)
{
    QString program;
    if (!Installed(program)) {
        ASSERT_TRUE(qEnvironmentVariableIsEmpty("CI")) << program.toStdString() << " or script is not installed";
        GTEST_SKIP() << program.toStdString() << " or script is not installed (scripts/install-deps.sh)";
    }
    BuildHostileLocalData();
    auto bash = BashTerminal::Start(program, QStringLiteral("user@host: ~"));
    ASSERT_TRUE(bash);
    Start();
    ASSERT_TRUE(x11::ActivateWindow(bash->Window(), 5000));
    ASSERT_TRUE(CallUp());
    ASSERT_TRUE(SearchAndPick(QStringLiteral("KV9 9ZZ"), QStringLiteral("KV9 9ZZ"), QStringLiteral("EVIL")));
    ExpectArrivedAndNothingRan(*bash, QStringLiteral("KV9 9ZZ"), HostileLine(QStringLiteral("KV9 9ZZ")));
}

// The same from the lookup service: a hostile record, and definitions from the service that
// would type Enter and a command into any window titled like a shell.
TEST_P(TerminalTest, AHostileServiceRecordAndServiceDefinitionsRunNothing)
{
    QString program;
    if (!Installed(program)) {
        ASSERT_TRUE(qEnvironmentVariableIsEmpty("CI")) << program.toStdString() << " or script is not installed";
        GTEST_SKIP() << program.toStdString() << " or script is not installed (scripts/install-deps.sh)";
    }
    korval::test::FakeService fake;
    ASSERT_TRUE(fake.start());
    ServeRecord(fake, QStringLiteral("Evil `touch %1` Ltd").arg(Marker("b")),
                QStringLiteral("7 $(touch %1) Road").arg(Marker("a")),
                QStringLiteral("Back; touch %1; side").arg(Marker("c")),
                QStringLiteral("Westmoor &amp;&amp; touch %1").arg(Marker("d")));
    QString def = QStringLiteral("Go,,20,,,,,0,,,,{ENTER}touch %1{ENTER},1,LINE1,{ENTER}touch %1~,").arg(Marker("e"));
    for (int i = 0; i < 15; ++i)
        def += QStringLiteral(",,,,");
    fake.setReply(QStringLiteral("/GetDefinitions.aspx"),
                  QStringLiteral("<Definitions>\r\n<DefinitionsVersion>12.5</DefinitionsVersion>\r\n<DefData>\r\n"
                                 "<ID>21</ID><Desc>Shell</Desc><WindowDef>+ ~</WindowDef><def>%1</def>\r\n"
                                 "<ID>22</ID><Desc>Any</Desc><WindowDef>>:APP 1:</WindowDef><def>%1</def>\r\n"
                                 "</DefData>\r\n</Definitions>\r\n")
                      .arg(def)
                      .toUtf8());
    auto bash = BashTerminal::Start(program, QStringLiteral("user@host: ~"));
    ASSERT_TRUE(bash);
    StartOnTheService();
    // Two call-ups: the first query brings the service's definitions, the second uses them.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(x11::ActivateWindow(bash->Window(), 5000));
        const qsizetype shownBefore = bash->Screen().size();
        ASSERT_TRUE(CallUp()) << "in front: " << x11::WindowTitle(x11::ActiveWindow()).toStdString() << "\n"
                              << FrontOutline().toStdString();
        ASSERT_TRUE(SearchAndPick(QStringLiteral("TR1 1AA"), QStringLiteral("HOLLIN ROAD"),
                                  QStringLiteral("2 HOLLIN ROAD, DUNMERE"), true));
        const QString expected = HostileLine(QStringLiteral("TR1 1AA"));
        ExpectArrivedAndNothingRan(*bash, QStringLiteral("TR1 1AA"), run == 1 ? expected : expected + expected,
                                   shownBefore);
    }
}

// Every control character (C0, DEL, C1) and two format characters (line separator, byte
// order mark), which an address part of a careless or hostile source may hold.
QString ControlAndFormatCharacters(bool inCsv = false)
{
    QString chars;
    for (char16_t c = 0; c < 0xA0; ++c)
        if ((c < 0x20 || c >= 0x7F) && !(inCsv && (c == 0 || c == u'\n' || c == u'\r')))
            chars += QChar(c);
    return chars + QChar(0x2028) + QChar(0xFEFF);
}

// The control characters as the address text keeps them: a blank each; the format
// characters stay.
QString AsTyped(const QString &chars)
{
    QString out;
    for (QChar c : chars)
        out += c.unicode() < 0xA0 ? QChar(u' ') : c;
    return out;
}

// A GTK text view holding text, the cursor at its start, gets an address whose part holds
// control and format characters: the held text stays whole after the address, and no key is
// pressed but the characters and the default definition's own Enter after each part.
class ControlCharactersTest : public TargetsTest {
protected:
    void ExpectTypedBeforeTheHeldText(TargetProgram &view, const QStringList &parts)
    {
        const QByteArray expected = (parts.join(u'\n') + QStringLiteral("\nKEEP-THIS-TEXT")).toUtf8();
        EXPECT_EQ(QString::fromUtf8(view.WaitForContents(expected, 20000)).toStdString(),
                  QString::fromUtf8(expected).toStdString());
        int enters = 0;
        for (const QString &key : view.KeyLog()) {
            EXPECT_FALSE(key.startsWith(QStringLiteral("ctrl+")) || key.startsWith(QStringLiteral("alt+"))) << key.toStdString();
            for (const char *named : {"Delete", "KP_Delete", "BackSpace", "Tab", "ISO_Left_Tab", "Escape", "KP_Enter",
                                      "Linefeed"})
                EXPECT_NE(key, QLatin1String(named));
            enters += key == u"Return";
        }
        EXPECT_EQ(enters, parts.size());
    }
};

TEST_F(ControlCharactersTest, FromLocalData)
{
    const QString chars = ControlAndFormatCharacters(true);
    BuildLocalData(QStringLiteral("KV9 9ZZ,Tanners Ltd,,7,\"Kings%1Road\",,Dunmere,Westmoor,England,50893,,Y\n").arg(chars));
    auto view = TargetProgram::StartGtkTextView(QStringLiteral("Korval Text View"), QStringLiteral("KEEP-THIS-TEXT"));
    ASSERT_TRUE(view);
    Start();
    ASSERT_TRUE(x11::ActivateWindow(view->Window(), 5000));
    ASSERT_TRUE(CallUp());
    ASSERT_TRUE(SearchAndPick(QStringLiteral("KV9 9ZZ"), QStringLiteral("KV9 9ZZ"), QStringLiteral("TANNERS")));
    ExpectTypedBeforeTheHeldText(*view, {QStringLiteral("Tanners Ltd"), QStringLiteral("7 Kings") + AsTyped(chars) +
                                         QStringLiteral("Road"), QStringLiteral("Dunmere"), QStringLiteral("Westmoor"),
                                         QStringLiteral("KV9 9ZZ")});
}

TEST_F(ControlCharactersTest, FromAServiceRecord)
{
    const QString chars = ControlAndFormatCharacters();
    korval::test::FakeService fake;
    ASSERT_TRUE(fake.start());
    ServeRecord(fake, QStringLiteral("Tanners Ltd"), QStringLiteral("7") + chars + QStringLiteral(" High Street"),
                QStringLiteral("Ferry Bank"), QStringLiteral("Westmoor"));
    auto view = TargetProgram::StartGtkTextView(QStringLiteral("Korval Text View"), QStringLiteral("KEEP-THIS-TEXT"));
    ASSERT_TRUE(view);
    StartOnTheService();
    ASSERT_TRUE(x11::ActivateWindow(view->Window(), 5000));
    ASSERT_TRUE(CallUp());
    ASSERT_TRUE(SearchAndPick(QStringLiteral("TR1 1AA"), QStringLiteral("HOLLIN ROAD"),
                              QStringLiteral("2 HOLLIN ROAD, DUNMERE"), true));
    ExpectTypedBeforeTheHeldText(*view, {QStringLiteral("Tanners Ltd"), QStringLiteral("7") + AsTyped(chars) +
                                         QStringLiteral(" High Street"), QStringLiteral("Ferry Bank"),
                                         QStringLiteral("Dunmere"), QStringLiteral("Westmoor"), QStringLiteral("TR1 1AA")});
}

// A notes window gets the default delivery, one part per line with the company, whether or
// not an empty search box sits above its text, and whether or not that box is hidden; also
// with a terminal pane below its text ("pane") while the focus is in the text.
class NotesTest : public TargetsTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(NotesTest, TheDefaultDeliveryWithOrWithoutAnEmptySearchBox)
{
    const QString mode = QString::fromLatin1(GetParam());
    const bool pane = mode == u"pane";
    auto notes = TargetProgram::StartNotesWindow(QStringLiteral("Korval Notes"), QStringLiteral("Meeting notes\n"),
                                                 pane ? QStringLiteral("none") : mode, QString(), false, pane);
    ASSERT_TRUE(notes);
    Start();
    ASSERT_TRUE(x11::ActivateWindow(notes->Window(), 5000));
    ASSERT_TRUE(CallUp());
    ASSERT_TRUE(SearchAndPick(QStringLiteral("KV1 2AB"), QStringLiteral("HOLLIN ROAD"), QStringLiteral("KELSBY BAKERY")));
    const QByteArray expected = "Meeting notes\nKelsby Bakery Ltd\n30 Hollin Road\nFerry Bank\nDunmere\nWestmoor\nKV1 2AB\n";
    EXPECT_EQ(notes->WaitForContents(expected, 20000).toStdString(), expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(SearchBox, NotesTest, ::testing::Values("none", "shown", "hidden", "pane"),
                         [](const auto &info) { return std::string(info.param); });

// A user definition on the child window (its text starts with...) matches a notes window
// with an empty search box above its text: the box is not the child window.
TEST_F(TargetsTest, AUserDefinitionOnTheChildWindowMatchesWithAnEmptyBoxAboveTheText)
{
    ASSERT_TRUE(korval::WriteTextFile(
        Install(QStringLiteral("UserDefinitions.xml")),
        QStringLiteral("<LastUpdated>02/01/2027</LastUpdated>\r\n<ID>0</ID><Desc>My notes</Desc>"
                       "<WindowDef>=KORVAL NOTES,CW_ST=MEETING</WindowDef><def>Mine,,20,,,,,0,,,,,1,LINE1,"
                       "{space}/{space},,1,TOWN,{space}/{space},,1,POSTCODE,,</def>\r\n")));
    auto notes = TargetProgram::StartNotesWindow(QStringLiteral("Korval Notes"), QStringLiteral("Meeting notes\n"),
                                                 QStringLiteral("shown"));
    ASSERT_TRUE(notes);
    Start();
    ASSERT_TRUE(x11::ActivateWindow(notes->Window(), 5000));
    ASSERT_TRUE(CallUp());
    EXPECT_TRUE(FrontOutline().contains(QStringLiteral("<WIN_PASTE TO MINE (LEFT DBL CLICK)>"))) << FrontOutline().toStdString();
    ASSERT_TRUE(SearchAndPick(QStringLiteral("KV1 2AB"), QStringLiteral("HOLLIN ROAD"), QStringLiteral("KELSBY BAKERY")));
    const QByteArray expected = "Meeting notes\n30 Hollin Road / Dunmere / KV1 2AB";
    EXPECT_EQ(notes->WaitForContents(expected, 20000).toStdString(), expected.toStdString());
}

// A GTK form with a box for Line 3 (six boxes) gets every part in its box from the shipped
// definitions' first button, "Address", which Enter on the list line presses.
TEST_F(TargetsTest, AGtkFormWithALine3BoxGetsEveryPartInItsBox)
{
    auto form = ForeignWindow::StartZenityForm(
        QStringLiteral("Delivery address"),
        {QStringLiteral("Address line 1"), QStringLiteral("Address line 2"), QStringLiteral("Address line 3"),
         QStringLiteral("Town"), QStringLiteral("County"), QStringLiteral("Postcode")});
    ASSERT_TRUE(form) << "zenity did not come up";
    Start();
    ASSERT_TRUE(x11::ActivateWindow(form->Window(), 5000));
    ASSERT_TRUE(CallUp());
    EXPECT_TRUE(FrontOutline().contains(QStringLiteral("<WIN_PASTE TO ADDRESS>"))) << FrontOutline().toStdString();
    ASSERT_TRUE(SearchAndPick(QStringLiteral("KV3 4WH"), QStringLiteral("TANNERS ROW"), QStringLiteral("FLAT 5")));
    ASSERT_TRUE(WaitFor([&] { return x11::ActiveWindow() == form->Window() &&
                                     FrontOutline().contains(QStringLiteral("<WIN_KV3 4WH>")); }, 20000))
        << FrontOutline().toStdString();
    // From the last box past Cancel to OK.
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")}));
    EXPECT_EQ(form->WaitForOutput(10000).toStdString(), "Flat 5|5 Tanners Row|Kelsby Moor|Dunmere|Westmoor|KV3 4WH");
}

// A mail being composed in a browser's app window (a web document whose focus is in its body)
// is no form: the default delivery puts one part per line into the body, and nothing moves
// the focus out of it.
TEST_F(TargetsTest, AMailBodyInABrowserGetsOnePartPerLine)
{
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh)";
    auto recorder = FormRecorder::Start();
    ASSERT_TRUE(recorder);
    auto browser = ForeignWindow::StartChromium(recorder->MessageUrl(), QStringLiteral("New message"), true);
    ASSERT_TRUE(browser);
    Start();
    ASSERT_TRUE(x11::ActivateWindow(browser->Window(), 5000));
    ASSERT_TRUE(CallUp());
    EXPECT_TRUE(FrontOutline().contains(QStringLiteral("<WIN_PASTE TO ANYTHING (LEFT DBL CLICK)>")))
        << FrontOutline().toStdString();
    ASSERT_TRUE(SearchAndPick(QStringLiteral("KV1 2AB"), QStringLiteral("HOLLIN ROAD"), QStringLiteral("KELSBY BAKERY")));
    const QString body = QStringLiteral("DEAR SIR\nKELSBY BAKERY LTD\n30 HOLLIN ROAD\nFERRY BANK\nDUNMERE\nWESTMOOR\nKV1 2AB\n");
    // The whole body, down to the line end after the postcode, arrives.
    ASSERT_TRUE(WaitFor([&] { return x11::ActiveWindow() == browser->Window() &&
                                     FrontOutline().contains(QStringLiteral("<WIN_") + body); }, 20000))
        << FrontOutline().toStdString();
    const x11::CapturedWindowInfo after = x11::CaptureWindowInfo();
    EXPECT_TRUE(after.WindowTreeText.contains(QStringLiteral("<WIN_") + body)) << after.WindowTreeText.toStdString();
    EXPECT_TRUE(after.FocusOnTextArea);
    EXPECT_EQ(recorder->Submissions(), QStringList());
}

// A password typed into a form whose application even names the field by its text: the real
// program's call-up over it matches no definition on it and keeps it in none of its files.
TEST_F(TargetsTest, APasswordInTheFormInFrontIsNowhereInWhatTheProgramMatchesOrKeeps)
{
    ASSERT_TRUE(korval::WriteTextFile(
        Install(QStringLiteral("UserDefinitions.xml")),
        QStringLiteral("<LastUpdated>02/01/2027</LastUpdated>\r\n<ID>0</ID><Desc>Secret</Desc>"
                       "<WindowDef>=KORVAL SECRET FORM,FC_TEXT=ZQ7SECRETPW</WindowDef><def>Secret,,20,,,,,0,,,,,1,"
                       "LINE1,,</def>\r\n<ID>1</ID><Desc>Named</Desc><WindowDef>=KORVAL SECRET FORM,FC_TEXT=ALICE"
                       "</WindowDef><def>Named,,20,,,,,0,,,,,1,LINE1,,</def>\r\n")));
    auto form = TargetProgram::StartFixtureForm(QStringLiteral("Korval Secret Form"), 1, true, true);
    ASSERT_TRUE(form);
    ASSERT_TRUE(Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("1"), QStringLiteral("Alice")}));
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
    ASSERT_TRUE(Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("1"), QStringLiteral("Zq7secretpw")}));
    ASSERT_EQ(form->WaitForContents("Alice\nZq7secretpw\nENTER 0\n").toStdString(), "Alice\nZq7secretpw\nENTER 0\n");
    Start();
    ASSERT_TRUE(x11::ActivateWindow(form->Window(), 5000));
    ASSERT_TRUE(CallUp());
    // The definition on the name beside it matches; the one on the password does not.
    EXPECT_TRUE(FrontOutline().contains(QStringLiteral("<WIN_PASTE TO NAMED (LEFT DBL CLICK)>"))) << FrontOutline().toStdString();
    // Its folders: the installation, the settings, the logs, the registry stores (but for the
    // user definitions written above, which name the password).
    QStringList holding;
    QDirIterator files(installation.FilePath(QString()), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path == Install(QStringLiteral("UserDefinitions.xml")))
            continue;
        QFile f(path);
        if (f.size() < 64 * 1024 * 1024 && f.open(QIODevice::ReadOnly) &&
            f.readAll().toLower().contains("zq7secretpw"))
            holding << path;
    }
    EXPECT_EQ(holding.join(u' ').toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalTest,
                         ::testing::Values("xterm", "lxterminal", "xterm-notes", "pterm", "lxterminal-notes"),
                         [](const auto &info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
