// The whole delivery road in the test desktop: a definition that matches the title of the
// fixture form is found for the captured window and played into the form's fields, which
// are read back.
#include "delivery/desktop_target.h"
#include "delivery/sendkeys.h"
#include "platform/x11/windows.h"
#include "tests/delivery/definitions_fixture.h"
#include "tests/support/targets/target_program.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <string>
#include <string_view>

using namespace korval;
using korval::testing::TargetProgram;

namespace {

const char *const FixtureTitle = "Korval Fixture Form";

// One definition for the fixture form: the seven address fields in its seven text fields,
// Tab after each, played with the given method.
QByteArray FixtureDefinitions(int method)
{
    QString def = QStringLiteral("Paste,,%1,,,,,0,,,,").arg(method);
    const char *names[] = {"COMPANY", "LINE1", "LINE2", "LINE3", "TOWN", "COUNTY", "POSTCODE"};
    for (const char *name : names)
        def += QStringLiteral(",0,%1,%2,").arg(QLatin1StringView(name),
                                              QLatin1StringView(std::string_view(name) == "POSTCODE"
                                                                    ? ""
                                                                    : "{tab}"));
    def += QStringLiteral(",,,,").repeated(1 + 8);
    return korval::testing::ServiceDefinitionsFile(
        {{QStringLiteral("950"), QStringLiteral("Fixture form"),
          QStringLiteral("+KORVAL FIXTURE FORM"), def}});
}

class PlayerDesktopTest
    : public korval::testing::DefinitionsFixture<::testing::TestWithParam<int>> {};

// 20 types each value whole, 1 one character at a time, 3 pastes each value through the
// clipboard, which must hand each field its own value.
TEST_P(PlayerDesktopTest, AddressArrivesInTheFieldsOfTheMatchedApplication)
{
    const int method = GetParam();
    auto form = TargetProgram::StartFixtureForm(QString::fromLatin1(FixtureTitle), 7);
    ASSERT_TRUE(form);

    LoadDefinitions(FixtureDefinitions(method));

    captured = x11::CaptureWindowInfo();
    ASSERT_EQ(captured.Window, form->Window());
    defs.ProcessWindowInformation(captured.ApplicationWhichHasFocus, captured.ChildWindowName,
                                  captured.FirstWindowText, captured.AllApplicationsRunning);
    ASSERT_EQ(match.ApplicationDescription, QStringLiteral("Fixture form"));

    DesktopDeliveryTarget target(captured);
    defs.SetDeliveryTarget(&target);
    QString company = QStringLiteral("Smith & Sons (UK) Ltd");
    QString line1 = QStringLiteral("Flat 2+3, 10 {High} St ~ 50%");
    QString line2 = QStringLiteral("Old Town");
    QString line3;
    QString town = QStringLiteral("Bath");
    QString county = QStringLiteral("Somerset");
    const QString postcode = QStringLiteral("BA1 1AA");
    QString country = QStringLiteral("United Kingdom");
    bool doNotOffer = false;
    QString collected;
    const std::uint64_t keyTargetBefore = KeyTarget();
    defs.PlayCommandLine(1, company, line1, line2, line3, town, county, postcode, false, country,
                         doNotOffer, collected);
    EXPECT_TRUE(defs.PlayError.isEmpty()) << defs.PlayError.toStdString();
    EXPECT_TRUE(target.LastError().isEmpty()) << target.LastError().toStdString();
    EXPECT_EQ(KeyTarget(), keyTargetBefore);  // the key injection points where it did before

    const QByteArray expected = (company + u'\n' + line1 + u'\n' + line2 + u'\n' + line3 + u'\n'
                                 + town + u'\n' + county + u'\n' + postcode + u'\n')
                                    .toUtf8()
                              + "ENTER 0\n";
    EXPECT_EQ(form->WaitForContents(expected), expected);
    EXPECT_EQ(match.CompanyNotPasted, QString());
}

// LXTerminal (a VTE terminal, Ctrl+Shift+V and Shift+Insert paste) running the key recorder.
class LxTerminalRecorder {
public:
    explicit LxTerminalRecorder(const QString &title)
    {
        out_ = dir_.filePath(QStringLiteral("typed.bin"));
        process_.start(QStringLiteral("lxterminal"),
                       {QStringLiteral("--no-remote"), QStringLiteral("--geometry=80x10"),
                        QStringLiteral("-t"), title, QStringLiteral("-e"),
                        QStringLiteral(KORVAL_KEY_RECORDER_PATH) + u' ' + out_});
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 15000 && process_.state() != QProcess::NotRunning) {
            const std::uint64_t active = x11::ActiveWindow();
            // The recorder creates its file only once it has put the terminal into raw mode.
            if (active && x11::WindowTitle(active) == title && QFile::exists(out_)) {
                window_ = active;
                return;
            }
            QThread::msleep(50);
        }
    }
    ~LxTerminalRecorder()
    {
        process_.terminate();
        if (!process_.waitForFinished(3000))
            process_.kill();
        process_.waitForFinished(3000);
    }
    std::uint64_t Window() const { return window_; }
    QByteArray WaitForContents(const QByteArray &expected, int timeoutMs = 5000) const
    {
        QElapsedTimer timer;
        timer.start();
        QByteArray contents;
        do {
            QFile f(out_);
            contents = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            if (contents == expected)
                break;
            QThread::msleep(50);
        } while (timer.elapsed() < timeoutMs);
        return contents;
    }

private:
    QTemporaryDir dir_;
    QString out_;
    QProcess process_;
    std::uint64_t window_ = 0;
};

