// Pages and map addresses: the map and directory addresses asked of the fake service, the
// account pages built here, and what is handed to the desktop's opener (a stand-in xdg-open
// on PATH that writes down its working folder and argument).
#include "common/system.h"
#include "library/members.h"
#include "library/webroad.h"
#include "library_fixture.h"
#include "tests/support/fakeservice/fakeservice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

using namespace korval::library;
using korval::library::testing::LibraryTest;
using korval::test::FakeBehaviour;
using korval::test::FakeService;

namespace {

class Pages : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        ASSERT_TRUE(fake.start());
        o.SetServiceURL(fake.baseUrl());
        SetTransferTimeLimit(400);
        const QString bin = TempPath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        m_log = TempPath(QStringLiteral("opened.txt"));
        QFile script(QDir(bin).filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s|%s\\n' \"$(pwd)\" \"$1\" >> '" + m_log.toUtf8() + "'\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_path = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ":" + m_path);
    }
    void TearDown() override
    {
        qputenv("PATH", m_path);
        SetTransferTimeLimit(30000);
        LibraryTest::TearDown();
    }
    // Each opening as "working folder|argument", once `expected` of them have come (the
    // opener runs on its own; at most 10 seconds are given).
    QStringList Opened(int expected = 0) const
    {
        QStringList lines;
        QDeadlineTimer deadline(10000);
        do {
            QFile f(m_log);
            if (f.open(QIODevice::ReadOnly))
                lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
            if (lines.size() >= expected)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        } while (!deadline.hasExpired());
        return lines;
    }
    QStringList Prompts() const
    {
        QStringList p;
        for (const auto &b : boxes)
            p << b.prompt;
        return p;
    }

    FakeService fake;
    TavolyPostCode o;

private:
    QString m_log;
    QByteArray m_path;
};

} // namespace

TEST_F(Pages, MapAndDirectoryAddressesFromTheService)
{
    struct Case {
        const char *member;
        QVariantList args;
        QString zoom;  // "" : no request is sent
    };
    const Case cases[] = {
        {"GetUrlforPrefuredMapArea", {"KV1 2AB"}, "Area"},
        {"GetUrlforPrefuredMapStreet", {"KV12 3CD"}, "Street"},
        {"GetUrlforPrefuredMapDistrict", {"Q1 4EF"}, "District"},
        {"GetUrlforPrefuredMapStreet", {"KV1A"}, ""},            // four characters
        {"GetUrlforPrefuredMapArea", {"KV12 3CDX9"}, ""},        // nine characters
        {"GetUrlforPrefuredMapArea", {""}, ""},
        {"GetUrlDirectoryOfService", {"Dunmere", "plumbers"}, ":plumbers"},
        {"GetUrlDirectoryOfService", {"KV1 2AB", "a&b", "Trades"}, "Trades:a&b"},
        {"GetUrlDirectoryOfService", {"Harrowfield", "plumbers"}, ""},  // a town of more than 8
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.member);
        fake.clearRequests();
        QVariantList args = c.args;
        QVariant result;
        ASSERT_EQ(InvokeMember(o, c.member, InvokeKind::Method, args, result).status, InvokeStatus::Ok);
        if (c.zoom.isEmpty()) {
            EXPECT_EQ(result.toString(), "");
            EXPECT_TRUE(fake.requests().isEmpty());
            continue;
        }
        ASSERT_EQ(fake.requests().size(), 1);
        const auto request = fake.requests().first();
        EXPECT_EQ(request.path, "/xmlservice/GetUrlforPrefuredMap.aspx");
        EXPECT_EQ(request.value("postcode"), c.args[0].toString());
        EXPECT_EQ(request.value("zoomlevel"), c.zoom);
        EXPECT_EQ(request.value("COM"), "1");
        EXPECT_FALSE(request.has("datakey"));
        EXPECT_EQ(result.toString(), fake.baseUrl() + "/maps/" + c.zoom + ".htm");
    }
    // The map request leaves the result properties alone.
    o.General_confirm = true;
    o.General_errormessage = QStringLiteral("kept");
    o.GetUrlforPrefuredMapArea(QStringLiteral("KV1 2AB"));
    EXPECT_TRUE(o.General_confirm);
    EXPECT_EQ(o.General_errormessage, "kept");
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(Pages, AFreshInstanceAsksTheDefaultService)
{
    TavolyPostCode fresh;
    EXPECT_EQ(fresh.GetUrlforPrefuredMapStreet(QStringLiteral("KV1")), "");
    EXPECT_EQ(fresh.ServerURL, DefaultServiceURL());
}

