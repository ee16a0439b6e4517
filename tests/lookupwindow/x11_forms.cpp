// The real main program in the test desktop typing into forms of other toolkits with its
// shipped definitions: a web form in Chromium (plain window and app window) whose submissions
// a recorder of our own records, and a GTK form from zenity; keys typed at once after the hot
// key; a hot key pressed while an address is being typed; the company notice that leaves the
// keys with the form; and the list focus after a bespoke caller's search.
#include "common/bespoke.h"
#include "common/system.h"
#include "tests/lookupwindow/program_fixture.h"
#include "tests/support/targets/orderly_end.h"
#include "tests/support/targets/temp_installation.h"
#include "tests/support/targets/web_targets.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

using namespace korval::testing;
namespace x11 = korval::x11;

namespace {

// The three-line address of the sample data, as its local record reads.
const QString ThreeLinePostcode = QStringLiteral("KV3 4WH");
const QString ThreeLineSubmission = QStringLiteral(
    "company=|line1=Flat 5|line2=5 Tanners Row, Kelsby Moor|town=Dunmere|county=Westmoor|postcode=KV3 4WH");

class FormsTest : public ::testing::Test {
protected:
    TempInstallation installation;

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

    static bool CallUp()
    {
        return Xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")}) &&
               Xdotool({QStringLiteral("key"), QStringLiteral("super+s")}) && WaitFor(CallUpEnded, 15000);
    }
    // Types the search and Enter, waits for the list, then moves to the line that holds all
    // of `words` (upper case) and picks it with Enter.
    static ::testing::AssertionResult SearchAndPick(const QString &search, const QString &common,
                                                    const QStringList &words)
    {
        if (!Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), search}) ||
            !Xdotool({QStringLiteral("key"), QStringLiteral("Return")}))
            return ::testing::AssertionFailure() << "xdotool failed";
        QStringList lines;
        WaitFor([&] {
            lines.clear();
            for (const QString &line : FrontOutline().split(u'\n'))
                if (line.contains(common))
                    lines << line;
            return lines.size() > 1;
        });
        qsizetype row = -1;
        for (qsizetype i = 0; i < lines.size() && row < 0; ++i)
            if (std::all_of(words.begin(), words.end(), [&](const QString &w) { return lines[i].contains(w); }))
                row = i;
        if (row < 0)
            return ::testing::AssertionFailure() << "no line with the words in:\n"
                                                 << lines.join(u'\n').toStdString();
        // The local road leaves the focus in the find box: Tab past the Find button to the
        // list, and Home makes its first line the current one.
        QStringList keys{QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Home")};
        for (qsizetype i = 0; i < row; ++i)
            keys << QStringLiteral("Down");
        keys << QStringLiteral("Return");
        if (!Xdotool(keys))
            return ::testing::AssertionFailure() << "xdotool failed";
        return ::testing::AssertionSuccess();
    }
    static bool PickTheThreeLineAddress()
    {
        return SearchAndPick(ThreeLinePostcode, QStringLiteral("TANNERS ROW"),
                             {QStringLiteral("FLAT 5"), QStringLiteral(" 5 TANNERS ROW")});
    }
    // The window in front shows the text (upper case) in one of its controls.
    static bool FrontShows(const QString &text)
    {
        return FrontOutline().contains(QStringLiteral("<WIN_") + text + u'>');
    }
    // A GTK form with a box per line, town, county and postcode, the program started and
    // called up over it; nullptr (the failure recorded) when any step failed.
    std::unique_ptr<ForeignWindow> StartGtkFormAndCallUp(const QString &title)
    {
        auto form = ForeignWindow::StartZenityForm(
            title, {QStringLiteral("Address line 1"), QStringLiteral("Address line 2"), QStringLiteral("Town"),
                    QStringLiteral("County"), QStringLiteral("Postcode")});
        EXPECT_TRUE(form) << "zenity did not come up";
        if (!form)
            return nullptr;
        QString error;
        EXPECT_TRUE(installation.StartProgram(true, &error)) << error.toStdString();
        const bool up = error.isEmpty() && x11::ActivateWindow(form->Window(), 5000) && CallUp();
        EXPECT_TRUE(up) << "no call-up over the form";
        return up ? std::move(form) : nullptr;
    }
    // From the last box of the GTK form: past Cancel to OK, and press it.
    static bool PressOk()
    {
        return Xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
    }
    // The target is in front again and shows the text in one of its controls.
    static bool TargetShows(std::uint64_t window, const QString &text)
    {
        return x11::ActiveWindow() == window && FrontShows(text);
    }
    // A call-up over the browser's form and the pick of the three-line address: the definition
    // types every part and ends in the postcode box, nothing submits the form; the user does.
    void ExpectTheFormFilledThenSubmitted(const ForeignWindow &browser, const FormRecorder &recorder)
    {
        ASSERT_TRUE(CallUp());
        ASSERT_TRUE(PickTheThreeLineAddress());
        ASSERT_TRUE(WaitFor([&] { return TargetShows(browser.Window(), QStringLiteral("KV3 4WH")); }, 20000))
            << FrontOutline().toStdString();
        EXPECT_EQ(recorder.Submissions(), QStringList());
        ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        ASSERT_TRUE(WaitFor([&] { return !recorder.Submissions().isEmpty(); }, 10000));
        EXPECT_EQ(recorder.Submissions(), QStringList{ThreeLineSubmission});
    }
};

