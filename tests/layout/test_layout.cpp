// Every form and dialog of the main program and the library, reached as the user reaches it,
// must read whole: no two visible controls side by side overlap, every text has its room and
// every record box holds 30 average characters. CTest runs it with the default font and again
// at QT_SCALE_FACTOR=1.25.
#include "tests/layout/formwalk.h"
#include "tests/layout/layoutcheck.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace korval::testing;

TEST(Layout, EveryFormReadsWhole)
{
    QStringList visited;
    QString error;
    const bool walked = WalkForms([&](const QString &name, QWidget *window, const QStringList &boxes) {
        visited << name;
        const QStringList problems = LayoutProblems(window, boxes);
        EXPECT_TRUE(problems.isEmpty()) << name.toStdString() << " ("
                                        << window->width() << "x" << window->height() << "):\n  "
                                        << problems.join(QStringLiteral("\n  ")).toStdString();
    }, &error);
    EXPECT_TRUE(walked) << error.toStdString() << " after " << visited.join(u' ').toStdString();
    for (const char *form : {"main-first-callup", "main-service-list", "main-local-list", "advanced-panel",
                             "advanced-panel-second", "definitions-editor-tab1", "account-open",
                             "library-find-address", "library-find-address-advanced", "local-data-manager"})
        EXPECT_TRUE(visited.contains(QLatin1String(form))) << form;
}
