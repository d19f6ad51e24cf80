#pragma once

#include <chrono>
#include <string>

namespace morvane::app {

// The X server can go at any moment of the start (a session that ends while its autostart
// programs start): between the program's own check and Qt's platform setup, or while Qt reads the
// screens, Qt then aborts ("could not connect to display") or faults on a reply that never came.
// That is no fault of the program, and a person must not meet a crash report or the next start's
// crash question for it.
//
// From `watch` to `end`, a connection of the program's own to the server is kept as a witness:
// a fatal signal, a message of Qt, Xlib's handling of a broken connection or an exit that comes
// once the witness has hung up ends the program as a start that found no server does (status 1,
// the same words on standard error, no crash report). While the witness is up, a crash is
// reported as ever. Qt's messages while the application object is made are held back meanwhile,
// and shown unless the start ends so.
//
// Main thread; one start window per process.
class DesktopLossAtStart {
public:
    DesktopLossAtStart() = delete;

    // Connects the witness to `display` and sets what a start that found no server says there
    // (`noServerWords`, without the program's name). False, and nothing watched, when no server
    // answers there.
    static bool watch(const std::string& display, const std::string& noServerWords);
    static bool isWatching();
    // Whether the watched server has gone: the witness hung up within `wait`. False while nothing
    // is watched.
    static bool serverGone(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    // Says the no-server words and ends the process with status 1 at once (no destructors run:
    // other threads may still be inside calls to the lost server).
    [[noreturn]] static void endAsNoServer();
    // Says them, once, for a start that ends so on its own way out; a crash on that way after the
    // server went then ends the process with status 1 and no more words.
    static void sayNoServer();

    // Around the making of the application object: Qt's messages are held back, and a fatal one
    // after the server went ends the start as `endAsNoServer` does.
    static void beginPlatformSetup();
    static void endPlatformSetup();

    // The start is over but the program runs on the same server: the witness stays, so that a
    // server that goes later (the session's end) ends the program at once with status 1 and
    // `endedWords` (without the program's name) rather than through Qt's exit, whose destructors
    // would meet threads still inside calls to the lost server; a crash once it has gone is that
    // end, not a report.
    static void keepWatchingWhileRunning(const std::string& endedWords);
    // The program ends: the witness is closed and crashes are reported as ever.
    static void end();
};

} // namespace morvane::app
