// Great-circle distance between two latitude/longitude points (spherical law of cosines).
#pragma once

#include <QString>

namespace korval::library {

class zDistance {
public:
    // Degrees in; the unit "K" gives kilometres, "N" nautical miles, anything else statute miles.
    static double distance(double lat1, double lon1, double lat2, double lon2, const QString &unit);
    static double acos(double x);
    static double deg2rad(double deg);
    static double rad2deg(double rad);
};

} // namespace korval::library
