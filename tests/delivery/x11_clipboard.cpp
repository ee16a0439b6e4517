// The clipboard owner on a real X server: another client (this test's Qt clipboard, its own
// connection) fetches what the owner offers while the owner's caller does nothing.
#include "platform/x11/clipboard_owner.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>
#include <gtest/gtest.h>

using korval::x11::ClipboardOwner;

namespace {

TEST(ClipboardOwner, ServesTheTextAsClipboardAndPrimaryAndCountsTheFetches)
{
    ClipboardOwner owner;
    const QString text = QStringLiteral("Flat 1 (rear) + £5 – Ölweg");
    QString error;
    ASSERT_TRUE(owner.Put(text, 2000, &error)) << error.toStdString();
    EXPECT_TRUE(owner.OwnsClipboard());
    EXPECT_EQ(owner.FetchCount(), 0);

    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), text);
    EXPECT_TRUE(owner.WaitFetched(2000));
    EXPECT_GE(owner.FetchCount(), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), text);
}

TEST(ClipboardOwner, EachPutOffersItsOwnTextAndStartsTheCountAgain)
{
    ClipboardOwner owner;
    for (const QString &value : {QStringLiteral("1 High St"), QStringLiteral("Bath"),
                                 QStringLiteral("BA1 1AA")}) {
        ASSERT_TRUE(owner.Put(value));
        EXPECT_EQ(owner.FetchCount(), 0);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), value);
        EXPECT_TRUE(owner.WaitFetched(2000));
    }
}

TEST(ClipboardOwner, WaitingWithoutAFetchEndsAtItsBound)
{
    ClipboardOwner owner;
    ASSERT_TRUE(owner.Put(QStringLiteral("nobody fetches this")));
    EXPECT_FALSE(owner.WaitFetched(100));
    EXPECT_EQ(owner.FetchCount(), 0);
}

TEST(ClipboardOwner, RefusesATextTooLongForOneTransfer)
{
    ClipboardOwner owner;
    QString error;
    EXPECT_FALSE(owner.Put(QString(ClipboardOwner::MaxTextBytes + 1, u'a'), 1000, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(owner.Put(QString(ClipboardOwner::MaxTextBytes, u'a')));
    EXPECT_EQ(QGuiApplication::clipboard()->text().size(), ClipboardOwner::MaxTextBytes);
}

TEST(ClipboardOwner, AnotherOwnerTakesTheClipboardOver)
{
    ClipboardOwner owner;
    ASSERT_TRUE(owner.Put(QStringLiteral("ours")));
    QGuiApplication::clipboard()->setText(QStringLiteral("theirs"));
    // The owner's thread gives the selections up on its own time: wait for it, bounded.
    const QDeadlineTimer deadline(5000);
    while (owner.OwnsClipboard() && !deadline.hasExpired()) {
        QGuiApplication::processEvents();
        QThread::msleep(5);
    }
    EXPECT_FALSE(owner.OwnsClipboard());
    EXPECT_FALSE(owner.WaitFetched(50));  // a lost clipboard is never fetched
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("theirs"));

    ASSERT_TRUE(owner.Put(QStringLiteral("ours again")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ours again"));
}

TEST(ClipboardOwner, ReleaseGivesTheSelectionsUp)
{
    ClipboardOwner owner;
    ASSERT_TRUE(owner.Put(QStringLiteral("short-lived")));
    owner.Release();
    // The owner's thread gives the selections up on its own time: wait for it, bounded.
    const QDeadlineTimer deadline(5000);
    while (owner.OwnsClipboard() && !deadline.hasExpired()) {
        QGuiApplication::processEvents();
        QThread::msleep(5);
    }
    EXPECT_FALSE(owner.OwnsClipboard());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

} // namespace
