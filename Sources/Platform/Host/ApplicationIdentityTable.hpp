#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform {

// Whether two names are the same in any case of their ASCII letters (WM_CLASS names compare so).
bool equalIgnoringCase(std::string_view a, std::string_view b);

// What a Linux desktop tells about a running application's window.
struct LinuxApplicationTraits {
    // The desktop entry id: the .desktop file's name without ".desktop" ("org.gnome.Nautilus").
    std::string desktopEntryId;
    // The two parts of WM_CLASS.
    std::string wmClassInstance;
    std::string wmClass;
    // The executable's path or name; only its last component counts.
    std::string executable;
    bool operator==(const LinuxApplicationTraits&) const = default;
};

// The table of well-known Linux applications and the identifiers the configuration knows them by
// (Resources/Linux/ApplicationIdentities.json), so that a profile written for an application matches
// the same program here.
class ApplicationIdentityTable {
public:
    struct Row {
        std::string identifier;
        std::string name;
        std::vector<std::string> desktopEntries;
        std::vector<std::string> wmClasses;
        std::vector<std::string> executables;
        // Further desktop entries that do the row's job, tried only to start it (a window of theirs
        // keeps its own identity): "the settings application", "a mail program".
        std::vector<std::string> launches;
        // Types whose default application on this desktop is the one to start for the row, before
        // its own entries: "x-scheme-handler/mailto" for mail.
        std::vector<std::string> defaultFor;
    };

    // The compiled-in table.
    static const ApplicationIdentityTable& shared();
    // A table from its JSON text; a message naming the fault when it is not one.
    static std::expected<ApplicationIdentityTable, std::string> parse(std::string_view text);

    const std::vector<Row>& rows() const { return rows_; }
    // The identifier of the first row the traits match (desktop entry id exactly, WM_CLASS parts
    // in any case, the executable's name exactly); none when no row does.
    std::optional<std::string> configurationIdentifier(const LinuxApplicationTraits& traits) const;
    // What the application is known by: the table's identifier, else the desktop entry id, else the
    // WM_CLASS class (else its instance); empty when nothing is known.
    std::string bundleIdentifier(const LinuxApplicationTraits& traits) const;
    // The desktop entry ids that stand for `identifier` (its row found in any case): the row's, or
    // the identifier itself when no row has it (it is then a desktop entry id already).
    std::vector<std::string> desktopEntries(std::string_view identifier) const;
    // The desktop entries to try, best first, to start what `identifier` stands for: the desktop's
    // applications for the row's types (`applicationsFor` answers those), then the row's desktop
    // entries and its further launchers; the identifier itself when no row has it.
    std::vector<std::string> launchEntries(std::string_view identifier,
                                           const std::function<std::vector<std::string>(const std::string& mime)>& applicationsFor) const;
    // The row of `identifier`, in any case of its ASCII letters.
    const Row* row(std::string_view identifier) const;

private:
    std::vector<Row> rows_;
};

} // namespace morvane::platform
