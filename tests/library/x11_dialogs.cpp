// The library's dialogs for a caller in C that has no Qt application of its own, in the test
// desktop: the plain and the advanced find-an-address dialog open, search the fake service
// and return the pick; Escape ends a search that waits; the update's choice dialog opens.
// The dialogs are driven with real keys and clicks (xdotool as the probe).
#include "library_fixture.h"
#include "x11_caller.h"
#include "tests/support/fakeservice/fakeservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QThread>
#include <functional>

using korval::library::testing::LibraryTest;
using korval::library::testing::WaitFor;
using korval::library::testing::Xdotool;
using korval::test::FakeBehaviour;
using korval::test::FakeService;

namespace {

const QByteArray kLists = "<Confirm>Yes</Confirm><LookupListVersion>7</LookupListVersion>\r\n"
                          "<A>KV1,TR1,</A><T>Dunmere,Westmoor Bridge,</T><O>Westmoor,</O>";

// The controls of the process whose accessible names match the pattern, as the accessibility
// probe gives them: one rectangle on the screen each.
QList<QRect> Controls(qint64 pid, const QString &pattern)
{
    QProcess p;
    p.start(QStringLiteral(KORVAL_ATSPI_PROBE), {QString::number(pid), pattern});
    if (!p.waitForFinished(10000))
        return {};
    QList<QRect> found;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u' ');
        if (f.size() >= 4)
            found << QRect(f[0].toInt(), f[1].toInt(), f[2].toInt(), f[3].toInt());
    }
    return found;
}

// Every control of the process, for the message of a failed wait.
QString ControlDump(qint64 pid)
{
    QProcess p;
    p.start(QStringLiteral(KORVAL_ATSPI_PROBE), {QStringLiteral("--dump"), QString::number(pid)});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class CallerDialogs : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        ASSERT_TRUE(fake.start());
        fake.addDataKey(QStringLiteral("KEY42"));
    }
    void TearDown() override
    {
        if (caller.state() != QProcess::NotRunning) {
            caller.kill();
            caller.waitForFinished(5000);
        }
        LibraryTest::TearDown();
    }

    void Start(const QStringList &args)
    {
        caller.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        caller.setWorkingDirectory(DataFolder());
        caller.start(QStringLiteral(KORVAL_C_DIALOG_CALLER), args);
        ASSERT_TRUE(caller.waitForStarted(10000));
    }
    // The window of that title once it shows and is the active window.
    QString Window(const QString &title)
    {
        QString id;
        const bool shown = WaitFor([&] {
            id = Xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}).section(u'\n', 0, 0);
            return !id.isEmpty();
        });
        EXPECT_TRUE(shown) << qPrintable(title);
        if (!shown)
            return QString();
        const bool active = WaitFor([&] {
            if (Xdotool({"getactivewindow"}) == id)
                return true;
            Xdotool({"windowactivate", id});
            return false;
        });
        EXPECT_TRUE(active) << qPrintable(title);
        return id;
    }
    QString Title(const QString &id) { return Xdotool({"getwindowname", id}); }
    bool Requested(const QString &path)
    {
        for (const auto &r : fake.requests())
            if (r.path == path)
                return true;
        return false;
    }
    bool Ended(int timeoutMs = 20000)
    {
        return WaitFor([&] { return caller.state() == QProcess::NotRunning; }, timeoutMs);
    }
    QString Output() { return QString::fromUtf8(caller.readAllStandardOutput()).trimmed(); }

    FakeService fake;
    QProcess caller;
};

} // namespace

TEST_F(CallerDialogs, ThePlainDialogSearchesATypedPostcodeAndReturnsThePick)
{
    Start({"plain", fake.baseUrl(), ""});
    const QString id = Window("C caller plain");
    ASSERT_FALSE(id.isEmpty());
    Xdotool({"type", "--delay", "30", "TR1 1AA"});
    Xdotool({"key", "Return"});
    ASSERT_TRUE(WaitFor([&] { return Requested("/xmlservice/SearchForAddress.aspx"); }));
    // The search has ended once the caption is back.
    ASSERT_TRUE(WaitFor([&] { return Title(id) == "C caller plain"; }));
    EXPECT_EQ(fake.requests().last().value("postcode"), "TR1 1AA");
    Xdotool({"key", "Return"});
    ASSERT_TRUE(Ended());
    EXPECT_EQ(Output(), "result=0 value=1 line1=1 Hollin Road postcode=TR1 1AA text=");
    EXPECT_EQ(fake.requests().last().path, "/xmlservice/GetAddressRecord.aspx");
    EXPECT_EQ(fake.requests().last().value("id"), "1001");
}

