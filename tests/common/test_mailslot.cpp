// The command mailslot as the launcher and the main program use it, on real sockets.
#include "common/mailslot.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korval;

namespace {

class MailslotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime_.isValid());
        saved_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
        server_ = OpenMailslot(kName, true);
        ASSERT_GT(server_, 0) << MailslotErrorText().toStdString();
        writer_ = OpenMailslot(kName, false);
        ASSERT_GT(writer_, 0) << MailslotErrorText().toStdString();
    }
    void TearDown() override
    {
        CloseMailslot(writer_);
        CloseMailslot(server_);
        qputenv("XDG_RUNTIME_DIR", saved_);
    }

    const QString kName = QStringLiteral("\\\\.\\mailslot\\wxlookup\\slot1");
    QTemporaryDir runtime_{QStringLiteral("/tmp/mailslot-XXXXXX")};
    QByteArray saved_;
    int server_ = 0;
    int writer_ = 0;
};

} // namespace

TEST_F(MailslotTest, MessagesArriveWholeAndInOrderOnePerRead)
{
    const QString long300 = QString(299, u'a') + u'z';
    EXPECT_EQ(WriteMailslot(writer_, QStringLiteral("/ZZZZ first")), 11);
    EXPECT_EQ(WriteMailslot(writer_, long300), 300);
    EXPECT_EQ(WriteMailslot(writer_, QStringLiteral("third")), 5);

    qint32 next = 0;
    qint32 count = 0;
    GetMailslotCounts(server_, next, count);
    EXPECT_EQ(next, 11);
    EXPECT_EQ(count, 3);

    QString text;
    EXPECT_EQ(ReadMailslot(server_, text), 11);
    EXPECT_EQ(text, QStringLiteral("/ZZZZ first"));
    GetMailslotCounts(server_, next, count);
    EXPECT_EQ(next, 300) << "300 characters travel as one 300-byte message";
    text.clear();
    EXPECT_EQ(ReadMailslot(server_, text), 300);
    EXPECT_EQ(text, long300);
    // The text read is appended to what the variable holds.
    text = QStringLiteral(">");
    EXPECT_EQ(ReadMailslot(server_, text), 5);
    EXPECT_EQ(text, QStringLiteral(">third"));
}

TEST_F(MailslotTest, EmptySlotReadsNothingAndLeavesTheText)
{
    QString text = QStringLiteral("unchanged");
    EXPECT_EQ(ReadMailslot(server_, text), 0);
    EXPECT_EQ(text, QStringLiteral("unchanged"));
    qint32 next = 0;
    qint32 count = 9;
    GetMailslotCounts(server_, next, count);
    EXPECT_EQ(next, MAILSLOT_NO_MESSAGE);
    EXPECT_EQ(count, 0);
}

TEST_F(MailslotTest, EmptyAndZeroLedMessagesAreConsumedAsEmptyText)
{
    EXPECT_EQ(WriteMailslot(writer_, QString()), 0);  // an empty message
    EXPECT_EQ(WriteMailslot(writer_, QStringLiteral("%1abc").arg(QChar(0))), 4);
    EXPECT_EQ(WriteMailslot(writer_, QStringLiteral("after")), 5);

    QString text = QStringLiteral("old");
    EXPECT_EQ(ReadMailslot(server_, text), 0);
    EXPECT_EQ(text, QString()) << "an empty message is taken as the empty text";
    text = QStringLiteral("old");
    EXPECT_EQ(ReadMailslot(server_, text), 4);
    EXPECT_EQ(text, QString());
    // The empty message did not stand in front of the later ones.
    EXPECT_EQ(ReadMailslot(server_, text), 5);
    EXPECT_EQ(text, QStringLiteral("after"));
}

TEST_F(MailslotTest, CharactersTravelAsWindows1252Bytes)
{
    const QString text = QStringLiteral("£5 – café €");
    EXPECT_EQ(WriteMailslot(writer_, text), text.size()) << "one byte per character";
    QString read;
    EXPECT_EQ(ReadMailslot(server_, read), text.size());
    EXPECT_EQ(read, text);

    // A character without a single-byte code sends nothing.
    EXPECT_EQ(WriteMailslot(writer_, QStringLiteral("Ω")), 0);
    EXPECT_FALSE(MailslotErrorText().isEmpty());
    EXPECT_EQ(WriteMailslot(writer_, QString::fromUcs4(U"\U0001F600")), 0);
    qint32 next = 0;
    qint32 count = 0;
    GetMailslotCounts(server_, next, count);
    EXPECT_EQ(count, 0);
}

TEST_F(MailslotTest, HandlesOpenCloseAndTheWriterEnd)
{
    EXPECT_EQ(OpenMailslot(QStringLiteral("\\\\.\\mailslot\\wxlookup\\slot2"), false), 0)
        << "no program has created that slot";
    EXPECT_EQ(OpenMailslot(kName, true), 0) << "the slot is taken";

    qint32 next = 7;
    qint32 count = 8;
    GetMailslotCounts(writer_, next, count);
    EXPECT_EQ(next, 7) << "the query fails on a writing handle";
    EXPECT_EQ(count, 8);

    int none = 0;
    CloseMailslot(none);
    EXPECT_EQ(none, 0);
    int invalid = -1;
    CloseMailslot(invalid);
    EXPECT_EQ(invalid, -1);
    QString text;
    EXPECT_EQ(ReadMailslot(-1, text), 0);
    EXPECT_EQ(WriteMailslot(-1, QStringLiteral("x")), 0);

    CloseMailslot(server_);
    EXPECT_EQ(server_, 0);
    EXPECT_EQ(OpenMailslot(kName, false), 0) << "the slot went with its server";
}
