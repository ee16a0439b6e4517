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

TEST_F(LoadedTest, GtkEntryReceivesEveryCharacterTwentyTimes)
{
    MachineLoad load;
    ASSERT_GT(load.Count(), 0u);
    const QString expected = kParts.join(QStringLiteral(" "));
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        auto form = ForeignWindow::StartZenityForm(QStringLiteral("Loaded form %1").arg(run),
                                                   {QStringLiteral("Address")});
        ASSERT_TRUE(form);
        QString error;
        ASSERT_TRUE(Deliver(kParts, QStringLiteral(" "), &error)) << error.toStdString();
        // The form's OK button: past Cancel.
        ASSERT_TRUE(korval::SendKeyString(QStringLiteral("{TAB}{TAB} "), &error)) << error.toStdString();
        EXPECT_EQ(form->WaitForOutput(20000).toStdString(), expected.toStdString());
    }
}

} // namespace
