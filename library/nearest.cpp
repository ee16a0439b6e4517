// The nearest-points list: the caller's points within a radius of a target postcode, nearest
// first. Entries are texts that begin with the zero-padded distance, so sorting the texts
// sorts by distance.
#include "common/text.h"
#include "library/distance.h"
#include "library/tavolypostcode.h"

#include <algorithm>

namespace korval::library {

namespace {

constexpr int32_t NearestGrowth = 1000;
constexpr double DegreesPerKm = 0.0091;

} // namespace

void QuickSortStrings(QStringList &list, int low, int high)
{
    // An introspective sort: the same ascending order as a quicksort with a random pivot,
    // without its quadratic time and deep recursion on many equal entries.
    low = std::max(low, 0);
    high = std::min(high, int(list.size()) - 1);
    if (low >= high)
        return;
    std::sort(list.begin() + low, list.begin() + high + 1,
              [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
}

bool TavolyPostCode::Nearest_StartList(QString &TargetPostcode, double WithInKm, double &Longtitude,
                                       double &Latitude, double &Difference)
{
    if (!GetPostZonAddressRecord(TargetPostcode))
        return false;
    // A target without a position has nothing to measure from: it is not taken.
    if (PostZon_Longitude_wgs84.trimmed().isEmpty() || PostZon_Latitude_wgs84.trimmed().isEmpty())
        return false;
    Difference = WithInKm * DegreesPerKm;
    m_nearestLongitude = LeadingNumber(PostZon_Longitude_wgs84.trimmed());
    m_nearestLatitude = LeadingNumber(PostZon_Latitude_wgs84.trimmed());
    Longtitude = m_nearestLongitude;
    Latitude = m_nearestLatitude;
    m_nearestRadius = WithInKm;
    m_nearestCount = 0;
    m_nearestCapacity = NearestGrowth;
    m_nearestList = QStringList(qsizetype(NearestGrowth) + 1, QString());
    return true;
}

bool TavolyPostCode::Nearest_AddToList(double Longtitude, double Latitude, const QString &YouData1,
                                       const QString &YouData2, const QString &YouData3)
{
    // No list started (or the list has been ended): there is nowhere to put the point.
    if (m_nearestCount >= m_nearestList.size())
        return false;
    const double km = GetDistance(m_nearestLatitude, m_nearestLongitude, Latitude, Longtitude);
    if (!(km <= m_nearestRadius))
        return false;
    m_nearestList[m_nearestCount] = QString::asprintf("%08.2f", km) + QLatin1Char('|') + YouData1 + QLatin1Char('|')
                                  + YouData2 + QLatin1Char('|') + YouData3 + QLatin1Char('|') + NumberText(Longtitude)
                                  + QLatin1Char('|') + NumberText(Latitude);
    ++m_nearestCount;
    if (m_nearestCount > m_nearestCapacity) {
        m_nearestCapacity += NearestGrowth;
        m_nearestList.resize(qsizetype(m_nearestCapacity) + 1);
    }
    return true;
}

int32_t TavolyPostCode::Nearest_GetNumberOfRecordsReturned()
{
    QuickSortStrings(m_nearestList, 0, m_nearestCount);
    return m_nearestCount;
}

bool TavolyPostCode::Nearest_GetRecord(int32_t x, double &distance, double &Longtitude, double &Latitude,
                                       QString &YouData1, QString &YouData2, QString &YouData3) const
{
    if (x > m_nearestCount)
        return false;
    // A position outside the list (below 0, or after the list was ended) reads as an empty entry.
    QString entry = x >= 0 && x < m_nearestList.size() ? m_nearestList.at(x) : QString();
    entry += QLatin1Char('|');
    const QStringList fields = entry.split(QLatin1Char('|'));
    auto field = [&fields](int i) { return i < fields.size() ? fields.at(i) : QString(); };
    distance = LeadingNumber(field(0));
    YouData1 = field(1);
    YouData2 = field(2);
    YouData3 = field(3);
    Longtitude = LeadingNumber(field(4));
    Latitude = LeadingNumber(field(5));
    return true;
}

void TavolyPostCode::Nearest_EndList()
{
    m_nearestList = QStringList{QString()};
}

} // namespace korval::library
