#pragma once

#include <QtGlobal>

#include <random>

// Seeded, repeatable network faults. Every received datagram takes the same fixed number of
// draws from one generator, whatever faults are switched on, so a run with the same seed and
// the same datagrams in the same order meets exactly the same faults.
namespace quorvel::sim {

struct FaultDecision
{
    bool dropCommand = false; // the datagram never reaches the module
    bool dropReply = false;   // the module acts, but its reply is lost
    bool duplicate = false;   // the reply goes out twice
    int delayMs = 0;          // before the reply
    int duplicateDelayMs = 0; // before the second copy
};

class FaultInjector
{
public:
    FaultInjector(double loss, double duplicate, int maxDelayMs, quint32 seed);

    // The faults for one received datagram. A lost datagram that expects no reply is always
    // lost on its way in, since there is no reply to lose.
    FaultDecision next(bool expectsReply);

private:
    double unit();
    int delay();

    double m_loss;
    double m_duplicate;
    int m_maxDelayMs;
    std::mt19937 m_engine;
};

} // namespace quorvel::sim
