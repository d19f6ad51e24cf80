#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform::atspi {

// The accelerators an application of the common toolkit keeps in its accelerator map file, which
// the toolkit writes as the application quits and reads as it starts ($XDG_CONFIG_HOME/Mousepad/
// accels.scm): one line an action, `(gtk_accel_path "<Actions>/win.search.find" "<Primary>f")`,
// commented out with ';' while it holds the application's own default. Either way it is the
// accelerator in force. Where an application exports its menus without their accelerators and
// the accessibility bus is off, this file is what still names them.
//
// By action name ("win.search.find" -> "<Primary>f"); actions without an accelerator are left
// out. Only `<Actions>/` paths name an exported action; other paths are skipped.
using AcceleratorsByAction = std::map<std::string, std::string>;
AcceleratorsByAction parseAccelMap(std::string_view text);

// The map files of an application named by `names` (its executable's name, its application id):
// `accels.scm` or `accels` in the folder of `configHome` whose name equals one of the names or an
// application id's last part, in any case. Names with a path separator, "." or ".." find nothing.
std::vector<std::filesystem::path> accelMapFiles(const std::filesystem::path& configHome, const std::vector<std::string>& names);

// The accelerators of one map file: opened once without following a link at its name and without
// waiting on a FIFO, read only when it is a regular file within a bound, and read again only when
// the opened file is another one or changed. Null when it cannot be read so.
std::shared_ptr<const AcceleratorsByAction> acceleratorsOfMapFile(const std::filesystem::path& file);

// The accelerators of the application whose process is `pid`, from the first of its map files
// (under this user's configuration folder) that names any. A file is read again only when it
// changed; one larger than a bound is not read. Safe from any thread.
std::shared_ptr<const AcceleratorsByAction> acceleratorsOfProcess(int pid);

} // namespace morvane::platform::atspi
