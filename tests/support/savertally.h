#pragma once

#include <QString>

#include <functional>

// The savers of one Velloran program that a companion started, counted from
// /proc as the tests look, with the most ever seen at once kept: the tests
// check that there is never more than one.
class SaverTally
{
public:
    explicit SaverTally(const QString &program);

    // Savers running now. The sanitizer's leak check runs from a task
    // cloned off an ending saver, with its program: not a saver of its own.
    // A process gone since (no parent to read) is not running either.
    int count();
    int most() const { return mostSeen; }

    // Until count savers run.
    bool waitFor(int count, int timeoutMs = 60000);
    // No saver at all during timeoutMs, while during() runs each round.
    bool noneFor(int timeoutMs, const std::function<void()> &during = {});

    // Kills any saver left running, as a failed test may leave one.
    void killAll();

private:
    QString program;
    int mostSeen = 0;
};
