// Shared pieces of the service client tests: a temporary installation folder with its own
// settings stores, a recorder that answers the message boxes, fakes of the main program's
// links, and the client objects wired to a fake lookup service on 127.0.0.1.
#pragma once

#include "common/files.h"
#include "common/scrambler.h"
#include "common/system.h"
#include "common/topbox.h"
#include "service/identity.h"
#include "service/servicecontext.h"
#include "service/talktoserver.h"
#include "service/transport.h"
#include "tests/support/fakeservice/fakeservice.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

namespace korval::service::test {

// Every box shown, answered from a queue of answers (the box's default when the queue is
// empty); an optional hook runs before the answer.
class BoxRecorder {
public:
    BoxRecorder()
    {
        SetTopBoxHandler([this](const TopBoxRequest &r) -> QVariant {
            boxes.push_back(r);
            if (hook)
                hook(r);
            if (!answers.empty()) {
                const int a = answers.front();
                answers.pop_front();
                return a;
            }
            return DefaultAnswer(r);
        });
    }
    ~BoxRecorder() { SetTopBoxHandler({}); }
    QStringList prompts() const
    {
        QStringList list;
        for (const TopBoxRequest &r : boxes)
            list << r.prompt;
        return list;
    }
    bool shown(const QString &part) const
    {
        for (const TopBoxRequest &r : boxes)
            if (r.prompt.contains(part))
                return true;
        return false;
    }
    std::vector<TopBoxRequest> boxes;
    std::deque<int> answers;
    std::function<void(const TopBoxRequest &)> hook;
};

struct FakeWindow : MainWindowLink {
    void ShowCannotReachServer() override { ++cannotReach; }
    void SetCaption(const QString &c) override { caption = c; }
    void HideMeNow(bool) override { ++hidden; }
    void HideMainWindow() override { ++hidden; }
    void ShowMainWindow() override { ++shown; }
    void SaveReturnedData(const QString &t) override { returned = t; ++saved; }
    bool GetGeoData() const override { return geo; }
    QString GeoHomePostcode() const override { return home; }
    bool StreetLevelSearches() const override { return street; }
    int cannotReach = 0, hidden = 0, shown = 0, saved = 0;
    QString caption, returned, home;
    bool geo = false, street = false;
};

struct FakeDefs : DefinitionStoreLink {
    double CurrentDefVersionNo() const override { return def; }
    void SetCurrentDefVersionNo(double v) override { def = v; }
    double CurrentProgVersionNo() const override { return prog; }
    void SetCurrentProgVersionNo(double v) override { prog = v; }
    int InterfaceWithDefinitionID() const override { return definitionId; }
    void Save(const QString &d) override { savedText = d; ++saves; }
    void Init() override { ++inits; }
    double def = 12.5, prog = 2.0702;
    int definitionId = 27, saves = 0, inits = 0;
    QString savedText;
};

struct FakeWords : WordingLink {
    QString load(const QString &country, int &domain, bool flag) override
    {
        loads << QStringLiteral("%1/%2/%3").arg(country).arg(domain).arg(flag ? "true" : "false");
        return QStringLiteral("Title");
    }
    void SetLookupWord(const QString &w) override { word = w; }
    QString GenericProgramName() const override { return QStringLiteral("Desktop Postcode Lookup"); }
    QString HomePage() const override { return QStringLiteral("http://home.example/"); }
    QStringList loads;
    QString word;
};

// One installation against one fake service.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_STATE_HOME"})
            qputenv(name, QDir(dir.path()).filePath(QString::fromLatin1(name)).toUtf8());
        qputenv("KORVAL_MACHINE_REGISTRY", QDir(dir.path()).filePath(QStringLiteral("machine")).toUtf8());
        qputenv("KORVAL_USER_REGISTRY", QDir(dir.path()).filePath(QStringLiteral("user")).toUtf8());
        ProgramFolder() = dir.path();
        ProgramTitle() = QStringLiteral("Desktop Tavoly Postcode Lookup");
        ASSERT_TRUE(fake.start());
        context.DataPath = dir.path();
        context.RequestTimeLimitMs = 400;
        context.Settings.AdminServerURL = fake.baseUrl();
        context.Settings.AdminServerURLSecure = QStringLiteral("https://secure.example");
        context.Settings.HelpSiteURL = QStringLiteral("http://help.example");
        context.Settings.HelpSite2URL = QStringLiteral("http://help2.example");
        context.Settings.RemoteSupportURL = QStringLiteral("http://remote.example");
        context.MainWindow = &window;
        context.Definitions = &defs;
        context.Wording = &words;
        context.OpenPage = [this](const QString &a) { opened << a; };
        transport = std::make_unique<HttpTransport>(context);
        identity = std::make_unique<IdentityClass>(context);
        talk = std::make_unique<TalkToServerClass>(context, *transport, *identity);
    }

    void TearDown() override { qunsetenv("SSL_CERT_FILE"); }

    // A second fake service, over https with a certificate of a throwaway authority that this
    // process trusts through SSL_CERT_FILE; the definitions are fetched from it.
    void startSecureFake()
    {
        static korval::test::TestCertificates certs;
        static const bool made = certs.make();
        ASSERT_TRUE(made) << certs.error.toStdString();
        ASSERT_TRUE(secure.setTls(certs.serverCert, certs.serverKey));
        ASSERT_TRUE(secure.start());
        qputenv("SSL_CERT_FILE", certs.caFile.toUtf8());
        talk->AdminServerURLSecure = secure.baseUrl();
    }

    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    QString readFile(const QString &name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Some file of the installation (a log) holds `text`.
    bool logged(const QString &text) const
    {
        for (QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).contains(text))
                return true;
        }
        return false;
    }
    // The last request's target as it reached the service.
    QString lastTarget() const
    {
        const auto r = fake.requests();
        return r.isEmpty() ? QString() : QString::fromLatin1(r.last().target);
    }

    QTemporaryDir dir;
    korval::test::FakeService fake;
    korval::test::FakeService secure;  // started by startSecureFake
    ServiceContext context;
    FakeWindow window;
    FakeDefs defs;
    FakeWords words;
    QStringList opened;
    BoxRecorder boxes;
    std::unique_ptr<HttpTransport> transport;
    std::unique_ptr<IdentityClass> identity;
    std::unique_ptr<TalkToServerClass> talk;
};

inline QString E(const QString &text)
{
    return EncodeText(text);
}

// Runs `step` once a visible top-level widget of that object name is shown (polled from the
// event loop, so it works while a modal dialog waits).
inline void WhenShown(const QString &name, std::function<void(QWidget *)> step)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, name, step] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible()) {
                timer->stop();
                timer->deleteLater();
                step(w);
                return;
            }
    });
    timer->start();
}

// Processes events until the condition holds or `ms` passed.
inline bool WaitFor(const std::function<bool()> &condition, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return condition();
}

} // namespace korval::service::test
