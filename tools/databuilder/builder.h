// The address data builder: writes the three local data files (PAF_FULL.dat,
// PAF_THOURGHFARE.dat, PAF_POSTZON.dat) from plain CSV files.
//
// Addresses (one row per premise, UTF-8, a header line naming the columns, any order):
//   postcode, organisation, building, number, street, locality, town, county, country,
//   mailsort, delivery_point_suffix, small_org
// Postcode geography (one row per postcode):
//   postcode, introduction_date, grid_east, grid_north, county, district, ward, user_type,
//   grid_status, country, ward_status, nhs_code, nhs_region, longitude, latitude, os_reference
// Only postcode is required; a missing column reads as empty. Fields may be quoted with "
// (a doubled "" inside a quoted field is one "). Every row has as many fields as the header;
// the text is UTF-8 (a byte order mark at the start is allowed).
//
// The files are read as a stream and written in postcode order, each in one transaction into
// a temporary file beside its place; only when every file is complete do they replace the old
// ones. A malformed row (an unclosed quote, a wrong number of fields, a postcode that is not
// one, a number that is not one, text that is not UTF-8) stops the build with the file, the
// line and the reason, and the folder keeps its old files. Every premise's record carries the
// values of its own row.
//
// The address rows are put in postcode order in a bounded working set: rows are gathered in
// memory up to half the working set, sorted, and, when the file holds more, written as sorted
// runs to a temporary file in the output folder and merged from there. That file has no name
// in the folder (it is gone as soon as the builder ends, however it ends); the temporary data
// files are removed when the build fails or is cancelled.
#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace korval::databuilder {

// What a build is doing, for a display of its progress on another thread.
struct BuildProgress {
    // Called on the building thread when a stage begins ("reading addresses.csv", "sorting",
    // "writing", "indexing", ...); the counters start again at 0.
    std::function<void(const QString &stage)> stageBegins;
    std::atomic<qint64> rows{0};   // rows of the current stage done so far
    std::atomic<qint64> total{0};  // rows the current stage has to do; 0 when not known
};

struct BuildOptions {
    QString addressesCsv;  // "" writes no full-address and street files
    QString postzonCsv;    // "" writes no PostZon file
    QString outputFolder;
    QString date;          // the date of the data, YYYYMMDD (the version row)
    // The memory the address rows may take while they are put in order; more rows than that
    // go through the temporary file.
    qint64 workingSetBytes = qint64(64) << 20;
    const std::atomic<bool> *cancel = nullptr;  // when it turns true the build stops
    BuildProgress *progress = nullptr;
};

struct BuildResult {
    bool ok = false;
    bool cancelled = false;
    QString error;
    qint64 addressRows = 0;
    qint64 postcodes = 0;  // postcodes of the full-address file
    qint64 postzonRows = 0;
    int sortedRuns = 0;    // runs written to the temporary file (0: the rows fitted in memory)
};

BuildResult BuildDataFiles(const BuildOptions &options);

// The key form of a postcode in the data files: upper case, the outward code in four
// characters, then the inward code ("KV1 2AB" stays, "KV12 3AB" gives "KV123AB"); "" for a
// text that is not a postcode (the rule of common/postcode.h).
std::string PostcodeKey(std::string_view postcode);

} // namespace korval::databuilder
