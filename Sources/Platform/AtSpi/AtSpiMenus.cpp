#include "Platform/AtSpi/AtSpiDetail.hpp"
#include "Platform/AtSpi/AtSpiRoles.hpp"
#include "Platform/AtSpi/GtkAccelMap.hpp"

#if defined(FENRO_HAVE_SDBUS)

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace morvane::platform::atspi {

namespace {

using Error = AccessibilityError;
using Result = AccessibilityResult<std::optional<AccessibilityElement>>;
using Node = AtSpiAccessibility::MenuNode;

// A source that is not there (no such service, object or method) has no menu; a time-out is the
// application's answer for every source.
bool isFatal(Error error) { return error == Error::cannotComplete; }

Result none() { return std::optional<AccessibilityElement>{}; }

int addChild(std::vector<Node>& nodes, int parent, Node node) {
    node.parent = parent;
    nodes.push_back(std::move(node));
    const int index = static_cast<int>(nodes.size()) - 1;
    nodes[static_cast<std::size_t>(parent)].children.push_back(index);
    return index;
}

// ---- com.canonical.dbusmenu -------------------------------------------------------------------

struct DbusMenuItem {
    std::int32_t id = 0;
    std::string label;
    bool enabled = true;
    bool visible = true;
    bool separator = false;
    bool submenu = false;
    std::optional<bool> toggled;
    std::vector<std::vector<std::string>> shortcut;
    std::vector<DbusMenuItem> children;
};

int readDbusMenuItem(sd_bus_message* m, DbusMenuItem& item, int depth) {
    int r = sd_bus_message_enter_container(m, 'r', "ia{sv}av");
    if (r <= 0) return r;
    if ((r = sd_bus_message_read(m, "i", &item.id)) < 0) return r;
    if ((r = sd_bus_message_enter_container(m, 'a', "{sv}")) < 0) return r;
    std::string toggleType;
    std::int32_t toggleState = -1;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        sd_bus_message_read(m, "s", &key);
        const char* text = nullptr;
        int flag = 0;
        if (!std::strcmp(key, "label") && sd_bus_message_read(m, "v", "s", &text) >= 0) {
            item.label = text ? text : "";
        } else if (!std::strcmp(key, "enabled") && sd_bus_message_read(m, "v", "b", &flag) >= 0) {
            item.enabled = flag;
        } else if (!std::strcmp(key, "visible") && sd_bus_message_read(m, "v", "b", &flag) >= 0) {
            item.visible = flag;
        } else if (!std::strcmp(key, "type") && sd_bus_message_read(m, "v", "s", &text) >= 0) {
            item.separator = text && !std::strcmp(text, "separator");
        } else if (!std::strcmp(key, "children-display") && sd_bus_message_read(m, "v", "s", &text) >= 0) {
            item.submenu = text && !std::strcmp(text, "submenu");
        } else if (!std::strcmp(key, "toggle-type") && sd_bus_message_read(m, "v", "s", &text) >= 0) {
            toggleType = text ? text : "";
        } else if (!std::strcmp(key, "toggle-state") && sd_bus_message_read(m, "v", "i", &toggleState) >= 0) {
        } else if (!std::strcmp(key, "shortcut") && sd_bus_message_enter_container(m, 'v', "aas") >= 0) {
            if (sd_bus_message_enter_container(m, 'a', "as") >= 0) {
                char** keys = nullptr;
                while (sd_bus_message_read_strv(m, &keys) > 0) {
                    std::vector<std::string> combination;
                    for (char** k = keys; k && *k; ++k) {
                        combination.emplace_back(*k);
                        std::free(*k);
                    }
                    std::free(keys);
                    keys = nullptr;
                    item.shortcut.push_back(std::move(combination));
                }
                sd_bus_message_exit_container(m);
            }
            sd_bus_message_exit_container(m);
        } else {
            sd_bus_message_skip(m, "v");
        }
        sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
    if (!toggleType.empty() && toggleState >= 0) item.toggled = toggleState == 1;
    if ((r = sd_bus_message_enter_container(m, 'a', "v")) < 0) return r;
    while (sd_bus_message_enter_container(m, 'v', "(ia{sv}av)") > 0) {
        DbusMenuItem child;
        if (depth < 16 && readDbusMenuItem(m, child, depth + 1) > 0) item.children.push_back(std::move(child));
        sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
    if (!item.children.empty()) item.submenu = true;
    return sd_bus_message_exit_container(m) < 0 ? -1 : 1;
}

void addDbusMenuItems(std::vector<Node>& nodes, int parent, const std::vector<DbusMenuItem>& items) {
    for (const auto& item : items) {
        if (!item.visible) continue;
        Node node;
        node.key = "d|" + std::to_string(item.id);
        node.dbusMenuId = item.id;
        node.separator = item.separator;
        node.enabled = item.enabled && !item.separator;
        node.title = item.separator ? "" : withoutMnemonic(item.label);
        node.toggled = item.toggled;
        if (!item.shortcut.empty()) node.shortcut = shortcutFromKeys(item.shortcut.front());
        const int index = addChild(nodes, parent, std::move(node));
        addDbusMenuItems(nodes, index, item.children);
    }
}

} // namespace

namespace {

// Puts an untitled menu between every node that opens one and its items, as the platform's menus
// are shaped (a bar item holds a menu that holds the items).
void insertContainers(std::vector<Node>& nodes) {
    const std::size_t count = nodes.size();
    for (std::size_t i = 1; i < count; ++i) {
        if (nodes[i].children.empty()) continue;
        Node container;
        container.key = nodes[i].key + "|menu";
        container.container = true;
        container.parent = static_cast<int>(i);
        container.children = std::move(nodes[i].children);
        const int index = static_cast<int>(nodes.size());
        for (int child : container.children) nodes[static_cast<std::size_t>(child)].parent = index;
        nodes.push_back(std::move(container));
        nodes[i].children = {index};
    }
}

} // namespace

AccessibilityElement AtSpiAccessibility::storeMenu(ProcessID pid, const std::string& key, std::shared_ptr<MenuTree> tree) {
    insertContainers(tree->nodes);
    std::lock_guard lock(mutex_);
    // Before the nodes find their tokens: a node of this menu that was among the oldest is
    // forgotten now and gets a new one, rather than being handed out and forgotten at once.
    keepElementsBounded();
    tree->tokens.clear();
    std::vector<std::uint64_t> tokens;
    for (const auto& node : tree->nodes) {
        const std::string nodeKey = "m|" + std::to_string(pid) + "|" + key + "|" + node.key;
        auto it = tokensByKey_.find(nodeKey);
        if (it == tokensByKey_.end()) it = tokensByKey_.emplace(nodeKey, tokenBit | nextToken_++).first;
        tokens.push_back(it->second);
    }
    tree->tokens = tokens;
    std::shared_ptr<const MenuTree> shared = tree;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        auto entry = std::make_shared<Entry>();
        entry->kind = Entry::Kind::menu;
        entry->pid = pid;
        entry->tree = shared;
        entry->index = static_cast<int>(i);
        entries_[tokens[i]] = std::move(entry);
    }
    return {pid, tokens.front()};
}

Result AtSpiAccessibility::dbusMenuBar(ProcessID pid, const WindowMenuHints& hints, Deadline deadline) {
    ObjectRef menu{hints.dbusMenuService, hints.dbusMenuPath};
    if (menu.bus.empty() || menu.path.empty()) {
        if (hints.window == 0) return none();
        // A panel's registrar keeps the menus of windows that register there.
        Reply reply = bus_->callSession({"com.canonical.AppMenu.Registrar", "/com/canonical/AppMenu/Registrar"},
                                        "com.canonical.AppMenu.Registrar", "GetMenuForWindow", deadline,
                                        [&](sd_bus_message* m) {
                                            sd_bus_message_set_auto_start(m, 0);
                                            return sd_bus_message_append(m, "u", hints.window);
                                        });
        const char *service = nullptr, *path = nullptr;
        if (!reply) return isFatal(reply.error) ? Result(std::unexpected(reply.error)) : none();
        if (sd_bus_message_read(reply.get(), "so", &service, &path) < 0 || !service || !*service) return none();
        menu = {service, path};
    }
    const auto layout = [&](std::int32_t parent, DbusMenuItem& root) -> Error {
        Reply reply = bus_->callSession(menu, "com.canonical.dbusmenu", "GetLayout", deadline, [&](sd_bus_message* m) {
            int r = sd_bus_message_append(m, "ii", parent, -1);
            if (r >= 0) r = sd_bus_message_append(m, "as", 0);
            return r;
        });
        if (!reply) return reply.error;
        std::uint32_t revision = 0;
        if (sd_bus_message_read(reply.get(), "u", &revision) < 0 || readDbusMenuItem(reply.get(), root, 0) <= 0)
            return Error::failure;
        return Error::success;
    };
    DbusMenuItem root;
    if (const Error e = layout(0, root); e != Error::success) return isFatal(e) ? Result(std::unexpected(e)) : none();
    // Menus filled only when they open are asked to fill themselves.
    for (auto& item : root.children) {
        if (!item.submenu || !item.children.empty()) continue;
        bus_->callSession(menu, "com.canonical.dbusmenu", "AboutToShow", deadline,
                          [&](sd_bus_message* m) { return sd_bus_message_append(m, "i", item.id); });
        DbusMenuItem filled;
        if (const Error e = layout(item.id, filled); e == Error::success) {
            item.children = std::move(filled.children);
        } else if (isFatal(e)) {
            return std::unexpected(e);
        }
    }
    auto tree = std::make_shared<MenuTree>();
    tree->source = MenuSource::dbusMenu;
    tree->bus = menu.bus;
    tree->path = menu.path;
    tree->nodes.push_back(Node{.key = "bar"});
    addDbusMenuItems(tree->nodes, 0, root.children);
    if (tree->nodes.size() == 1) return none();
    return std::optional<AccessibilityElement>(storeMenu(pid, "dbusmenu|" + menu.bus + menu.path, tree));
}

// ---- org.gtk.Menus / org.gtk.Actions ----------------------------------------------------------

namespace {

struct GtkMenuItem {
    std::string label, action, accel;
    std::optional<std::string> target;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> section, submenu;
};
using GtkMenus = std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<GtkMenuItem>>;

struct GtkAction {
    bool enabled = true;
    std::optional<bool> boolState;
    std::optional<std::string> stringState;
};
using GtkActions = std::map<std::string, GtkAction>;

int readGtkMenus(sd_bus_message* m, GtkMenus& menus) {
    int r = sd_bus_message_enter_container(m, 'a', "(uuaa{sv})");
    if (r < 0) return r;
    while (sd_bus_message_enter_container(m, 'r', "uuaa{sv}") > 0) {
        std::uint32_t group = 0, menu = 0;
        sd_bus_message_read(m, "uu", &group, &menu);
        auto& items = menus[{group, menu}];
        items.clear();
        sd_bus_message_enter_container(m, 'a', "a{sv}");
        while (sd_bus_message_enter_container(m, 'a', "{sv}") > 0) {
            GtkMenuItem item;
            while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
                const char* key = nullptr;
                sd_bus_message_read(m, "s", &key);
                const char* text = nullptr;
                const bool link = !std::strcmp(key, ":section") || !std::strcmp(key, ":submenu");
                if (link) {
                    std::uint32_t g = 0, n = 0;
                    if (sd_bus_message_read(m, "v", "(uu)", &g, &n) >= 0) {
                        (!std::strcmp(key, ":section") ? item.section : item.submenu) = std::pair{g, n};
                    }
                } else if ((!std::strcmp(key, "label") || !std::strcmp(key, "action") || !std::strcmp(key, "accel")) &&
                           sd_bus_message_enter_container(m, 'v', "s") > 0) {
                    sd_bus_message_read(m, "s", &text);
                    std::string& into = !std::strcmp(key, "label") ? item.label : !std::strcmp(key, "action") ? item.action : item.accel;
                    into = text ? text : "";
                    sd_bus_message_exit_container(m);
                } else if (!std::strcmp(key, "target") && sd_bus_message_enter_container(m, 'v', "s") > 0) {
                    sd_bus_message_read(m, "s", &text);
                    item.target = text ? text : "";
                    sd_bus_message_exit_container(m);
                } else {
                    sd_bus_message_skip(m, "v");
                }
                sd_bus_message_exit_container(m);
            }
            sd_bus_message_exit_container(m);
            items.push_back(std::move(item));
        }
        sd_bus_message_exit_container(m);
        sd_bus_message_exit_container(m);
    }
    return sd_bus_message_exit_container(m);
}

int readGtkActions(sd_bus_message* m, const std::string& prefix, GtkActions& actions) {
    int r = sd_bus_message_enter_container(m, 'a', "{s(bgav)}");
    if (r < 0) return r;
    while (sd_bus_message_enter_container(m, 'e', "s(bgav)") > 0) {
        const char* name = nullptr;
        int enabled = 1;
        const char* parameter = nullptr;
        sd_bus_message_read(m, "s", &name);
        sd_bus_message_enter_container(m, 'r', "bgav");
        sd_bus_message_read(m, "bg", &enabled, &parameter);
        GtkAction action;
        action.enabled = enabled;
        sd_bus_message_enter_container(m, 'a', "v");
        const char* contents = nullptr;
        char type = 0;
        if (sd_bus_message_peek_type(m, &type, &contents) > 0 && contents) {
            if (!std::strcmp(contents, "b")) {
                int flag = 0;
                if (sd_bus_message_read(m, "v", "b", &flag) >= 0) action.boolState = flag;
            } else if (!std::strcmp(contents, "s")) {
                const char* text = nullptr;
                if (sd_bus_message_read(m, "v", "s", &text) >= 0 && text) action.stringState = text;
            }
        }
        while (sd_bus_message_skip(m, "v") > 0) {
        }
        sd_bus_message_exit_container(m);
        sd_bus_message_exit_container(m);
        sd_bus_message_exit_container(m);
        if (name) actions[prefix + name] = action;
    }
    return sd_bus_message_exit_container(m);
}

void addGtkItems(std::vector<Node>& nodes, int parent, const GtkMenus& menus, const GtkActions& actions,
                 std::pair<std::uint32_t, std::uint32_t> id, int depth) {
    auto it = menus.find(id);
    if (it == menus.end() || depth > 16) return;
    const std::string prefix = std::to_string(id.first) + "." + std::to_string(id.second) + ".";
    for (std::size_t i = 0; i < it->second.size(); ++i) {
        const GtkMenuItem& item = it->second[i];
        if (item.section) {
            // Sections show as runs of items between separators.
            const auto section = menus.find(*item.section);
            const bool hasItems = section != menus.end() && !section->second.empty();
            if (hasItems && !nodes[static_cast<std::size_t>(parent)].children.empty()) {
                addChild(nodes, parent, Node{.key = prefix + std::to_string(i) + "|separator", .enabled = false, .separator = true});
            }
            addGtkItems(nodes, parent, menus, actions, *item.section, depth + 1);
            continue;
        }
        Node node;
        node.key = prefix + std::to_string(i);
        node.title = withoutMnemonic(item.label);
        node.action = item.action;
        if (!item.accel.empty()) node.shortcut = shortcutFromAccelerator(item.accel);
        if (!item.action.empty()) {
            const auto action = actions.find(item.action);
            node.enabled = action != actions.end() && action->second.enabled;
            if (action != actions.end()) {
                if (item.target && action->second.stringState) {
                    node.toggled = *action->second.stringState == *item.target;
                    node.action += "\x1f" + *item.target;
                } else if (action->second.boolState) {
                    node.toggled = action->second.boolState;
                }
            }
        }
        const int index = addChild(nodes, parent, std::move(node));
        if (item.submenu) addGtkItems(nodes, index, menus, actions, *item.submenu, depth + 1);
    }
}

constexpr std::size_t busShortcutVisitLimit = 3000;

// Some toolkits pad an item's name with the blanks that align its accelerator.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// The accelerators the accessibility bus gives the items under `menu` (the third field of an
// item's key binding), by their path of titles from the bar down. The bus puts a menu's items
// straight under the item that opens it; an item that opens a submenu is a title, not a command.
void collectBusShortcuts(AtSpiBus& bus, ProcessID pid, const ObjectRef& menu, std::vector<std::string>& path, Deadline deadline,
                         ShortcutsByPath& out, std::size_t& visits) {
    if (path.size() > 8 || visits >= busShortcutVisitLimit || Clock::now() >= deadline) return;
    AtSpiAccessibility::Facts facts(bus, pid, menu, deadline);
    const auto children = facts.children();
    if (!children) return;
    for (const auto& child : *children) {
        if (++visits >= busShortcutVisitLimit || Clock::now() >= deadline) return;
        AtSpiAccessibility::Facts item(bus, pid, child, deadline);
        const auto role = item.role();
        if (item.fatal()) return;
        if (!role || !isMenuItem(*role) || *role == Role::tearoffMenuItem) continue;
        const auto name = item.name();
        const std::string title = name ? trimmed(*name) : std::string();
        if (title.empty()) continue;
        path.push_back(title);
        if (*role == Role::menu) {
            collectBusShortcuts(bus, pid, child, path, deadline, out, visits);
        } else if (const auto actions = item.actions(); actions) {
            for (const auto& action : *actions) {
                if (auto shortcut = shortcutFromAccelerator(acceleratorOfKeyBinding(action.keyBinding))) {
                    out.emplace(path, *shortcut);
                    break;
                }
            }
        }
        path.pop_back();
    }
}

std::vector<std::string> titlePath(const std::vector<Node>& nodes, int index) {
    std::vector<std::string> path;
    for (int at = index; at > 0; at = nodes[static_cast<std::size_t>(at)].parent) {
        path.insert(path.begin(), nodes[static_cast<std::size_t>(at)].title);
    }
    return path;
}

bool lacksShortcut(const Node& node) { return !node.separator && node.children.empty() && !node.title.empty() && !node.shortcut; }

// What the application's accelerator map file says of the items still without a shortcut, by
// their action: "win.search.find", or with a target "win.mode::dark" / "win.mode('dark')".
void addAccelMapShortcuts(ProcessID pid, MenuTree& tree) {
    if (std::ranges::none_of(tree.nodes, [](const Node& n) { return lacksShortcut(n) && !n.action.empty(); })) return;
    const auto accelerators = acceleratorsOfProcess(pid);
    if (!accelerators) return;
    for (auto& node : tree.nodes) {
        if (!lacksShortcut(node) || node.action.empty()) continue;
        std::vector<std::string> names;
        if (const auto mark = node.action.find('\x1f'); mark != std::string::npos) {
            const std::string action = node.action.substr(0, mark), target = node.action.substr(mark + 1);
            names = {action + "::" + target, action + "('" + target + "')"};
        } else {
            names = {node.action};
        }
        for (const auto& name : names) {
            if (const auto it = accelerators->find(name); it != accelerators->end()) {
                if ((node.shortcut = shortcutFromAccelerator(it->second))) break;
            }
        }
    }
}

} // namespace

