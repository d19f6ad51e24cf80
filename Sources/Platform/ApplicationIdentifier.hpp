#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform {

// Whether two identifiers are spelled alike: the same text in any case of their ASCII letters
// ("Galculator", "galculator"); an empty one names none. Window classes and desktop entry ids are
// written in any case, so case never separates two identifiers.
constexpr bool identifiersSpelledAlike(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty() || a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Whether a stored identifier (a profile's, an exclusion's, a menu command's target, the
// switcher's) names the application whose window is known by `knownBy`: its configured
// identifier, desktop entry id, WM_CLASS instance and class, GTK application id. Pure.
bool identifierNamesApplication(std::span<const std::string> knownBy, std::string_view stored);

// Every name a running application's window has been seen with, by any of those names; the
// workspace tells them as it names each application. Readable from any thread without a lock.
namespace KnownApplicationNames {
using Names = std::shared_ptr<const std::vector<std::string>>;
// The names of one application: `identifier` (the one it is known by here) first, then the
// others its window carries; empty ones are dropped.
void remember(std::string_view identifier, std::vector<std::string> otherNames);
// All names of the application that `name` is one of; none when no window was seen with it.
Names of(std::string_view name);
// The name the application's windows carry on this desktop (its desktop entry id, else WM_CLASS)
// when `identifier` is one they do not carry (a configuration identifier the identity table gave
// them, which another desktop knows the program by); else `identifier` itself. What a log line
// names an application by; matching keeps the identifier.
std::string ownName(std::string_view identifier);
// Forgets every name (tests).
void forgetAll();
} // namespace KnownApplicationNames

// A running application as the rule sees it: the identifier it is known by here and every other
// name its windows carry, looked up once, for a caller that compares it with many stored
// identifiers (the profiles, the exclusion list).
class KnownApplication {
public:
    explicit KnownApplication(std::string_view identifier);
    // Whether a stored identifier names this application.
    bool isNamedBy(std::string_view stored) const;

private:
    std::string_view identifier_;
    KnownApplicationNames::Names names_;
};

// Whether two identifiers name the same application: spelled alike, or both names of one
// application's window. The one rule every comparison of a stored application identifier with a
// running application follows (`KnownApplication(a).isNamedBy(b)`).
bool sameApplicationIdentifier(std::string_view a, std::string_view b);

// The identifier itself and every other name its application is known by, for a caller that
// compares one running application against many stored identifiers.
std::vector<std::string> namesOfApplication(std::string_view identifier);

} // namespace morvane::platform