class ChromiumFormTest : public FormsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ChromiumFormTest, OneSubmissionWithEveryPartOfAThreeLineAddressInItsBox)
{
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh)";
    auto recorder = FormRecorder::Start();
    ASSERT_TRUE(recorder);
    auto browser = ForeignWindow::StartChromium(recorder->FormUrl(), QStringLiteral("Order form"), GetParam());
    ASSERT_TRUE(browser);
    Start();
    ASSERT_TRUE(x11::ActivateWindow(browser->Window(), 5000));
    ExpectTheFormFilledThenSubmitted(*browser, *recorder);
}

INSTANTIATE_TEST_SUITE_P(PlainAndAppWindow, ChromiumFormTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "AppWindow" : "PlainWindow"; });

// A browser's form definition with the focus in the browser's own address bar: nothing is
// typed there, no tab opens, and the user is told to click into the form first; clicked into
// the form's first box, the same pick fills the form as before. One browser start for both.
class BrowserBarTest : public FormsTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(BrowserBarTest, WithTheFocusInTheAddressBarNothingIsTypedThenTheFormGetsTheAddress)
{
    const QString program = QString::fromLatin1(GetParam());
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        ASSERT_TRUE(qEnvironmentVariableIsEmpty("CI")) << program.toStdString() << " is not installed";
        GTEST_SKIP() << program.toStdString() << " is not installed (scripts/install-deps.sh)";
    }
    auto recorder = FormRecorder::Start();
    ASSERT_TRUE(recorder);
    auto browser = program == u"firefox-esr"
                       ? ForeignWindow::StartFirefox(recorder->FormUrl(), QStringLiteral("Order form"))
                       : ForeignWindow::StartChromium(recorder->FormUrl(), QStringLiteral("Order form"), false);
    ASSERT_TRUE(browser);
    // Where the form's first box is, while it has the focus; and the window's title.
    const x11::CapturedWindowInfo atLoad = x11::CaptureWindowInfo();
    ASSERT_TRUE(atLoad.FocusInPageField);
    const QString title = x11::WindowTitle(browser->Window());
    Start();

    ASSERT_TRUE(x11::ActivateWindow(browser->Window(), 5000));
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+l")}));
    ASSERT_TRUE(WaitFor([] {
        const x11::CapturedWindowInfo info = x11::CaptureWindowInfo();
        return info.FocusKnown && !info.FocusInPageField;
    })) << FrontOutline().toStdString();
    ASSERT_TRUE(CallUp());
    ASSERT_TRUE(PickTheThreeLineAddress());
    const QString notice = QStringLiteral("CLICK INTO THE FORM'S FIRST FIELD");
    ASSERT_TRUE(WaitFor([&] { return FrontOutline().contains(notice); }, 20000)) << FrontOutline().toStdString();
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(WaitFor([&] { return !FrontOutline().contains(notice); }));
    ASSERT_TRUE(x11::ActivateWindow(browser->Window(), 5000));
    // Nothing of the address anywhere in the browser, the same page in front.
    EXPECT_EQ(x11::WindowTitle(browser->Window()).toStdString(), title.toStdString());
    const QString untouched = FrontOutline();
    EXPECT_FALSE(untouched.contains(QStringLiteral("TANNERS"))) << untouched.toStdString();
    EXPECT_FALSE(untouched.contains(QStringLiteral("KV3 4WH"))) << untouched.toStdString();
    EXPECT_EQ(recorder->Submissions(), QStringList());

    // The user clicks into the form's first box and picks again.
    ASSERT_TRUE(Xdotool({QStringLiteral("mousemove"), QString::number(atLoad.FocusFieldLeft + 6),
                         QString::number(atLoad.FocusFieldTop + 6), QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(WaitFor([] { return x11::CaptureWindowInfo().FocusInPageField; })) << FrontOutline().toStdString();
    ExpectTheFormFilledThenSubmitted(*browser, *recorder);
}

INSTANTIATE_TEST_SUITE_P(Browsers, BrowserBarTest, ::testing::Values("chromium", "firefox-esr"),
                         [](const auto &info) { return info.param[0] == 'c' ? "Chromium" : "FirefoxEsr"; });

TEST_F(FormsTest, GtkFormGetsOnePartPerBoxFromTheShippedDefinitions)
{
    auto form = StartGtkFormAndCallUp(QStringLiteral("Delivery address"));
    ASSERT_TRUE(form);
    ASSERT_TRUE(PickTheThreeLineAddress());
    ASSERT_TRUE(WaitFor([&] { return TargetShows(form->Window(), QStringLiteral("KV3 4WH")); }, 20000))
        << FrontOutline().toStdString();
    ASSERT_TRUE(PressOk());
    EXPECT_EQ(form->WaitForOutput(10000), QStringLiteral("Flat 5|5 Tanners Row, Kelsby Moor|Dunmere|Westmoor|KV3 4WH"));
}

TEST_F(FormsTest, TheCompanyNoticeLeavesTheKeysWithTheForm)
{
    auto form = StartGtkFormAndCallUp(QStringLiteral("Customer address"));
    ASSERT_TRUE(form);
    // The "Address" button types no company: it goes to the clipboard with the notice.
    ASSERT_TRUE(SearchAndPick(QStringLiteral("KV1 2AB"), QStringLiteral("HOLLIN ROAD"),
                              {QStringLiteral("KELSBY BAKERY")}));
    ASSERT_TRUE(WaitFor([&] { return TargetShows(form->Window(), QStringLiteral("KV1 2AB")); }, 20000))
        << FrontOutline().toStdString();
    ASSERT_TRUE(WaitFor([&] {
        QProcess p;
        p.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--name"), QStringLiteral("^Company name is on")});
        return p.waitForFinished(5000) && !p.readAllStandardOutput().trimmed().isEmpty();
    })) << "the notice did not show";
    EXPECT_EQ(x11::ActiveWindow(), form->Window());
    // The user's next keys, to the form's OK, reach the form.
    ASSERT_TRUE(PressOk());
    EXPECT_EQ(form->WaitForOutput(10000), QStringLiteral("30 Hollin Road|Ferry Bank|Dunmere|Westmoor|KV1 2AB"));
}

TEST_F(FormsTest, KeysTypedAtOnceAfterTheHotKeyAllLandInTheFindBox)
{
    auto form = TargetProgram::StartFixtureForm(QStringLiteral("Korval Quick Form"), 8);
    ASSERT_TRUE(form);
    Start();
    for (int run = 1; run <= 10; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(x11::ActivateWindow(form->Window(), 5000));
        ASSERT_TRUE(Xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")}));
        ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("super+s")}));
        // As soon as the lookup window is in front, without waiting for anything else.
        QElapsedTimer timer;
        timer.start();
        while (!LookupWindowActive() && timer.elapsed() < 15000)
            QThread::usleep(500);
        ASSERT_TRUE(LookupWindowActive());
        ASSERT_TRUE(Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("0"),
                             QStringLiteral("zz99 x")}));
        ASSERT_TRUE(WaitFor(CallUpEnded));
        EXPECT_TRUE(WaitFor([] { return FrontShows(QStringLiteral("ZZ99 X")); }, 5000)) << FrontOutline().toStdString();
        // Put the window away as a pick does: search, pick the first line.
        ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("BackSpace"), QStringLiteral("BackSpace"),
                             QStringLiteral("Return")}));
        // The search has run once the list shows its lines and the focus has left the find box.
        ASSERT_TRUE(WaitFor([] {
            const x11::CapturedWindowInfo front = x11::CaptureWindowInfo();
            return front.WindowTreeText.contains(QStringLiteral("HOLLIN RD")) && !front.FocusOnEntryLine;
        }));
        ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        ASSERT_TRUE(WaitFor([&] { return x11::ActiveWindow() == form->Window() && !LookupWindowActive() &&
                                         form->Fields().join(u'|').contains(QStringLiteral("ZZ99 4IU")); }, 20000));
    }
}

