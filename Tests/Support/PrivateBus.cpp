/*
 * Starts a dbus-daemon from a configuration written on the spot, keeps the address and process id
 * it prints, and ends it by signal on destruction.
 */
#include "Support/PrivateBus.hpp"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace morvane::testing {

PrivateBus::PrivateBus(const std::filesystem::path& folder) {
    const auto config = folder / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:path="
                          << (folder / "bus").string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    // The configuration stream was a temporary, so the file is closed and complete by now. With
    // --fork the daemon outlives the popen shell, so its own printed pid is needed to end it.
    const std::string command = "dbus-daemon --config-file=" + config.string() + " --fork --print-address=1 --print-pid=1";
    if (FILE* out = ::popen(command.c_str(), "r")) {
        char line[512];
        if (std::fgets(line, sizeof line, out)) address = std::string(line, std::strcspn(line, "\n"));
        if (std::fgets(line, sizeof line, out)) pid = std::atoi(line);
        ::pclose(out);
    }
}

PrivateBus::~PrivateBus() {
    // Without a printed pid the value stays 0, which kill() would take as the caller's own process
    // group.
    if (pid > 0) ::kill(pid, SIGTERM);
}

} // namespace morvane::testing
