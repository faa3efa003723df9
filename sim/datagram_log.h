#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QString>

// The --log file: one line per datagram in or out, written as it happens so that a run that
// is killed still leaves its log. A line reads
//   "   0.012 IN  127.0.0.2 from 127.0.0.1:40321  27 52 05 00 00  [ignored: write cycle]"
// with the seconds since start, the direction, the module, the peer, the bytes in hex and,
// when there is one, a note in brackets.
namespace quorvel::sim {

class DatagramLog
{
public:
    DatagramLog() { m_clock.start(); }

    // Appends to the file; false (with the reason) when it cannot be opened.
    bool open(const QString& path, QString* error);
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    // Whether a line would go anywhere: the file or the debug output. Without either, a flood
    // need not pay for the hex text of every datagram.
    bool isWanted() const;

    void incoming(const QHostAddress& module, const QHostAddress& peer, quint16 peerPort,
                  const QByteArray& bytes, const QString& note);
    void outgoing(const QHostAddress& module, const QHostAddress& peer, quint16 peerPort,
                  const QByteArray& bytes, const QString& note);

    static QString hex(const QByteArray& bytes);

private:
    void line(const char* direction, const QHostAddress& module, const char* preposition,
              const QHostAddress& peer, quint16 peerPort, const QByteArray& bytes,
              const QString& note);

    QFile m_file;
    QElapsedTimer m_clock;
};

} // namespace quorvel::sim
