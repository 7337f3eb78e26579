// Scripted user steps for tests of controls with modal popups: each step runs from a polling
// timer once its condition holds. A step that opens a popup blocks in the popup's loop; the
// later steps then run inside that loop, as a user's next moves would.
#pragma once

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <gtest/gtest.h>

namespace KVTest {

class TScriptedSteps
{
public:
    // `closeOpenPopups` ends every open popup, so that a caller blocked in one returns when the
    // script times out.
    explicit TScriptedSteps(std::function<void()> closeOpenPopups)
        : m_closeOpenPopups(std::move(closeOpenPopups))
    {
    }

    TScriptedSteps& then(std::function<bool()> ready, std::function<void()> action)
    {
        m_steps.push_back({std::move(ready), std::move(action)});
        return *this;
    }
    TScriptedSteps& then(std::function<void()> action) { return then({}, std::move(action)); }

    // Starts polling; the steps run while the caller blocks (or waits with finished()).
    void start(int timeoutMs = 5000)
    {
        m_clock.start();
        m_timeout = timeoutMs;
        QTimer::singleShot(0, &m_owner, [this] { poll(); });
    }
    // Starts and waits; true when every step ran before the deadline.
    bool run(int timeoutMs = 5000)
    {
        start(timeoutMs);
        return QTest::qWaitFor([this] { return m_done; }, timeoutMs + 2000) && !m_timedOut;
    }
    bool finished() const { return m_done; }
    bool timedOut() const { return m_timedOut; }

private:
    struct Step
    {
        std::function<bool()> ready;
        std::function<void()> action;
    };

    void poll()
    {
        if (m_steps.empty()) {
            m_done = true;
            return;
        }
        if (m_clock.elapsed() > m_timeout) {
            ADD_FAILURE() << "script step " << m_ran + 1 << " never became ready";
            m_timedOut = m_done = true;
            m_closeOpenPopups();
            return;
        }
        QTimer::singleShot(5, &m_owner, [this] { poll(); });
        if (m_steps.front().ready && !m_steps.front().ready())
            return;
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        ++m_ran;
        step.action();
    }

    // Owns the pending poll: a script that ends with its test takes it along instead of
    // running its steps on a later test's windows.
    QObject m_owner;
    std::function<void()> m_closeOpenPopups;
    std::deque<Step> m_steps;
    QElapsedTimer m_clock;
    int m_timeout = 5000;
    int m_ran = 0;
    bool m_done = false;
    bool m_timedOut = false;
};

} // namespace KVTest
