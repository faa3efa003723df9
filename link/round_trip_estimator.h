#pragma once

#include <chrono>

namespace quorvel {

// How long to wait for a module's answer before asking again, learnt from its round trips the
// way TCP learns its retransmission timeout (RFC 6298): a smoothed round trip SRTT and its
// variation RTTVAR (gains 1/8 and 1/4), and a wait of SRTT + 4 RTTVAR. A module on the LAN
// answers in well under a millisecond, so a lost command or reply then costs the session's
// floor of a few milliseconds instead of the configured timeout, which stays the longest wait.
//
// Only an answer that can belong to one send alone is a sample (Karn's rule): the answer to a
// request sent twice may be to either send, and taking it would make the round trip look
// shorter or longer than it is. Each wait that runs out doubles the waits that follow, up to
// the configured timeout, until the next sample: a module that has become slower is given
// time to answer once, and that answer is a sample again. An answer after retries that comes
// within a measured round trip (SRTT + 4 RTTVAR) of the latest send also ends the doubling,
// without being a sample: the send before it was lost, not late, and on a lossy link the
// doubling would otherwise grow from word to word.
class RoundTripEstimator
{
public:
    using Duration = std::chrono::duration<double, std::milli>;

    // The timers count whole milliseconds, so a wait needs at least one beyond SRTT.
    static constexpr Duration Granularity{1.0};
    // Doubling beyond this cannot matter: no wait is below Granularity, and 2^16 of those are
    // longer than any timeout worth configuring.
    static constexpr int MaxBackOffs = 16;

    // An answer came `roundTrip` after the request's latest send. It is a sample only when
    // `soleSend`: that send is the only one the answer can belong to. Otherwise the waits stay
    // as doubled as they are, unless the answer came within a measured round trip.
    void answered(Duration roundTrip, bool soleSend);
    // A wait ran out without an answer.
    void timedOut();

    int samples() const { return m_samples; }
    Duration smoothed() const { return m_smoothed; }
    Duration variation() const { return m_variation; }
    int backOffs() const { return m_backOffs; }

    // How long a request sent now waits for its answer, in whole milliseconds rounded up: the
    // ceiling until the first sample; then SRTT + 4 RTTVAR (at least SRTT + Granularity), no
    // less than the floor, doubled for each wait run out since the last sample, and never more
    // than the ceiling, which also wins over a floor above it.
    int timeoutMs(int floorMs, int ceilingMs) const
    {
        return timeoutMs(floorMs, ceilingMs, m_backOffs);
    }
    // The same with `backOffs` doublings instead of those since the last sample: for a request
    // that keeps its own count, such as one asked again while its module may be busy, which
    // says nothing about the network.
    int timeoutMs(int floorMs, int ceilingMs, int backOffs) const;

private:
    int m_samples = 0;
    Duration m_smoothed{0};
    Duration m_variation{0};
    int m_backOffs = 0;
};

} // namespace quorvel