void AtSpiAccessibility::addBusShortcuts(ProcessID pid, MenuTree& tree) {
    if (std::ranges::none_of(tree.nodes, lacksShortcut) || !available()) return;
    // The walk asks every item of every menu, a few hundred messages: it has a budget of its own
    // rather than the caller's (a menu read asks each message to answer in a fraction of a
    // second), and what it found is kept a while for the application's later reads.
    const Deadline deadline = Clock::now() + busShortcutBudget;
    const auto busName = applicationBus(pid, deadline);
    if (!busName) return;
    std::shared_ptr<const BusShortcuts> known;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = busShortcuts_.find(*busName); it != busShortcuts_.end()) known = it->second;
    }
    if (!known || Clock::now() - known->readAt > busShortcutLifetime) {
        auto read = std::make_shared<BusShortcuts>();
        read->readAt = Clock::now();
        // Disabled items give no key binding: what an earlier read found for them stays.
        if (known) read->byPath = known->byPath;
        if (const auto bar = accessibilityMenuBarObject(pid, deadline); bar && *bar) {
            ShortcutsByPath found;
            std::vector<std::string> path;
            std::size_t visits = 0;
            collectBusShortcuts(*bus_, pid, **bar, path, deadline, found, visits);
            for (auto& [titles, shortcut] : found) read->byPath.insert_or_assign(titles, shortcut);
        }
        std::lock_guard lock(mutex_);
        busShortcuts_[*busName] = read;
        known = std::move(read);
    }
    for (std::size_t i = 1; i < tree.nodes.size(); ++i) {
        if (!lacksShortcut(tree.nodes[i])) continue;
        if (const auto it = known->byPath.find(titlePath(tree.nodes, static_cast<int>(i))); it != known->byPath.end()) {
            tree.nodes[i].shortcut = it->second;
        }
    }
}