TEST_F(Pages, DisplayOpensOnlyWebAddressesFromTheService)
{
    EXPECT_EQ(o.DisplayPrefuredMapStreet(QStringLiteral("KV1 2AB")), "");
    ASSERT_EQ(Opened(1).size(), 1);
    EXPECT_TRUE(Opened().at(0).endsWith("|" + fake.baseUrl() + "/maps/Street.htm"));
    EXPECT_TRUE(boxes.isEmpty());

    // An address of another kind is not handed to the opener.
    fake.setReply("/xmlservice/GetUrlforPrefuredMap.aspx", "<url>file:///etc/passwd</url>");
    o.DisplayDirectoryOfService(QStringLiteral("KV1 2AB"), QStringLiteral("x"));
    fake.setReply("/xmlservice/GetUrlforPrefuredMap.aspx", "<url>/usr/bin/xterm</url>");
    o.DisplayPrefuredMapArea(QStringLiteral("KV1 2AB"));
    // No answer: no address, and the box says so with nothing after it.
    fake.setBehaviour("", FakeBehaviour::Drop);
    o.DisplayPrefuredMapDistrict(QStringLiteral("KV1 2AB"));
    // An empty postcode does nothing at all.
    o.DisplayPrefuredMapDistrict(QString());
    EXPECT_EQ(Opened().size(), 1);
    EXPECT_EQ(Prompts(), QStringList({"Unable to open file:///etc/passwd", "Unable to open /usr/bin/xterm", "Unable to open "}));
    for (const auto &b : boxes) {
        EXPECT_EQ(b.buttons, korval::vbOKOnly);
        EXPECT_EQ(b.title, "");
    }
}

TEST_F(Pages, AccountPages)
{
    o.ShowAccountAdminPage();
    EXPECT_EQ(o.General_accountadminpage, "https://lookup.tavolypostcode.example/WebAccountLogin.aspx");
    // A reply that carried its own page decides.
    o.General_accountadminpage = QStringLiteral("https://accounts.test/mine.aspx");
    o.ShowAccountAdminPage();
    o.OpenAnAccountAndLinkToResellerForInternalUse();
    o.SetResellerID(42);
    o.OpenAnAccountAndLinkToResellerForWebUse();
    QVariantList none;
    QVariant result;
    ASSERT_EQ(InvokeMember(o, "OpenAnAccountAndLinkToResellerForWebAndInternalUse", InvokeKind::Method, none, result).status,
              InvokeStatus::Ok);
    const QString page = fake.baseUrl() + "/A2CustomerAccount/WebAccountCreateFromReseller.aspx";
    QStringList arguments;
    for (const QString &line : Opened(5))
        arguments << line.section(u'|', 1);
    // The openers run side by side, so their lines may come in any order.
    arguments.sort();
    QStringList expected{"https://lookup.tavolypostcode.example/WebAccountLogin.aspx", "https://accounts.test/mine.aspx",
                         page + "?r=I&id=0", page + "?r=W&id=42", page + "?r=&id=42"};
    expected.sort();
    EXPECT_EQ(arguments, expected);
    EXPECT_TRUE(fake.requests().isEmpty());
    EXPECT_TRUE(boxes.isEmpty());

    // The login page is a setting.
    QString login = fake.baseUrl() + QStringLiteral("/Login.aspx");
    ASSERT_TRUE(korval::SetKeyValue(korval::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Adrello"),
                                    QStringLiteral("LibraryAccountLoginPage"), login));
    TavolyPostCode fresh;
    fresh.ShowAccountAdminPage();
    EXPECT_EQ(fresh.General_accountadminpage, login);
    EXPECT_TRUE(Opened(6).last().endsWith("|" + login));
}

TEST_F(Pages, AccountPageAfterADemonstrationSearch)
{
    TavolyPostCode local;
    local.LMSetDataPath(QStringLiteral(KORVAL_SAMPLE_DATA_DIR));
    QString text = QStringLiteral("ZZ99");
    ASSERT_TRUE(local.GetFullAddressToList(text));
    local.General_accountadminpage.replace(QLatin1String("WebAccountLogin"), QLatin1String("Other"));
    local.ShowAccountAdminPage();
    ASSERT_EQ(Opened(1).size(), 1);
    EXPECT_TRUE(Opened().at(0).endsWith("|" + local.General_accountadminpage));
}

