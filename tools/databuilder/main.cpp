// korval-databuilder: writes the local address data files from CSV files.
//   korval-databuilder --addresses FILE --postzon FILE --output FOLDER [--date YYYYMMDD]
#include "tools/databuilder/builder.h"

#include <QCoreApplication>
#include <QDate>
#include <QStringList>

#include <cstdio>
#include <malloc.h>

int main(int argc, char **argv)
{
    // The reading threads hand their memory to the main thread: one shared heap keeps freed
    // memory in use instead of spread over a heap per thread.
    mallopt(M_ARENA_MAX, 2);
    QCoreApplication app(argc, argv);
    korval::databuilder::BuildOptions options;
    options.date = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString &name = args[i], &value = args[i + 1];
        if (name == QLatin1String("--addresses"))
            options.addressesCsv = value;
        else if (name == QLatin1String("--postzon"))
            options.postzonCsv = value;
        else if (name == QLatin1String("--output"))
            options.outputFolder = value;
        else if (name == QLatin1String("--date"))
            options.date = value;
        else {
            std::fprintf(stderr, "korval-databuilder: unknown option %s\n", qPrintable(name));
            return 2;
        }
    }
    if (args.size() % 2 == 0 || options.outputFolder.isEmpty()
        || (options.addressesCsv.isEmpty() && options.postzonCsv.isEmpty())) {
        std::fprintf(stderr, "usage: korval-databuilder --addresses FILE --postzon FILE --output FOLDER [--date YYYYMMDD]\n");
        return 2;
    }
    const auto result = korval::databuilder::BuildDataFiles(options);
    if (!result.ok) {
        std::fprintf(stderr, "korval-databuilder: %s\n", qPrintable(result.error));
        return 1;
    }
    std::printf("%lld address rows, %lld postcodes, %lld postcode geography rows\n", qlonglong(result.addressRows),
                qlonglong(result.postcodes), qlonglong(result.postzonRows));
    return 0;
}