TEST_F(FormsTest, AHotKeyDuringALongDeliveryCallsTheWindowUpWhenItEnds)
{
    // A user definition that types slowly (a pause of one second around every value).
    QFile user(QDir(installation.InstallFolder()).filePath(QStringLiteral("UserDefinitions.xml")));
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    QByteArray def = "Paste,,1000,,,,,0,,,,";
    int groups = 0;
    for (const char *name : {"COMPANY", "LINE1", "LINE2", "LINE3", "TOWN", "COUNTY", "POSTCODE"}) {
        def += QByteArray(",1,") + name + ",{tab},";
        ++groups;
    }
    for (; groups < 16; ++groups)
        def += ",,,,";
    user.write("<LastUpdated>22/12/2026</LastUpdated>\r\n<ID>0</ID><Desc>Slow form</Desc><WindowDef>=KORVAL SLOW FORM"
               "</WindowDef><def>" + def + "</def>\r\n");
    user.close();
    auto form = TargetProgram::StartFixtureForm(QStringLiteral("Korval Slow Form"), 8);
    ASSERT_TRUE(form);
    Start();
    ASSERT_TRUE(x11::ActivateWindow(form->Window(), 5000));
    ASSERT_TRUE(CallUp());
    ASSERT_TRUE(Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("ZZ99")}));
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(WaitFor([] { return FrontOutline().contains(QStringLiteral("HOLLIN RD")); }));
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    // While the address is being typed (the first value is in, the last is not yet).
    ASSERT_TRUE(WaitFor([&] { return form->Fields().value(0) == QStringLiteral("1 Hollin Rd"); }, 20000));
    ASSERT_TRUE(form->Fields().value(4).isEmpty());
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("super+s")}));
    EXPECT_FALSE(LookupWindowActive());
    // The address arrives whole, then the window comes up.
    ASSERT_TRUE(WaitFor([&] { return form->Fields().value(4) == QStringLiteral("ZZ99 4IU"); }, 30000))
        << form->Fields().join(u'|').toStdString();
    EXPECT_EQ(form->Fields().mid(0, 5),
              (QStringList{QStringLiteral("1 Hollin Rd"), QStringLiteral("Ferry Bank"), QStringLiteral("Dunmere"),
                           QStringLiteral("Westmoor"), QStringLiteral("ZZ99 4IU")}));
    EXPECT_TRUE(WaitFor(CallUpEnded, 15000));
}

