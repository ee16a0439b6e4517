// Great-circle distance between two latitude/longitude points (spherical law of cosines), and
// the sort and number reading of the nearest-points list.
#pragma once

#include <QString>
#include <QStringList>

namespace korval::library {

class zDistance {
public:
    // Degrees in; the unit "K" gives kilometres, "N" nautical miles, anything else statute miles.
    static double distance(double lat1, double lon1, double lat2, double lon2, const QString &unit);
    static double acos(double x);
    static double deg2rad(double deg);
    static double rad2deg(double rad);
};

// Sorts positions `low` to `high` of the list in ascending ordinal (character-code) order.
void QuickSortStrings(QStringList &list, int low, int high);

} // namespace korval::library
