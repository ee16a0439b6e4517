// Delivery of the chosen address to the CRM packages ACT!, Maximiser and GoldMine through
// their DDE servers. Each package is reached on its own topic ("application|topic") through a
// conversation of platform/ipc; the transfers (requests, pokes and GoldMine's commands, which
// travel as request items) go out one at a time in a fixed order. A failed transfer ends the
// sequence at that step: what was already sent stays in the package, and the reason is left
// in the link's error text for the caller to log.
#pragma once

#include "platform/ipc/conversation.h"

#include <QString>

namespace korval {

inline const QString ActTopic = QStringLiteral("ACTWIN3|DATABASE");
inline const QString MaximiserTopic = QStringLiteral("MAXWIN|CurrentRecord");
inline const QString GoldmineTopic = QStringLiteral("Goldmine|Data");
// In the data folder, holding one byte or more: GoldMine gets line 3 joined to line 2.
inline const QString GoldmineNoAddress3File = QStringLiteral("GoldmineNoAddress3.flg");

// The fields of the address the window holds (its AddressRecord) that a delivery sends.
struct CrmAddress {
    QString company;
    QString line1;
    QString line2;
    QString line3;
    QString town;
    QString county;
    QString postcode;
    QString country;
};

// The DDE client of the main window (the hidden `Link` control): a topic, and one
// conversation on it that stays open until a topic is set again.
class CrmLink {
public:
    // "application|topic". Ends the open conversation; the next transfer opens one on the topic.
    void SetTopic(const QString &topic);
    QString Topic() const;
    // One transfer each; the conversation is opened by the first transfer on a topic.
    bool Request(const QString &item, QString &answer);
    bool Poke(const QString &item, const QString &value);
    // `DDECommand` of the main window: the command travels as a request item; the package's
    // answer in `answer`.
    bool Command(const QString &command, QString &answer);
    // The time-out of one transfer.
    void SetTimeout(int milliseconds);
    QString ErrorText() const;

private:
    bool Open();
    ipc::ConversationClient client_;
    QString topic_;
    QString error_;
};

// Requests a field of the ACT! record (topic "ACTWIN3|DATABASE").
bool ACTDDEGetValue(CrmLink &link, const QString &fieldName, QString &value);

// `index` is the paste button: 1 the first (also a double click or Enter), 2 the second.
// False when a transfer failed (the reason in link.ErrorText()).
bool SendToACT(CrmLink &link, int index, const CrmAddress &address);
bool SendToMaximiser(CrmLink &link, int index, const CrmAddress &address);
// With the flag file present in `dataPath` and line 3 filled, line 2 becomes line 2 + "," +
// line 3 and line 3 is emptied, in `address` too (the window shows the change).
bool SendToGoldmine(CrmLink &link, int index, CrmAddress &address, const QString &dataPath);

// A value as GoldMine's commands carry it between double quotes: without any double quote.
QString GoldmineQuoted(const QString &value);

} // namespace korval
