// korval-fakeservice: the fake lookup service as a program, to run the main program or the
// library against by hand.
//
//   korval-fakeservice [--port N] [--fixtures DIR] [--account COID:PASSWORD]... [--datakey KEY]...
//                      [--tls CERTIFICATE KEY]
// (--tls: https with this certificate and key, PEM files)
//
// Prints the base URL, then serves until it is stopped.
#include "tests/support/fakeservice/fakeservice.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    korval::test::FakeService fake;
    quint16 port = 0;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const QString next = i + 1 < args.size() ? args.at(i + 1) : QString();
        if (arg == u"--port") {
            port = quint16(next.toUInt());
            ++i;
        } else if (arg == u"--fixtures") {
            fake.setFixtureFolder(next);
            ++i;
        } else if (arg == u"--account") {
            const qsizetype colon = next.indexOf(u':');
            korval::test::FakeAccount account;
            account.COID = next.left(colon).toInt();
            account.Password = next.mid(colon + 1);
            account.CO_COMPANY = QStringLiteral("Test Company");
            fake.addAccount(account);
            ++i;
        } else if (arg == u"--datakey") {
            fake.addDataKey(next);
            ++i;
        } else if (arg == u"--tls" && i + 2 < args.size()) {
            if (!fake.setTls(next, args.at(i + 2))) {
                std::fprintf(stderr, "korval-fakeservice: cannot read the certificate or key\n");
                return 1;
            }
            i += 2;
        } else {
            std::fprintf(stderr, "usage: korval-fakeservice [--port N] [--fixtures DIR] "
                                 "[--account COID:PASSWORD]... [--datakey KEY]... [--tls CERTIFICATE KEY]\n");
            return 2;
        }
    }
    if (!fake.start(port)) {
        std::fprintf(stderr, "korval-fakeservice: cannot listen on 127.0.0.1:%u\n", unsigned(port));
        return 1;
    }
    std::printf("%s\n", qPrintable(fake.baseUrl()));
    std::fflush(stdout);
    QObject::connect(&fake, &korval::test::FakeService::requestReceived, [](const korval::test::FakeRequest &r) {
        std::fprintf(stderr, "%s %s\n", r.method.constData(), qPrintable(r.path));
    });
    return app.exec();
}
