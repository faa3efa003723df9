/*
 * Holds the single waiting piece of work in one optional slot.
 */
#include "operations/operation_queue.h"

#include <utility>

namespace quorvel {

void OperationQueue::push(const WaitingWork& work)
{
    if (work.kind == WaitingWork::Kind::Choice && m_waiting &&
        m_waiting->kind == WaitingWork::Kind::Discovery)
        return;
    m_waiting = work;
}

std::optional<WaitingWork> OperationQueue::take()
{
    // Leaves the slot empty, so a second take returns nothing.
    return std::exchange(m_waiting, std::nullopt);
}

} // namespace quorvel
