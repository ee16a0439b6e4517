#include "tests/support/crmpeer/crmpeer.h"

#include "platform/ipc/conversation.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QThread>

#include <future>

namespace korval::testing {
namespace {

struct Topic {
    QString service;
    QString topic;
};

Topic TopicOf(CrmPackage package)
{
    switch (package) {
    case CrmPackage::Act:
        return {QStringLiteral("ACTWIN3"), QStringLiteral("DATABASE")};
    case CrmPackage::Maximiser:
        return {QStringLiteral("MAXWIN"), QStringLiteral("CurrentRecord")};
    case CrmPackage::Goldmine:
        break;
    }
    return {QStringLiteral("Goldmine"), QStringLiteral("Data")};
}

} // namespace

CrmPeer::CrmPeer(CrmPackage package) : package_(package)
{
    if (package == CrmPackage::Goldmine) {
        answers_.insert(QStringLiteral("[Open(Contact1)]"), QStringLiteral("7"));
        answers_.insert(QStringLiteral("Contact1->AccountNo"), QStringLiteral("A1"));
    }
}

CrmPeer::~CrmPeer()
{
    Stop();
}

bool CrmPeer::Start()
{
    Stop();
    std::promise<bool> listening;
    std::future<bool> result = listening.get_future();
    thread_ = QThread::create([this, promise = std::move(listening)]() mutable {
        ipc::ConversationServer server;
        ipc::ConversationServer::Handlers handlers;
        handlers.request = [this](const QString &item, QString &answer) { return OnRequest(item, answer); };
        handlers.poke = [this](const QString &item, const QString &value) { return OnPoke(item, value); };
        handlers.execute = [this](const QString &command) { return OnExecute(command); };
        const Topic topic = TopicOf(package_);
        const bool ok = server.Listen(topic.service, topic.topic, handlers);
        promise.set_value(ok);
        if (ok) {
            QEventLoop loop;  // ended by Stop() through QThread::quit
            loop.exec();
        }
    });
    thread_->start();
    if (result.get())
        return true;
    Stop();
    return false;
}

void CrmPeer::Stop()
{
    if (!thread_)
        return;
    thread_->quit();
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
}

void CrmPeer::SetAnswer(const QString &item, const QString &answer)
{
    std::lock_guard lock(mutex_);
    answers_.insert(item, answer);
}

void CrmPeer::Refuse(const QString &itemPrefix)
{
    std::lock_guard lock(mutex_);
    refused_ << itemPrefix;
}

QStringList CrmPeer::Received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

QMap<QString, QString> CrmPeer::Record() const
{
    std::lock_guard lock(mutex_);
    return record_;
}

bool CrmPeer::Refused(const QString &item) const
{
    for (const QString &prefix : refused_)
        if (item.startsWith(prefix))
            return true;
    return false;
}

bool CrmPeer::OnRequest(const QString &item, QString &answer)
{
    std::lock_guard lock(mutex_);
    received_ << QStringLiteral("request ") + item;
    if (Refused(item))
        return false;
    if (package_ == CrmPackage::Goldmine) {
        static const QRegularExpression replace(
            QStringLiteral("^\\[REPLACE\\([^,]*, \"([^\"]*)\", \"([^\"]*)\"\\)\\]$"));
        const QRegularExpressionMatch match = replace.match(item);
        if (match.hasMatch())
            record_.insert(match.captured(1), match.captured(2));
    }
    answer = answers_.value(item, record_.value(item));
    return true;
}

bool CrmPeer::OnPoke(const QString &item, const QString &value)
{
    std::lock_guard lock(mutex_);
    received_ << QStringLiteral("poke ") + item + u'=' + value;
    if (Refused(item))
        return false;
    record_.insert(item, value);
    return true;
}

bool CrmPeer::OnExecute(const QString &command)
{
    std::lock_guard lock(mutex_);
    received_ << QStringLiteral("execute ") + command;
    return !Refused(command);
}

} // namespace korval::testing