Result AtSpiAccessibility::gtkMenuBar(ProcessID pid, const WindowMenuHints& hints, Deadline deadline) {
    if (hints.gtkBusName.empty() || hints.gtkMenuBarPath.empty()) return none();
    const ObjectRef menus{hints.gtkBusName, hints.gtkMenuBarPath};
    GtkMenus model;
    std::set<std::uint32_t> started;
    std::set<std::uint32_t> wanted{0};
    // Menus name their sections and submenus by group; each group is asked for once.
    for (int round = 0; round < 8 && wanted != started; ++round) {
        std::vector<std::uint32_t> groups;
        for (auto g : wanted)
            if (!started.contains(g)) groups.push_back(g);
        Reply reply = bus_->callSession(menus, "org.gtk.Menus", "Start", deadline, [&](sd_bus_message* m) {
            return sd_bus_message_append_array(m, 'u', groups.data(), groups.size() * sizeof(std::uint32_t));
        });
        if (!reply) return isFatal(reply.error) ? Result(std::unexpected(reply.error)) : none();
        started.insert(groups.begin(), groups.end());
        if (readGtkMenus(reply.get(), model) < 0) return none();
        for (const auto& [id, items] : model)
            for (const auto& item : items) {
                if (item.section) wanted.insert(item.section->first);
                if (item.submenu) wanted.insert(item.submenu->first);
            }
    }
    {
        std::vector<std::uint32_t> groups(started.begin(), started.end());
        bus_->callSession(menus, "org.gtk.Menus", "End", deadline, [&](sd_bus_message* m) {
            return sd_bus_message_append_array(m, 'u', groups.data(), groups.size() * sizeof(std::uint32_t));
        });
    }
    GtkActions actions;
    for (const auto& [prefix, path] : {std::pair<std::string, std::string>{"app.", hints.gtkApplicationPath},
                                       std::pair<std::string, std::string>{"win.", hints.gtkWindowPath}}) {
        if (path.empty()) continue;
        Reply reply = bus_->callSession({hints.gtkBusName, path}, "org.gtk.Actions", "DescribeAll", deadline);
        if (!reply) {
            if (isFatal(reply.error)) return std::unexpected(reply.error);
            continue;
        }
        readGtkActions(reply.get(), prefix, actions);
    }
    auto tree = std::make_shared<MenuTree>();
    tree->source = MenuSource::gtkMenuModel;
    tree->bus = hints.gtkBusName;
    tree->path = hints.gtkMenuBarPath;
    tree->applicationPath = hints.gtkApplicationPath;
    tree->windowPath = hints.gtkWindowPath;
    tree->nodes.push_back(Node{.key = "bar"});
    addGtkItems(tree->nodes, 0, model, actions, {0, 0}, 0);
    if (tree->nodes.size() == 1) return none();
    addBusShortcuts(pid, *tree);
    addAccelMapShortcuts(pid, *tree);
    return std::optional<AccessibilityElement>(storeMenu(pid, "gtk|" + hints.gtkBusName + hints.gtkMenuBarPath, tree));
}

