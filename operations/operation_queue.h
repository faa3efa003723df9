#pragma once

#include <QHostAddress>

#include <optional>

namespace quorvel {

// Work asked for while a module operation runs, to be started when it ends.
struct WaitingWork
{
    enum class Kind { Discovery, Choice };
    Kind kind = Kind::Discovery;
    // Tell the user when it is refused, or (discovery) when its request cannot be sent; a
    // quiet one is the start-up's discovery, or the choice of a module just listed.
    bool reportFailure = true;
    QHostAddress module; // choice: the module chosen
    friend bool operator==(const WaitingWork&, const WaitingWork&) = default;
};

// At most one piece of work waits. A discovery replaces whatever waits: it empties the module
// list that a waiting choice was made from. A choice replaces a waiting choice, so the newest
// wins, and is dropped behind a waiting discovery.
class OperationQueue
{
public:
    void push(const WaitingWork& work);
    // The waiting work, which then no longer waits.
    std::optional<WaitingWork> take();
    bool isEmpty() const { return !m_waiting; }

private:
    std::optional<WaitingWork> m_waiting;
};

} // namespace quorvel
