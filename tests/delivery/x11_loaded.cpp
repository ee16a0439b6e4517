// Addresses full of characters the keyboard layout lacks, typed into real programs while the
// machine is loaded (busy loops on every processor, started and stopped by the test): the
// keyboard is made ready for the whole delivery ahead of its pause, as the key delivery does,
// then each part is typed; twenty times per program, nothing lost or changed.
#include "delivery/keyscript.h"
#include "delivery/sendkeys.h"
#include "platform/x11/injector.h"
#include "platform/x11/windows.h"
#include "tests/support/targets/target_program.h"
#include "tests/support/targets/web_targets.h"

#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using korval::testing::ForeignWindow;
using korval::testing::FormRecorder;
using korval::testing::TargetProgram;

namespace {

const QStringList kParts{
    QString::fromUtf8("Ölberg-sur-Mer, Øster Allé 5"),
    QString::fromUtf8("Žižkovská 12, Příbram"),
    QString::fromUtf8("Οδός Αθηνάς 7, Θεσσαλονίκη"),
    QString::fromUtf8("ул. Пушкина, д. 10, Москва"),
};

// Busy loops, one per processor, for the life of the object; each ended by its own process.
class MachineLoad {
public:
    MachineLoad()
    {
        const int n = std::max(2, QThread::idealThreadCount());
        for (int i = 0; i < n; ++i) {
            auto loop = std::make_unique<QProcess>();
            loop->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            if (loop->waitForStarted(5000))
                loops_.push_back(std::move(loop));
        }
    }
    ~MachineLoad()
    {
        for (auto &loop : loops_) {
            loop->kill();
            loop->waitForFinished(5000);
        }
    }
    size_t Count() const { return loops_.size(); }

private:
    std::vector<std::unique_ptr<QProcess>> loops_;
};

class LoadedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        korval::SetKeyTarget(0);
        korval::SetSendKeysOptions({});
    }
    void TearDown() override { korval::SetKeyTarget(0); }

    // The delivery's order: the keyboard made ready for every part, then the parts (the
    // delivery's pause between them is left out: nothing waits for it).
    static bool Deliver(const QStringList &parts, const QString &between, QString *error)
    {
        if (!korval::x11::PrepareKeys(parts.join(QString()), korval::x11::ActiveWindow(), error))
            return false;
        bool ok = true;
        for (qsizetype i = 0; i < parts.size() && ok; ++i)
            ok = korval::SendKeyString(korval::EscapeKeyScriptText(parts.at(i)) +
                                           (i + 1 < parts.size() ? between : QString()),
                                       error);
        korval::x11::EndPreparedKeys();
        return ok;
    }
};

TEST_F(LoadedTest, TerminalReceivesEveryCharacterTwentyTimes)
{
    auto terminal = TargetProgram::StartRecorder(QStringLiteral("Loaded Recorder"), true);
    ASSERT_TRUE(terminal);
    MachineLoad load;
    ASSERT_GT(load.Count(), 0u);
    const QByteArray expected = kParts.join(QStringLiteral(" ")).toUtf8();
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        QString error;
        ASSERT_TRUE(Deliver(kParts, QStringLiteral(" "), &error)) << error.toStdString();
        EXPECT_EQ(QString::fromUtf8(terminal->ReadBytes(int(expected.size()), 15000)).toStdString(),
                  QString::fromUtf8(expected).toStdString());
    }
}

// zenity's entry dialog (GTK 3): Enter in its entry is its OK, and it prints the text.
class GtkEntry {
public:
    explicit GtkEntry(const QString &title)
    {
        process_.start(QStringLiteral("zenity"), {QStringLiteral("--entry"), QStringLiteral("--title"), title,
                                                  QStringLiteral("--text"), QStringLiteral("Address")});
        // Ready once it is in front with the focus in its entry (GTK puts the focus there, and
        // selects the entry's text, a moment after the window is shown).
        ready_ = process_.waitForStarted(10000) && korval::testing::WaitFor([&] {
            const auto active = korval::x11::ActiveWindow();
            if (active == 0 || korval::x11::WindowTitle(active) != title)
                return false;
            const korval::x11::CapturedWindowInfo info = korval::x11::CaptureWindowInfo();
            return info.FocusFieldLeft != 0 || info.FocusFieldTop != 0;
        }, 30000);
    }
    ~GtkEntry()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool Ready() const { return ready_; }
    // What it printed once it ended (without the line break); "" when it did not end in time.
    QString WaitForOutput(int timeoutMs)
    {
        if (!process_.waitForFinished(timeoutMs))
            return QString();
        return QString::fromUtf8(process_.readAllStandardOutput()).chopped(1);
    }

private:
    QProcess process_;
    bool ready_ = false;
};

TEST_F(LoadedTest, GtkEntryReceivesEveryCharacterTwentyTimes)
{
    MachineLoad load;
    ASSERT_GT(load.Count(), 0u);
    const QString expected = kParts.join(QStringLiteral(" "));
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        GtkEntry entry(QStringLiteral("Loaded entry %1").arg(run));
        ASSERT_TRUE(entry.Ready());
        QString error;
        ASSERT_TRUE(Deliver(kParts, QStringLiteral(" "), &error)) << error.toStdString();
        ASSERT_TRUE(korval::SendKeyString(QStringLiteral("~"), &error)) << error.toStdString();
        EXPECT_EQ(entry.WaitForOutput(20000).toStdString(), expected.toStdString());
    }
}

// The front window is titled `title` and has a focused field (through the accessibility bus).
bool FrontIsReady(const QString &title)
{
    const auto active = korval::x11::ActiveWindow();
    if (active == 0 || korval::x11::WindowTitle(active) != title)
        return false;
    const korval::x11::CapturedWindowInfo info = korval::x11::CaptureWindowInfo();
    return info.FocusFieldLeft != 0 || info.FocusFieldTop != 0;
}

TEST_F(LoadedTest, ChromiumFieldReceivesEveryCharacterTwentyTimes)
{
    auto recorder = FormRecorder::Start(QStringLiteral("line1"));
    ASSERT_TRUE(recorder);
    auto browser = ForeignWindow::StartChromium(recorder->FormUrl(), QStringLiteral("Order form"), true);
    ASSERT_TRUE(browser);
    MachineLoad load;
    ASSERT_GT(load.Count(), 0u);
    const QString expected = kParts.join(QStringLiteral(" "));
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        // The form, empty, with the focus in its first line: at first, and after each
        // submission (which answers with the form again).
        const QString title = run == 0 ? QStringLiteral("Order form") : QStringLiteral("Received %1").arg(run);
        ASSERT_TRUE(korval::testing::WaitFor([&] { return FrontIsReady(title); }, 60000));
        QString error;
        ASSERT_TRUE(Deliver(kParts, QStringLiteral(" "), &error)) << error.toStdString();
        ASSERT_TRUE(korval::SendKeyString(QStringLiteral("~"), &error)) << error.toStdString();
        ASSERT_TRUE(korval::testing::WaitFor([&] { return recorder->Submissions().size() == run + 1; }, 60000));
        const QString line1 = recorder->Submissions().last().split(u'|').value(1);
        EXPECT_EQ(line1.toStdString(), (QStringLiteral("line1=") + expected).toStdString());
    }
}

} // namespace