std::optional<ObjectRef> AtSpiAccessibility::pressableMenuTitle(const Entry& entry, Deadline deadline) {
    if (!available()) return std::nullopt;
    const auto bar = accessibilityMenuBarObject(entry.pid, deadline);
    if (!bar || !*bar) return std::nullopt;
    // Down the titles from the bar: the bus puts a menu's items straight under its title.
    ObjectRef at = **bar;
    for (const auto& title : titlePath(entry.tree->nodes, entry.index)) {
        Facts menu(*bus_, entry.pid, at, deadline);
        const auto children = menu.children();
        if (!children) return std::nullopt;
        std::optional<ObjectRef> next;
        for (const auto& child : *children) {
            Facts item(*bus_, entry.pid, child, deadline);
            const auto role = item.role();
            if (item.fatal()) return std::nullopt;
            if (!role || !isMenuItem(*role)) continue;
            const auto name = item.name();
            if (name && trimmed(withoutMnemonic(*name)) == trimmed(title)) {
                next = child;
                break;
            }
        }
        if (!next) return std::nullopt;
        at = *next;
    }
    Facts found(*bus_, entry.pid, at, deadline);
    if (!hasPressAction(found)) return std::nullopt;
    return at;
}

AccessibilityError AtSpiAccessibility::pressMenu(const Entry& entry, Deadline deadline) {
    const MenuTree& tree = *entry.tree;
    const Node& node = tree.nodes[static_cast<std::size_t>(entry.index)];
    if (entry.index == 0 || node.separator || node.container) return Error::actionUnsupported;
    if (!node.enabled) return Error::cannotComplete;
    if (!node.children.empty()) {
        const auto title = pressableMenuTitle(entry, deadline);
        if (!title) return Error::actionUnsupported;
        Facts facts(*bus_, entry.pid, *title, deadline);
        return pressObject(facts);
    }
    if (tree.source == MenuSource::dbusMenu) {
        Reply reply = bus_->callSession({tree.bus, tree.path}, "com.canonical.dbusmenu", "Event", deadline,
                                        [&](sd_bus_message* m) {
                                            return sd_bus_message_append(m, "isvu", node.dbusMenuId, "clicked", "i", 0, 0u);
                                        });
        return reply ? Error::success : reply.error;
    }
    std::string action = node.action;
    std::optional<std::string> target;
    if (const auto mark = action.find('\x1f'); mark != std::string::npos) {
        target = action.substr(mark + 1);
        action.resize(mark);
    }
    const bool window = action.starts_with("win.");
    if (!window && !action.starts_with("app.")) return Error::actionUnsupported;
    const std::string& path = window ? tree.windowPath : tree.applicationPath;
    if (path.empty()) return Error::actionUnsupported;
    const std::string name = action.substr(4);
    Reply reply = bus_->callSession({tree.bus, path}, "org.gtk.Actions", "Activate", deadline, [&](sd_bus_message* m) {
        int r = sd_bus_message_append(m, "s", name.c_str());
        if (r >= 0) r = target ? sd_bus_message_append(m, "av", 1, "s", target->c_str()) : sd_bus_message_append(m, "av", 0);
        if (r >= 0) r = sd_bus_message_append(m, "a{sv}", 0);
        return r;
    });
    return reply ? Error::success : reply.error;
}

} // namespace morvane::platform::atspi

#endif
