#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace morvane::app {

// Turns SIGTERM and SIGINT into a call on the main thread: the handler only writes one byte to a
// socket pair, and Qt's loop reads it and runs `onSignal` with the signal number. Only one
// instance may exist; it restores the default actions when destroyed.
class TerminationSignals final : public QObject {
public:
    explicit TerminationSignals(std::function<void(int signalNumber)> onSignal);
    ~TerminationSignals() override;

    bool isInstalled() const { return notifier_ != nullptr; }

private:
    void drain();

    std::function<void(int)> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace morvane::app