// A definition made in the editor with no description on its paste button, which collects the
// address for the clipboard ("Put All on clipboard to paste Manually"): the button is named
// after the definition, and the clipboard holds the address with LF line ends, no CR.
TEST_F(FormsTest, ClipboardCollectionHasLfLineEndsAndTheButtonTheDefinitionsName)
{
    QFile user(QDir(installation.InstallFolder()).filePath(QStringLiteral("UserDefinitions.xml")));
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    QByteArray def = ",,7,,,,,0,,,,";
    int groups = 0;
    for (const char *name : {"LINE1", "LINE2", "TOWN", "POSTCODE"}) {
        def += QByteArray(",1,") + name + ",{enter},";
        ++groups;
    }
    for (; groups < 16; ++groups)
        def += ",,,,";
    user.write("<LastUpdated>22/12/2026</LastUpdated>\r\n<ID>0</ID><Desc>Clip form</Desc><WindowDef>=KORVAL CLIP FORM"
               "</WindowDef><def>" + def + "</def>\r\n");
    user.close();
    auto form = TargetProgram::StartFixtureForm(QStringLiteral("Korval Clip Form"), 3);
    ASSERT_TRUE(form);
    Start();
    ASSERT_TRUE(x11::ActivateWindow(form->Window(), 5000));
    ASSERT_TRUE(CallUp());
    EXPECT_TRUE(WaitFor([] { return FrontShows(QStringLiteral("PASTE TO CLIP FORM (LEFT DBL CLICK)")); }, 5000))
        << FrontOutline().toStdString();
    EXPECT_TRUE(FrontShows(QStringLiteral("DOUBLE CLICK TO PASTE ADDRESS INTO CLIP FORM"))) << FrontOutline().toStdString();
    ASSERT_TRUE(Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("ZZ99")}));
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(WaitFor([] { return FrontOutline().contains(QStringLiteral("HOLLIN RD")); }));
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    const QString expected = QStringLiteral("1 Hollin Rd\nFerry Bank\nDunmere\nZZ99 4IU\n");
    QString clipboard;
    EXPECT_TRUE(WaitFor([&] {
        clipboard = QGuiApplication::clipboard()->text();
        return clipboard == expected;
    }, 15000)) << clipboard.toStdString();
    EXPECT_FALSE(clipboard.contains(u'\r'));
}

