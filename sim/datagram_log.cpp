/*
 * Formats one text line per datagram that a module receives or sends. incoming() and outgoing()
 * differ only in the direction word they pass to line(), which writes the line to the simulator's
 * debug output and, while a file is open, appends it there.
 */
#include "sim/datagram_log.h"

#include "sim/sim_logging.h"

namespace quorvel::sim {

bool DatagramLog::open(const QString& path, QString* error)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        *error = QStringLiteral("%1: %2").arg(path, m_file.errorString());
        return false;
    }
    // Restarting the clock here makes the times in the file count from its opening, not from
    // construction.
    m_clock.start();
    return true;
}

void DatagramLog::close()
{
    m_file.close();
}

bool DatagramLog::isWanted() const
{
    return m_file.isOpen() || lcSim().isDebugEnabled();
}

void DatagramLog::incoming(const QHostAddress& module, const QHostAddress& peer, quint16 peerPort,
                           const QByteArray& bytes, const QString& note)
{
    line("IN ", module, "from", peer, peerPort, bytes, note);
}

void DatagramLog::outgoing(const QHostAddress& module, const QHostAddress& peer, quint16 peerPort,
                           const QByteArray& bytes, const QString& note)
{
    line("OUT", module, "to", peer, peerPort, bytes, note);
}

QString DatagramLog::hex(const QByteArray& bytes)
{
    // Uppercase pairs separated by spaces: the bytes 0x27 0x52 give "27 52".
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

void DatagramLog::line(const char* direction, const QHostAddress& module, const char* preposition,
                       const QHostAddress& peer, quint16 peerPort, const QByteArray& bytes,
                       const QString& note)
{
    if (!isWanted())
        return;
    // %1 is the elapsed seconds, 8 wide with 3 decimals, so 12 ms shows as "   0.012"; the next
    // arg() fills %2 to %5 in one call, then the port and the hex text follow.
    QString text = QStringLiteral("%1 %2 %3 %4 %5:%6  %7")
                       .arg(static_cast<double>(m_clock.elapsed()) / 1000.0, 8, 'f', 3)
                       .arg(QLatin1String(direction), module.toString(), QLatin1String(preposition),
                            peer.toString())
                       .arg(peerPort)
                       .arg(hex(bytes));
    if (!note.isEmpty())
        text += QStringLiteral("  [%1]").arg(note);
    qCDebug(lcSim).noquote() << text;
    if (!m_file.isOpen())
        return;
    m_file.write(text.toUtf8() + '\n');
    m_file.flush();
}

} // namespace quorvel::sim
