/*
 * Makes a uniquely named folder with mkdtemp and deletes the whole tree when the object goes.
 */
#include "Support/TemporaryDirectory.hpp"

#include "Platform/Host/Files.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace morvane::testing {

TemporaryDirectory::TemporaryDirectory() {
    std::string pattern = (platform::SystemInfo::temporaryDirectory() / "fenro-test-XXXXXX").string();
    // mkdtemp fills in the X's in the string's own buffer, so `pattern` holds the real name
    // afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() { (void)platform::Files::removeAll(path_); }

} // namespace morvane::testing
