#pragma once

#include "sim/module_simulator.h"

#include <QString>

#include <memory>

// Simulated modules running in the test's own process, on loopback addresses and a port the
// system picks, so tests can look at exactly what each module received.
class SimFixture
{
public:
    explicit SimFixture(quorvel::sim::SimulatorOptions options = {});

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    quorvel::sim::ModuleSimulator& sim() { return *m_sim; }
    quorvel::sim::SimulatedModule& module(int i) { return m_sim->module(i); }
    quint16 port() const { return m_sim->port(); }
    // "127.0.0.2 ", the way the debug panel shows the chosen module.
    QString addressAndBlank(int i) const;
    QString address(int i) const;
    QHostAddress hostAddress(int i) const;

private:
    std::unique_ptr<quorvel::sim::ModuleSimulator> m_sim;
    bool m_ok = false;
    QString m_error;
};
