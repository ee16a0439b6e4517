#include "lookupwindow/crmdelivery.h"

#include "common/files.h"

#include <QStringList>

namespace korval {

void CrmLink::SetTopic(const QString &topic)
{
    topic_ = topic;
    client_.Disconnect();
}

QString CrmLink::Topic() const
{
    return topic_;
}

bool CrmLink::Open()
{
    if (client_.IsConnected())
        return true;
    const qsizetype bar = topic_.indexOf(u'|');
    if (bar <= 0) {
        error_ = QStringLiteral("no DDE topic set");
        return false;
    }
    if (!client_.Connect(topic_.left(bar), topic_.mid(bar + 1))) {
        error_ = client_.ErrorText();
        return false;
    }
    return true;
}

bool CrmLink::Request(const QString &item, QString &answer)
{
    if (!Open())
        return false;
    if (!client_.Request(item, answer)) {
        error_ = QStringLiteral("DDE request '") + item + QStringLiteral("' on ") + topic_ + QStringLiteral(": ") + client_.ErrorText();
        return false;
    }
    return true;
}

bool CrmLink::Poke(const QString &item, const QString &value)
{
    if (!Open())
        return false;
    if (!client_.Poke(item, value)) {
        error_ = QStringLiteral("DDE poke '") + item + QStringLiteral("' on ") + topic_ + QStringLiteral(": ") + client_.ErrorText();
        return false;
    }
    return true;
}

bool CrmLink::Command(const QString &command, QString &answer)
{
    return Request(command, answer);
}

void CrmLink::SetTimeout(int milliseconds)
{
    client_.SetTimeout(milliseconds);
}

QString CrmLink::ErrorText() const
{
    return error_;
}

bool ACTDDEGetValue(CrmLink &link, const QString &fieldName, QString &value)
{
    link.SetTopic(ActTopic);
    return link.Request(fieldName, value);
}

namespace {

struct FieldValue {
    QString item;
    QString value;
};

bool PokeAll(CrmLink &link, const QList<FieldValue> &pokes)
{
    for (const FieldValue &poke : pokes)
        if (!link.Poke(poke.item, poke.value))
            return false;
    return true;
}

} // namespace

bool SendToACT(CrmLink &link, int index, const CrmAddress &address)
{
    link.SetTopic(ActTopic);
    if (index == 1) {
        QString name;
        if (!ACTDDEGetValue(link, QStringLiteral("Name"), name))
            return false;
        if (name.isEmpty() && !link.Poke(QStringLiteral("Name"), address.company))
            return false;
        return PokeAll(link, {{QStringLiteral("Address"), address.line1},
                              {QStringLiteral("Addr1"), address.line2},
                              {QStringLiteral("Addr2"), address.line3},
                              {QStringLiteral("City"), address.town},
                              {QStringLiteral("State"), address.county},
                              {QStringLiteral("Zip_code"), address.postcode},
                              {QStringLiteral("Country"), address.country}});
    }
    return PokeAll(link, {{QStringLiteral("ALT_ADDRESS1"), address.line1},
                          {QStringLiteral("ALT_ADDRESS2"), address.line2},
                          {QStringLiteral("Alt_City"), address.town},
                          {QStringLiteral("Alt_State"), address.county},
                          {QStringLiteral("Alt_Zip"), address.postcode},
                          {QStringLiteral("AltCountry"), address.country}});
}

bool SendToMaximiser(CrmLink &link, int index, const CrmAddress &address)
{
    link.SetTopic(MaximiserTopic);
    if (index != 1)
        return true;
    const QString line2 = address.line3.isEmpty() ? address.line2 : address.line2 + u',' + address.line3;
    return PokeAll(link, {{QStringLiteral("Company"), address.company},
                          {QStringLiteral("Address_Line_1"), address.line1},
                          {QStringLiteral("Address_Line_2"), line2},
                          {QStringLiteral("Town"), address.town},
                          {QStringLiteral("State"), address.county},
                          {QStringLiteral("Postcode"), address.postcode},
                          {QStringLiteral("Country"), address.country}});
}

QString GoldmineQuoted(const QString &value)
{
    QString quoted = value;
    quoted.remove(u'"');
    return quoted;
}

bool SendToGoldmine(CrmLink &link, int index, CrmAddress &address, const QString &dataPath)
{
    link.SetTopic(GoldmineTopic);
    if (index != 1)
        return true;
    QString answer;
    auto command = [&](const QString &text) { return link.Command(text, answer); };

    if (!command(QStringLiteral("[Open(Contact1)]")))
        return false;
    const QString h = answer;
    if (!command(QStringLiteral("[UNLOCK(") + h + QStringLiteral(")]")))
        return false;
    if (!command(QStringLiteral("Contact1->AccountNo")))
        return false;
    const QString a = GoldmineQuoted(answer);
    const QString range = QStringLiteral("[RANGE(") + h + QStringLiteral(", \"") + a + QStringLiteral("\", \"") + a
        + QStringLiteral("\", CONTACC)]");
    const QString top = QStringLiteral("[MOVE(") + h + QStringLiteral(",TOP)]");
    for (int pass = 0; pass < 2; ++pass)
        if (!command(range) || !command(top))
            return false;

    auto replace = [&](const QString &field, const QString &value) {
        return command(QStringLiteral("[REPLACE(") + h + QStringLiteral(", \"") + field + QStringLiteral("\", \"")
                       + GoldmineQuoted(value) + QStringLiteral("\")]"));
    };
    if (!address.company.isEmpty() && !replace(QStringLiteral("Company"), address.company))
        return false;
    if (!replace(QStringLiteral("Address1"), address.line1))
        return false;
    if (FileExists(JoinPath(dataPath, GoldmineNoAddress3File)) && !address.line3.isEmpty()) {
        address.line2 = address.line2 + u',' + address.line3;
        address.line3.clear();
    }
    if (!replace(QStringLiteral("Address2"), address.line2) || !replace(QStringLiteral("Address3"), address.line3)
        || !replace(QStringLiteral("City"), address.town) || !replace(QStringLiteral("State"), address.county)
        || !replace(QStringLiteral("ZIP"), address.postcode) || !replace(QStringLiteral("Country"), address.country))
        return false;
    return command(QStringLiteral("[UNLOCK(") + h + QStringLiteral(")]")) && command(QStringLiteral("[RecordObj(Refresh)]"))
        && command(QStringLiteral("[CLOSE(") + h + QStringLiteral(")]"));
}

} // namespace korval
