// A test peer that plays one CRM package on its DDE topic, on a thread of its own (the
// delivery under test talks to it synchronously from the test's thread). It records every
// transfer in arrival order and keeps the current record the pokes and REPLACE commands fill.
#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class QThread;

namespace korval::testing {

enum class CrmPackage {
    Act,        // ACTWIN3|DATABASE: requests and pokes of field names
    Maximiser,  // MAXWIN|CurrentRecord: pokes of field names
    Goldmine,   // Goldmine|Data: commands sent as request items
};

class CrmPeer {
public:
    explicit CrmPeer(CrmPackage package);
    ~CrmPeer();
    CrmPeer(const CrmPeer &) = delete;
    CrmPeer &operator=(const CrmPeer &) = delete;

    // Serves the package's topic in the private socket folder of XDG_RUNTIME_DIR.
    bool Start();
    void Stop();

    // The answer to a request item ("" when none is set). GoldMine answers "[Open(Contact1)]"
    // with the table handle "7" and "Contact1->AccountNo" with "A1" unless told otherwise.
    void SetAnswer(const QString &item, const QString &answer);
    // Transfers of this item (or commands starting with it) are refused.
    void Refuse(const QString &itemPrefix);

    // "request ITEM", "poke ITEM=VALUE", "execute COMMAND", in the order received.
    QStringList Received() const;
    // The current record: poked fields, and the fields of GoldMine's REPLACE commands.
    QMap<QString, QString> Record() const;

private:
    bool Refused(const QString &item) const;
    bool OnRequest(const QString &item, QString &answer);
    bool OnPoke(const QString &item, const QString &value);
    bool OnExecute(const QString &command);

    CrmPackage package_;
    mutable std::mutex mutex_;
    QMap<QString, QString> answers_;
    QStringList refused_;
    QStringList received_;
    QMap<QString, QString> record_;
    QThread *thread_ = nullptr;
};

} // namespace korval::testing
