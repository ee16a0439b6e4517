#include "library/distance.h"

#include "common/text.h"

#include <cmath>

namespace korval::library {

namespace {
constexpr double Pi = 3.14159265358979;
}

double zDistance::deg2rad(double deg)
{
    return deg * Pi / 180.0;
}

double zDistance::rad2deg(double rad)
{
    return rad * 180.0 / Pi;
}

double zDistance::acos(double x)
{
    // Two identical points can come out a hair beyond +-1 by rounding.
    if (x <= -1.0)
        return Pi;
    if (x >= 1.0)
        return 0.0;
    return Pi / 2.0 - std::atan(x / std::sqrt(1.0 - x * x));
}

double zDistance::distance(double lat1, double lon1, double lat2, double lon2, const QString &unit)
{
    const double theta = lon1 - lon2;
    double d = std::sin(deg2rad(lat1)) * std::sin(deg2rad(lat2))
             + std::cos(deg2rad(lat2)) * std::cos(deg2rad(lat1)) * std::cos(deg2rad(theta));
    d = rad2deg(acos(d));
    const double miles = d * 60.0 * 1.1515;
    const QString u = UpperInvariant(unit);
    if (u == QLatin1String("K"))
        return miles * 1.609344;
    if (u == QLatin1String("N"))
        return miles * 0.8684;
    return miles;
}

} // namespace korval::library
