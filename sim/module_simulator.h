#pragma once

#include "sim/datagram_log.h"
#include "sim/fault_injector.h"
#include "sim/simulated_module.h"
#include "sim/simulator_options.h"

#include <QElapsedTimer>
#include <QObject>
#include <QUdpSocket>

#include <memory>
#include <vector>

namespace quorvel::sim {

// Stands in for a row of modules on the loopback network. Module i listens at first address
// + i, each on its own UDP socket and all on the same port, and answers from that socket, so
// a reply's sender is the module's address. One more socket, bound to the loopback broadcast
// address on the same port, hands every datagram sent there to every module.
//
// Faults (loss, duplicates, delays) come from one seeded generator, in the order datagrams
// arrive, so the same traffic meets the same faults run after run.
class ModuleSimulator : public QObject
{
    Q_OBJECT
public:
    explicit ModuleSimulator(const SimulatorOptions& options, QObject* parent = nullptr);
    ~ModuleSimulator() override;

    // Checks the options, loads or creates the state files, opens the log and binds every
    // socket. With port 0 a free port is chosen. The modules exist from here on.
    bool start(QString* error);
    // Closes the sockets and the log; the words are already saved after every change.
    void stop();
    bool isRunning() const { return m_running; }

    const SimulatorOptions& options() const { return m_options; }
    quint16 port() const { return m_port; }
    int moduleCount() const { return static_cast<int>(m_modules.size()); }
    SimulatedModule& module(int i) { return *m_modules.at(static_cast<size_t>(i)); }
    const SimulatedModule& module(int i) const { return *m_modules.at(static_cast<size_t>(i)); }
    // -1 when no module has that address.
    int moduleIndexOf(const QHostAddress& address) const;
    // "listening on 127.0.0.2-127.0.0.4 port 40123"
    QString listeningText() const;

    // Sends any datagram from module i's socket, unasked: for tests of stray datagrams.
    bool sendFrom(int module, const QByteArray& datagram, const QHostAddress& to, quint16 port);

    // The state file of the module at `address` in `stateDir`.
    static QString stateFileName(const QString& stateDir, const QHostAddress& address);

signals:
    // After module i has dealt with a received datagram (its history has the entry).
    void datagramHandled(int module);
    // Whenever module i actually sends a datagram.
    void datagramSent(int module, const QByteArray& datagram);

private:
    bool createModules(QString* error);
    bool bindSockets(QString* error);
    bool tryBind(quint16 port, QString* error);
    void closeSockets();
    void readModuleSocket(int module);
    void readBroadcastSocket();
    void deliver(int module, const QByteArray& bytes, const QHostAddress& sender,
                 quint16 senderPort, bool viaBroadcast);
    void sendReply(int module, const QByteArray& reply, const QHostAddress& to, quint16 port,
                   int delayMs, const QString& note);
    void transmit(int module, const QByteArray& datagram, const QHostAddress& to, quint16 port,
                  const QString& note);

    SimulatorOptions m_options;
    FaultInjector m_faults;
    DatagramLog m_log;
    QElapsedTimer m_clock;
    quint16 m_port = 0;
    bool m_running = false;
    std::vector<std::unique_ptr<SimulatedModule>> m_modules;
    std::vector<std::unique_ptr<QUdpSocket>> m_sockets;
    std::unique_ptr<QUdpSocket> m_broadcastSocket;
};

} // namespace quorvel::sim
