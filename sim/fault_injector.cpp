#include "sim/fault_injector.h"

namespace quorvel::sim {

FaultInjector::FaultInjector(double loss, double duplicate, int maxDelayMs, quint32 seed)
    : m_loss(loss), m_duplicate(duplicate), m_maxDelayMs(maxDelayMs), m_engine(seed)
{}

FaultDecision FaultInjector::next(bool expectsReply)
{
    // Draw everything up front: the number of draws must not depend on the outcome.
    const double lossDraw = unit();
    const double sideDraw = unit();
    const double duplicateDraw = unit();
    FaultDecision d;
    d.delayMs = delay();
    d.duplicateDelayMs = delay();
    const bool lost = lossDraw < m_loss;
    d.dropCommand = lost && (!expectsReply || sideDraw < 0.5);
    d.dropReply = lost && !d.dropCommand;
    d.duplicate = duplicateDraw < m_duplicate;
    return d;
}

double FaultInjector::unit()
{
    // One engine step per draw; the standard distributions may take a varying number.
    return static_cast<double>(m_engine()) / 4294967296.0;
}

int FaultInjector::delay()
{
    return static_cast<int>(unit() * (m_maxDelayMs + 1));
}

} // namespace quorvel::sim
