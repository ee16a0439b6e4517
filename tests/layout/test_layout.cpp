// Every form and dialog of the main program and the library, reached as the user reaches it,
// must read whole (see layoutcheck.h): no two visible controls side by side overlap, every text
// has its room, wrapped text breaks between words, every box shows its text and has room for
// what it holds, Tab moves on from every multi-line box, and each window fits the screen and
// keeps its size from state to state. CTest runs it at QT_SCALE_FACTOR 1, 1.25 and 1.5 on a
// 1280x800 screen.
#include "tests/layout/formwalk.h"
#include "tests/layout/layoutcheck.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace korval::testing;

TEST(Layout, EveryFormReadsWhole)
{
    QStringList visited;
    QString error;
    WindowSizes sizes;
    const bool walked = WalkForms([&](const QString &name, QWidget *window, const BoxRoles &boxes) {
        visited << name;
        const QStringList problems = LayoutProblems(window, boxes) + sizes.Changes(window, name);
        EXPECT_TRUE(problems.isEmpty()) << name.toStdString() << " ("
                                        << window->width() << "x" << window->height() << "):\n  "
                                        << problems.join(QStringLiteral("\n  ")).toStdString();
    }, &error);
    EXPECT_TRUE(walked) << error.toStdString() << " after " << visited.join(u' ').toStdString();
    for (const char *form : {"main-first-callup", "main-service-list", "main-local-list", "advanced-panel",
                             "advanced-panel-second", "definitions-editor-tab1", "account-open",
                             "library-find-address", "library-find-address-advanced",
                             "library-find-address-advanced-results", "main-street-panel",
                             "main-local-street-panel", "main-record", "local-data-manager"})
        EXPECT_TRUE(visited.contains(QLatin1String(form))) << form;
}