TEST_F(CallerDialogs, TheAdvancedDialogSearchesTheCriteriaAndADoubleClickPicks)
{
    fake.setReply("/XMLService/GetLookups.aspx", kLists);
    const QString lists = QDir(DataFolder()).filePath("lists");
    ASSERT_TRUE(QDir().mkpath(lists));
    Start({"adv", fake.baseUrl(), "ADV", lists});
    const QString id = Window("C caller advanced");
    ASSERT_FALSE(id.isEmpty());
    // The place lists come from the service into the folder given.
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(QDir(lists).filePath("lookup.xml")); }));
    // The combos are filled from the file by the dialog's list timer shortly after; a place
    // typed before that is not in its list yet, and Find would refuse it. The town list is
    // filled once its last place is among the dialog's controls.
    ASSERT_TRUE(WaitFor([&] { return !Controls(caller.processId(), "^Westmoor Bridge$").isEmpty(); }))
        << ControlDump(caller.processId()).toStdString();
    // The organisation box has the focus: on to the street, then the town.
    Xdotool({"key", "Tab", "Tab"});
    Xdotool({"type", "--delay", "30", "Hollin"});
    Xdotool({"key", "Tab"});
    Xdotool({"type", "--delay", "30", "Dunmere"});
    // Enter runs Find (the first may only close the type-ahead list).
    Xdotool({"key", "Return"});
    if (!WaitFor([&] { return Requested("/xmlservice/SearchForAddressAdv.aspx"); }, 3000))
        Xdotool({"key", "Return"});
    ASSERT_TRUE(WaitFor([&] { return Requested("/xmlservice/SearchForAddressAdv.aspx"); }));
    ASSERT_TRUE(WaitFor([&] { return Title(id) == "C caller advanced"; }));
    EXPECT_EQ(fake.requests().last().value("street"), "Hollin");
    EXPECT_EQ(fake.requests().last().value("town"), "Dunmere");
    // A double click on the line of the second address picks that one.
    QList<QRect> lines;
    ASSERT_TRUE(WaitFor([&] {
        lines = Controls(caller.processId(), "^ *2 Hollin Road$");
        return !lines.isEmpty() && lines.first().width() > 0;
    })) << ControlDump(caller.processId()).toStdString();
    const QPoint centre = lines.first().center();
    Xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y())});
    Xdotool({"click", "--repeat", "2", "--delay", "60", "1"});
    ASSERT_TRUE(Ended());
    // The fake service answers every record with the same address; the id tells the pick.
    EXPECT_EQ(Output(), "result=0 value=1 line1=1 Hollin Road postcode=TR1 1AA text=");
    EXPECT_EQ(fake.requests().last().path, "/xmlservice/GetAddressRecord.aspx");
    EXPECT_EQ(fake.requests().last().value("id"), "1002");
}

TEST_F(CallerDialogs, EscapeDuringAWaitingSearchReturnsAtOnce)
{
    fake.setBehaviour("/xmlservice/SearchForAddress.aspx", FakeBehaviour::Stall);
    Start({"plain", fake.baseUrl(), "TR1 1AA"});
    const QString id = Window("Web Address Server is Searching for Address...");
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(WaitFor([&] { return Requested("/xmlservice/SearchForAddress.aspx"); }));
    QElapsedTimer timer;
    timer.start();
    Xdotool({"key", "Escape"});
    ASSERT_TRUE(Ended());
    // Far inside the 30 seconds the search would otherwise wait.
    EXPECT_LT(timer.elapsed(), 15000);
    EXPECT_EQ(Output(), "result=0 value=0 line1= postcode= text=");
}

TEST_F(CallerDialogs, TheUpdatesChoiceDialogOpens)
{
    Start({"update", DataFolder()});
    const QString id = Window("Update Local Data");
    ASSERT_FALSE(id.isEmpty());
    // Closing it without a button changes nothing.
    Xdotool({"key", "Escape"});
    ASSERT_TRUE(Ended());
    EXPECT_EQ(Output(), "result=0 value=0 line1= postcode= text=");
    EXPECT_TRUE(fake.requests().isEmpty());
}