// One definition for the window in front, played into it for real with an address of a
// first line and a town.
class OneDefinitionTest : public korval::testing::DefinitionsFixture<> {
protected:
    // Plays `def` (matched by `condition`, as a service definition or the user's own) into
    // `window`; the target's last error.
    QString PlayInto(std::uint64_t window, const QString &condition, const QString &def,
                     const QString &firstLine, bool userDefinition = false)
    {
        LoadDefinitions(korval::testing::ServiceDefinitionsFile(
            {{QStringLiteral("952"), QStringLiteral("Target"), condition, def}}));
        if (userDefinition)
            defs.SaveDefinitions(0, QStringLiteral("Target"), condition, def);
        captured = x11::CaptureWindowInfo();
        EXPECT_EQ(captured.Window, window);
        defs.ProcessWindowInformation(captured.ApplicationWhichHasFocus, captured.ChildWindowName,
                                      captured.FirstWindowText, captured.AllApplicationsRunning);
        EXPECT_EQ(match.ApplicationDescription, QStringLiteral("Target"));
        DesktopDeliveryTarget target(captured);
        defs.SetDeliveryTarget(&target);
        QString company, line1 = firstLine, line2, line3;
        QString town = QStringLiteral("Bath"), county, country;
        bool doNotOffer = false;
        QString collected;
        defs.PlayCommandLine(1, company, line1, line2, line3, town, county, QString(), false,
                             country, doNotOffer, collected);
        defs.SetDeliveryTarget(nullptr);
        return target.LastError();
    }
    // The console method (5) with the paste keys of a fresh installation (no setting), in a
    // user's own definition (a terminal takes no other that types Enter).
    void PasteInto(std::uint64_t window, const QString &condition)
    {
        const QString def = QStringLiteral("Paste,,5,,,,,0,,,,,1,LINE1,{enter},,1,LINE3,{enter},,1,TOWN,,")
                          + QStringLiteral(",,,,").repeated(5 + 8);
        const QString error = PlayInto(window, condition, def, QStringLiteral("1 High St (rear)"), true);
        EXPECT_TRUE(defs.PlayError.isEmpty()) << defs.PlayError.toStdString();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }
};

// Start keys over the bound of one batch are refused whole; the rest of the address is
// typed, and the play-back says that keys are missing.
TEST_F(OneDefinitionTest, RefusedKeysAreReported)
{
    auto form = TargetProgram::StartFixtureForm(QString::fromLatin1(FixtureTitle), 2);
    ASSERT_TRUE(form);
    const QString def = QStringLiteral("Paste,,20,%1,,,,0,,,,,0,LINE1,{tab},,0,TOWN,,")
                            .arg(QStringLiteral("{TAB 1000}").repeated(30))
                      + QStringLiteral(",,,,").repeated(6 + 8);
    PlayInto(form->Window(), QStringLiteral("+KORVAL FIXTURE FORM"), def, QStringLiteral("1 High St"));
    EXPECT_NE(defs.PlayError.indexOf(QStringLiteral("too many")), -1) << defs.PlayError.toStdString();
    EXPECT_EQ(form->WaitForContents("1 High St\nBath\nENTER 0\n"), "1 High St\nBath\nENTER 0\n");
}

// The console method pastes the address with the default terminal paste keys: into xterm
// (which pastes the primary selection) and into a VTE terminal.
TEST_F(OneDefinitionTest, ConsoleMethodPastesIntoXterm)
{
    auto terminal = TargetProgram::StartRecorder(QStringLiteral("Recorder paste"));
    ASSERT_TRUE(terminal);
    PasteInto(terminal->Window(), QStringLiteral("=RECORDER PASTE"));
    EXPECT_EQ(terminal->WaitForContents("1 High St (rear)\rBath").toStdString(),
              "1 High St (rear)\rBath");
}

TEST_F(OneDefinitionTest, ConsoleMethodPastesIntoLxTerminal)
{
    LxTerminalRecorder terminal(QStringLiteral("Recorder LXTerminal"));
    ASSERT_NE(terminal.Window(), 0u);
    PasteInto(terminal.Window(), QStringLiteral("+LXTERMINAL"));
    EXPECT_EQ(terminal.WaitForContents("1 High St (rear)\rBath").toStdString(),
              "1 High St (rear)\rBath");
}

INSTANTIATE_TEST_SUITE_P(Methods, PlayerDesktopTest, ::testing::Values(20, 1, 3),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "Method" + std::to_string(info.param);
                         });

} // namespace
