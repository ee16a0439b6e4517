// For tests against the slow name server of slowname.c (linked into the test program):
// a host name that takes its time to look up while the object lives, and the longest time the
// event loop went without running while some work ran.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QtGlobal>

#include <functional>

namespace korval::test {

// While it lives, looking up `name` takes `seconds` (and then gives 127.0.0.1).
class SlowName {
public:
    explicit SlowName(const char *name = "slow.korval.test", int seconds = 50)
    {
        qputenv("KORVAL_SLOW_NAME", name);
        qputenv("KORVAL_SLOW_NAME_SECONDS", QByteArray::number(seconds));
    }
    ~SlowName() { qunsetenv("KORVAL_SLOW_NAME"); }
    SlowName(const SlowName &) = delete;
    SlowName &operator=(const SlowName &) = delete;
};

// The longest the event loop of this thread went without running a timer of 20 ms while
// `work` ran, in milliseconds.
inline qint64 LongestFreeze(const std::function<void()> &work)
{
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { longest = qMax(longest, sinceTick.restart()); });
    tick.start(20);
    work();
    return qMax(longest, sinceTick.elapsed());
}

} // namespace korval::test
