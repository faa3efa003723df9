#include "link/round_trip_estimator.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

void RoundTripEstimator::answered(Duration roundTrip, bool soleSend)
{
    // Before anything is timed every wait is the whole timeout, so on a lossy link the first
    // sole answer can be long in coming. An answer within the timers' granularity of the latest
    // send is that send's (a module slow enough to answer an earlier one instead shows itself
    // by the retries it draws, and its first sole answer puts the estimate right).
    if (!soleSend && m_samples == 0 && roundTrip <= Granularity)
        soleSend = true;
    if (!soleSend) {
        // No sample, but an answer within a measured round trip of the latest send is that
        // send's answer but for a rare coincidence: the module answers at its measured pace,
        // the send before was lost, and the doubling, meant for a module grown slower, ends.
        // An answer later than that may be a slow module's answer to an earlier send.
        if (m_samples > 0 && roundTrip <= m_smoothed + std::max(Granularity, 4 * m_variation))
            m_backOffs = 0;
        return;
    }
    const Duration r = std::max(roundTrip, Duration::zero());
    if (m_samples == 0) {
        m_smoothed = r;
        m_variation = r / 2;
    } else {
        // RTTVAR first, from the SRTT before this sample.
        m_variation = m_variation * 0.75 + std::chrono::abs(m_smoothed - r) * 0.25;
        m_smoothed = m_smoothed * 0.875 + r * 0.125;
    }
    ++m_samples;
    m_backOffs = 0;
}

void RoundTripEstimator::timedOut()
{
    m_backOffs = std::min(m_backOffs + 1, MaxBackOffs);
}

int RoundTripEstimator::timeoutMs(int floorMs, int ceilingMs, int backOffs) const
{
    if (m_samples == 0)
        return ceilingMs;
    const double base = (m_smoothed + std::max(Granularity, 4 * m_variation)).count();
    const double wait =
        std::ldexp(std::max(base, double(floorMs)), std::clamp(backOffs, 0, MaxBackOffs));
    // Rounded up: a retry never goes out before the wait is over.
    return static_cast<int>(std::ceil(std::min(wait, double(ceilingMs))));
}

} // namespace quorvel