TEST_F(Pages, DisplayWebPageOpensDocumentsInTheirFolder)
{
    const QString folder = TempPath(QStringLiteral("docs"));
    QDir().mkpath(folder);
    QFile doc(QDir(folder).filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    doc.write("x");
    doc.close();
    QVariantList args{QDir(folder).filePath(QStringLiteral("notes.txt"))};
    QVariant result = 5;
    ASSERT_EQ(InvokeMember(o, "DisplayWebPage", InvokeKind::Method, args, result).status, InvokeStatus::Ok);
    EXPECT_FALSE(result.isValid());
    o.DisplayWebPage(QStringLiteral("http://127.0.0.1:9/page?a=1&b=2"));
    o.DisplayWebPage(QStringLiteral("javascript:alert(1)"));
    o.DisplayWebPage(QString());
    // A document that is not there: one box in the library's words, also for a log file.
    o.DisplayWebPage(QDir(folder).filePath(QStringLiteral("missing.log")));
    QStringList opened = Opened(2);
    opened.sort();  // the two openers run side by side
    QStringList expected{QDir(folder).canonicalPath() + "|notes.txt", QDir::currentPath() + "|http://127.0.0.1:9/page?a=1&b=2"};
    expected.sort();
    EXPECT_EQ(opened, expected);
    EXPECT_EQ(Prompts(), QStringList({"Unable to open javascript:alert(1)", "Unable to open ",
                                      "Unable to open " + QDir(folder).filePath(QStringLiteral("missing.log"))}));
}

TEST_F(Pages, DisplayWebPageRunsNothingAndTakesOnlyStrictWebAddresses)
{
    // A script that would leave a mark if anything ran it, with and without its execute bit
    // (the opener gets neither: one is a program, and a program is never opened), and a
    // link to it.
    const QString folder = TempPath(QStringLiteral("scripts"));
    QDir().mkpath(folder);
    const QString mark = TempPath(QStringLiteral("ran"));
    const QString script = QDir(folder).filePath(QStringLiteral("page.sh"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\ntouch '" + mark.toUtf8() + "'\n");
    f.close();
    const QString other = QDir(folder).filePath(QStringLiteral("other.sh"));
    ASSERT_TRUE(QFile::copy(script, other));
    ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOther));
    const QString link = QDir(folder).filePath(QStringLiteral("page.htm"));
    ASSERT_TRUE(QFile::link(script, link));
    // Files an opener may run although nobody may execute them: a script, a launcher entry, and
    // a program under a document's name.
    const QString plainScript = QDir(folder).filePath(QStringLiteral("plain.sh"));
    ASSERT_TRUE(QFile::copy(script, plainScript));
    ASSERT_TRUE(QFile::setPermissions(plainScript, QFile::ReadOwner | QFile::WriteOwner));
    const QString entry = QDir(folder).filePath(QStringLiteral("page.desktop"));
    QFile e(entry);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    e.write("[Desktop Entry]\nType=Application\nName=Page\nExec=touch '" + mark.toUtf8() + "'\n");
    e.close();
    const QString program = QDir(folder).filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), program));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner));

    const QStringList refused{script, other, link, plainScript, entry, program, folder, QStringLiteral("file://") + script,
                              QStringLiteral("http://127.0.0.1:9/a page"), QStringLiteral("http:///no-host"),
                              QStringLiteral("ftp://127.0.0.1/x")};
    for (const QString &address : refused) {
        QVariantList args{address};
        QVariant result;
        ASSERT_EQ(InvokeMember(o, "DisplayWebPage", InvokeKind::Method, args, result).status, InvokeStatus::Ok);
    }
    QStringList expected;
    for (const QString &address : refused)
        expected << "Unable to open " + address;
    EXPECT_EQ(Prompts(), expected);
    // A page that opens afterwards shows the opener works; nothing was handed to it before,
    // and the script never ran (a start would have left its mark within the opener's two
    // seconds of verdict).
    o.DisplayWebPage(QStringLiteral("https://127.0.0.1:9/page"));
    EXPECT_EQ(Opened(1), QStringList({QDir::currentPath() + "|https://127.0.0.1:9/page"}));
    QDeadlineTimer deadline(2000);
    while (!deadline.hasExpired() && !QFile::exists(mark))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(QFile::exists(mark));
}
