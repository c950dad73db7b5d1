#pragma once

// A bound on the toolkit's teardown, once the event loop is over. Qt 5.15's
// Wayland client can wait for ever while it closes its connection (one of
// its two reader threads may leave with a read still prepared, and the
// other then waits on it), leaving a saver frozen on screen after the key
// that ended it. Everything that matters is done when the loop has
// returned (the settings dialog stores before its mode ends), so a
// teardown that outlasts the bound ends the process with the loop's code.
// A timer signal does it, no thread of our own. Nothing on platforms
// without such signals.
class TeardownLimit
{
public:
    TeardownLimit() = default;
    // Lifts the bound: what runs after main is the runtime's.
    ~TeardownLimit();
    TeardownLimit(const TeardownLimit &) = delete;
    TeardownLimit &operator=(const TeardownLimit &) = delete;

    // From now on, at most a few seconds until the process ends, with
    // exitCode should it not have ended by then.
    void start(int exitCode);
};
