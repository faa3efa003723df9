#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <initializer_list>
#include <memory>

namespace quorvel {

// Turns the given signals (SIGINT, SIGTERM, ...) into a Qt signal. The handler only writes the
// signal number into a socket pair; the event loop reads it and emits terminationRequested, where
// any work is safe. One watcher per process.
class SignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit SignalWatcher(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    ~SignalWatcher() override;

    bool isActive() const { return m_notifier != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    static void handle(int signalNumber);
    void readSignal();

    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace quorvel