TEST_F(FormsTest, AfterABespokeSearchEnterPicksFromTheListEveryTime)
{
    QString done = QStringLiteral("Y");
    ASSERT_TRUE(korval::SetKeyValue(korval::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Adrello"),
                                    QStringLiteral("i"), done, false));
    Start();
    for (int run = 1; run <= 5; ++run) {
        SCOPED_TRACE(run);
        korval::SaveReturnedData(QString());
        QProcess launcher;
        launcher.start(QDir(installation.InstallFolder()).filePath(QStringLiteral("lookup")),
                       {QStringLiteral("/play:|ZZ99|Orders|0|,,")});
        ASSERT_TRUE(launcher.waitForFinished(20000));
        // The program has the command (a demonstration pick leaves the window up, so the next
        // command finds it still shown).
        ASSERT_TRUE(WaitFor([] { return korval::ReadReturnedData().startsWith(korval::RunningAnswerPrefix); }));
        ASSERT_TRUE(WaitFor(CallUpEnded));
        // The search has run once the list shows its lines and the focus has left the find
        // box (a window still up shows the lines of the search before).
        ASSERT_TRUE(WaitFor([] {
            const korval::x11::CapturedWindowInfo front = korval::x11::CaptureWindowInfo();
            return front.WindowTreeText.contains(QStringLiteral("HOLLIN RD")) && !front.FocusOnEntryLine;
        }));
        // Only Enter: the focus is on the list, whose first line is the current one.
        ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        const QString answer = QStringLiteral("|1 Hollin Rd|Ferry Bank||Dunmere|Westmoor|ZZ99 4IU|UK") +
                               QString(19, QLatin1Char('|'));
        ASSERT_TRUE(WaitFor([&] { return korval::ReadReturnedData() == answer; }))
            << korval::ReadReturnedData().toStdString();
    }
}

} // namespace
