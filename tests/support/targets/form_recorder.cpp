// korval_form_recorder: a small web server on 127.0.0.1 for the tests that type into a browser.
// It serves one address form and records every submission of it.
//
//   korval_form_recorder --out FILE [--focus NAME]
//
// GET /form      the form "Order form": boxes company, line1, line2, town, county, postcode
//                (in this order) and a submit button; the box NAME (default line1) has the
//                focus when the page has loaded
// GET /message   the page "New message": one-line boxes to and subject, empty, and a text area
//                body holding "Dear Sir" and a line break, which has the focus, as a mail
//                composed in a browser shows it
// GET /submit?.. the submission: one line appended to FILE per request, the fields in form
//                order as "name=value" joined by "|" (values decoded, UTF-8), then the form
//                again, empty, titled "Received N" (N submissions so far)
//
// Once it listens it prints "READY <port>" and a line break. It ends on SIGTERM.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <csignal>
#include <cstdio>

namespace {

const char *const kFields[] = {"company", "line1", "line2", "town", "county", "postcode"};
const char *const kLabels[] = {"Company", "Address line 1", "Address line 2", "Town", "County",
                               "Postcode"};

QByteArray FormPage(const QByteArray &focus, const QByteArray &title = "Order form")
{
    QByteArray page = "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title + "</title>"
                      "</head><body><form action=\"/submit\" method=\"get\">";
    for (int i = 0; i < 6; ++i) {
        page += QByteArray("<p><label>") + kLabels[i] + " <input name=\"" + kFields[i] + "\"";
        if (focus == kFields[i])
            page += " autofocus";
        page += "></label></p>";
    }
    return page + "<p><button type=\"submit\">Send</button></p></form></body></html>";
}

const QByteArray kMessagePage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>New message</title></head><body>"
    "<form action=\"/submit\" method=\"get\"><p><label>To <input name=\"to\"></label></p>"
    "<p><label>Subject <input name=\"subject\"></label></p>"
    "<p><textarea name=\"body\" rows=\"12\" cols=\"60\" autofocus>Dear Sir\n</textarea></p>"
    "<p><button type=\"submit\">Send</button></p></form>"
    "<script>const b = document.querySelector('textarea'); b.focus();"
    " b.setSelectionRange(b.value.length, b.value.length);</script></body></html>";

void Answer(QTcpSocket *socket, const QByteArray &status, const QByteArray &body)
{
    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\n"
                  "Content-Length: " + QByteArray::number(body.size()) +
                  "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" + body);
    socket->disconnectFromHost();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::signal(SIGTERM, [](int) { QCoreApplication::exit(0); });
    QCommandLineParser parser;
    QCommandLineOption out(QStringLiteral("out"), QStringLiteral("file of the submissions"),
                           QStringLiteral("FILE"));
    QCommandLineOption focus(QStringLiteral("focus"), QStringLiteral("box with the focus"),
                             QStringLiteral("NAME"), QStringLiteral("line1"));
    parser.addOptions({out, focus});
    parser.process(app);
    const QString outFile = parser.value(out);
    const QByteArray focusName = parser.value(focus).toUtf8();
    const QByteArray page = FormPage(focusName);

    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &page, outFile, focusName] {
                if (!socket->canReadLine() || socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                const QList<QByteArray> request = socket->readLine(8192).trimmed().split(' ');
                const QUrl url(QString::fromLatin1(request.value(1)));
                if (request.value(0) != "GET") {
                    Answer(socket, "405 Method Not Allowed", "");
                } else if (url.path() == u"/form") {
                    Answer(socket, "200 OK", page);
                } else if (url.path() == u"/message") {
                    Answer(socket, "200 OK", kMessagePage);
                } else if (url.path() == u"/submit") {
                    // A form's GET query writes a blank as "+" and a "+" as "%2B".
                    const QUrlQuery query(
                        url.query(QUrl::FullyEncoded).replace(u'+', QStringLiteral("%20")));
                    QStringList line;
                    for (const char *field : kFields)
                        line << QString::fromLatin1(field) + u'=' +
                                    query.queryItemValue(QString::fromLatin1(field),
                                                         QUrl::FullyDecoded);
                    QFile file(outFile);
                    if (file.open(QIODevice::Append)) {
                        file.write(line.join(u'|').toUtf8() + '\n');
                        file.close();
                    }
                    static int received = 0;
                    Answer(socket, "200 OK",
                           FormPage(focusName, "Received " + QByteArray::number(++received)));
                } else {
                    Answer(socket, "404 Not Found", "");
                }
            });
        }
    });
    std::printf("READY %u\n", unsigned(server.serverPort()));
    std::fflush(stdout);
    return app.exec();
}
