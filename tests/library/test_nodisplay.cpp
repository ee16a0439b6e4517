// A caller in C with no display: each member that needs a window fails as a call, with a
// reason the caller can read, and says so on standard error.
#include "library_fixture.h"

#include <QProcess>
#include <QProcessEnvironment>

using korval::library::testing::LibraryTest;

namespace {

class NoDisplay : public LibraryTest {
protected:
    struct Run {
        QString out;
        QString err;
    };
    Run Caller(const QStringList &args)
    {
        QProcess caller;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        caller.setProcessEnvironment(env);
        caller.setWorkingDirectory(DataFolder());
        caller.start(QStringLiteral(KORVAL_C_DIALOG_CALLER), args);
        EXPECT_TRUE(caller.waitForFinished(60000));
        return {QString::fromUtf8(caller.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(caller.readAllStandardError())};
    }
};

} // namespace

TEST_F(NoDisplay, EachDialogFailsWithAReadableResult)
{
    struct Case {
        QStringList args;
        QString what;
    };
    const QString service = QStringLiteral("http://127.0.0.1:9");
    const Case cases[] = {
        {{"plain", service, "KV1 2AB"}, "The find-an-address dialog"},
        {{"adv", service, "ADV", DataFolder()}, "The find-an-address dialog"},
        {{"update", QStringLiteral(KORVAL_SAMPLE_DATA_DIR)}, "The update's choice dialog"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.args.join(' ')));
        const Run run = Caller(c.args);
        const QString reason = c.what + " cannot be shown: no X display can be reached (DISPLAY is not set or the "
                                        "display refused the connection)";
        // TPC_CALL_FAILED with the reason as the result's text.
        EXPECT_EQ(run.out, "result=3 value=-1 line1= postcode= text=" + reason);
        EXPECT_TRUE(run.err.contains(reason)) << qPrintable(run.err);
    }
}
