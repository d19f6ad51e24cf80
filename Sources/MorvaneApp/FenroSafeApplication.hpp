#pragma once

#include <QApplication>

#include <atomic>
#include <cstdint>

namespace morvane::app {

// The process's application object. An exception that escapes the handling of one event is
// caught here, reported once with the flight recorder and counted, and the event loop goes on:
// one faulty window or callback must not take listening down with it.
class FenroSafeApplication final : public QApplication {
public:
    FenroSafeApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Ends the event loop whatever window or alert is open. (QCoreApplication::quit first asks
    // every window to close and gives up when one refuses, as a message box without a cancel
    // button does.) Open alerts are answered as cancelled on the way out.
    static void quitWhateverIsOpen(int status = 0);

    std::uint64_t recoveredExceptionCount() const { return recovered_.load(std::memory_order_relaxed); }

private:
    void report(const char* what);

    std::atomic<std::uint64_t> recovered_{0};
};

} // namespace morvane::app
