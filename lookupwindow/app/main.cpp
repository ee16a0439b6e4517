// The main program: a resident program without a visible window until it is called up.
#include "lookupwindow/startup.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    // The command line as one text, as the start procedure reads it.
    const QString commandLine = app.arguments().mid(1).join(QLatin1Char(' '));
    if (!korval::lookupwindow::Main(commandLine))
        return 0;
    return app.exec();
}
