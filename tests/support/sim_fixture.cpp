/*
 * Starts a ModuleSimulator on construction and keeps whether the start worked and its error
 * message, for tests to check.
 */
#include "support/sim_fixture.h"

SimFixture::SimFixture(quorvel::sim::SimulatorOptions options)
    : m_sim(std::make_unique<quorvel::sim::ModuleSimulator>(options))
{
    m_ok = m_sim->start(&m_error);
}

QString SimFixture::address(int i) const
{
    return m_sim->module(i).address().toString();
}

QHostAddress SimFixture::hostAddress(int i) const
{
    return m_sim->module(i).address();
}

QString SimFixture::addressAndBlank(int i) const
{
    return address(i) + QLatin1Char(' ');
}
