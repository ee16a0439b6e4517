// The clipboard owner on a real X server: another client (this test's Qt clipboard, its own
// connection) fetches what the owner offers while the owner's caller does nothing.
#include "platform/x11/clipboard_owner.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

using korval::x11::ClipboardOwner;

namespace {

// A requestor of its own on a raw connection, so that the test decides when the X server
// takes a request.
class RawRequestor {
public:
    RawRequestor()
        : display_(XOpenDisplay(nullptr))
    {
        if (!display_)
            return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        utf8_ = XInternAtom(display_, "UTF8_STRING", False);
        property_ = XInternAtom(display_, "KORVAL_TEST_PASTE", False);
    }
    ~RawRequestor()
    {
        if (display_) {
            XDestroyWindow(display_, window_);
            XCloseDisplay(display_);
        }
    }
    Display *display() const { return display_; }

    // Asks for the clipboard's text; the answer comes with Answer().
    void Ask()
    {
        XConvertSelection(display_, clipboard_, utf8_, property_, window_, CurrentTime);
        XSync(display_, False);
    }

    // The text the owner sent for the request asked last; "<none>" when no answer came.
    QString Answer(int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        XEvent event;
        while (!XCheckTypedWindowEvent(display_, window_, SelectionNotify, &event)) {
            if (deadline.hasExpired())
                return QStringLiteral("<none>");
            QThread::msleep(5);
        }
        if (event.xselection.property == None)
            return QStringLiteral("<refused>");
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        QString text;
        if (XGetWindowProperty(display_, window_, property_, 0, 65536, True, AnyPropertyType,
                               &type, &format, &count, &after, &data)
                == Success
            && data)
            text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(count));
        if (data)
            XFree(data);
        return text;
    }

private:
    Display *display_ = nullptr;
    Window window_ = 0;
    Atom clipboard_ = 0, utf8_ = 0, property_ = 0;
};

// A paste request that reaches the owner after the next value was put, but before the owner
// holds the selections for it, is a request for the value before: it gets that value, and
// the count of the new value starts at 0.
TEST(ClipboardOwner, ALateRequestGetsTheValueBeforeAndIsNotCountedForTheNewOne)
{
    ClipboardOwner owner;
    ASSERT_TRUE(owner.Put(QStringLiteral("1 High St")));
    RawRequestor requestor;
    ASSERT_NE(requestor.display(), nullptr);

    // While the server is held, the owner's thread cannot win the selections for the new
    // value, but the requestor's own request is taken.
    XGrabServer(requestor.display());
    XSync(requestor.display(), False);
    EXPECT_FALSE(owner.Put(QStringLiteral("Bath"), 0));
    requestor.Ask();
    XUngrabServer(requestor.display());
    XFlush(requestor.display());
    EXPECT_EQ(requestor.Answer(5000).toStdString(), "1 High St");

    const QDeadlineTimer deadline(5000);
    while (!owner.OwnsClipboard() && !deadline.hasExpired())
        QThread::msleep(5);
    ASSERT_TRUE(owner.OwnsClipboard());
    EXPECT_EQ(owner.FetchCount(), 0);

    requestor.Ask();
    EXPECT_EQ(requestor.Answer(5000).toStdString(), "Bath");
    EXPECT_TRUE(owner.WaitFetched(2000));
    EXPECT_EQ(owner.FetchCount(), 1);
}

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
