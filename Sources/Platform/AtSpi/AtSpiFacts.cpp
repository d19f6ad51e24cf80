#include "Platform/AtSpi/AtSpiDetail.hpp"

#if defined(FENRO_HAVE_SDBUS)

#include "Platform/AtSpi/AtSpiRoles.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace morvane::platform::atspi {

using Error = AccessibilityError;

int readObject(sd_bus_message* message, ObjectRef& object) {
    const char* bus = nullptr;
    const char* path = nullptr;
    const int r = sd_bus_message_read(message, "(so)", &bus, &path);
    if (r < 0) return r;
    object = {bus ? bus : "", path ? path : ""};
    return r;
}

int readObjects(sd_bus_message* message, std::vector<ObjectRef>& objects) {
    int r = sd_bus_message_enter_container(message, 'a', "(so)");
    if (r < 0) return r;
    for (;;) {
        ObjectRef object;
        r = readObject(message, object);
        if (r < 0) return r;
        if (r == 0) break;
        objects.push_back(std::move(object));
    }
    return sd_bus_message_exit_container(message);
}

bool isNullObject(const ObjectRef& object) { return object.bus.empty() || object.path.empty() || object.path == nullPath; }

Error AtSpiAccessibility::Facts::keep(Error error) {
    if (error == Error::cannotComplete || error == Error::invalidUIElement) fatal_ = error;
    return error;
}

Reply AtSpiAccessibility::Facts::call(const char* interface, const char* member, const Arguments& arguments) {
    if (fatal_) return {nullptr, *fatal_};
    Reply reply = bus_.callAccessibility(object_, interface, member, deadline_, arguments);
    if (reply.error != Error::success) keep(reply.error);
    return reply;
}

Reply AtSpiAccessibility::Facts::property(const char* interface, const char* name) {
    Reply reply = call("org.freedesktop.DBus.Properties", "Get",
                       [&](sd_bus_message* m) { return sd_bus_message_append(m, "ss", interface, name); });
    if (reply && sd_bus_message_enter_container(reply.get(), 'v', nullptr) < 0) reply.error = Error::failure;
    return reply;
}

AccessibilityResult<std::uint32_t> AtSpiAccessibility::Facts::role() {
    if (!role_) {
        Reply reply = call(accessibleInterface, "GetRole");
        std::uint32_t value = 0;
        if (!reply) {
            role_ = std::unexpected(reply.error);
        } else if (sd_bus_message_read(reply.get(), "u", &value) < 0) {
            role_ = std::unexpected(Error::failure);
        } else {
            role_ = value;
        }
    }
    return *role_;
}

AccessibilityResult<std::uint64_t> AtSpiAccessibility::Facts::states() {
    if (!states_) {
        Reply reply = call(accessibleInterface, "GetState");
        if (!reply) {
            states_ = std::unexpected(reply.error);
        } else {
            std::uint64_t bits = 0;
            unsigned index = 0;
            bool ok = sd_bus_message_enter_container(reply.get(), 'a', "u") >= 0;
            std::uint32_t word = 0;
            while (ok && index < 2 && sd_bus_message_read(reply.get(), "u", &word) > 0) {
                bits |= std::uint64_t{word} << (32 * index++);
            }
            states_ = ok ? AccessibilityResult<std::uint64_t>(bits) : std::unexpected(Error::failure);
        }
    }
    return *states_;
}

bool AtSpiAccessibility::Facts::hasState(unsigned bit) {
    const auto bits = states();
    return bits && ((*bits >> bit) & 1u);
}

Error AtSpiAccessibility::Facts::readProperties() {
    if (properties_) return *properties_;
    if (!bus_.readsAllPropertiesAtOnce(object_.bus, deadline_)) return *(properties_ = readPropertiesOneByOne());
    Reply reply = call("org.freedesktop.DBus.Properties", "GetAll",
                       [](sd_bus_message* m) { return sd_bus_message_append(m, "s", accessibleInterface); });
    if (!reply) return *(properties_ = reply.error);
    sd_bus_message* m = reply.get();
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return *(properties_ = Error::failure);
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read(m, "s", &key) < 0) break;
        const auto readText = [&](std::string& into) {
            const char* text = nullptr;
            if (sd_bus_message_read(m, "v", "s", &text) >= 0 && text) into = text;
        };
        if (!std::strcmp(key, "Name")) {
            readText(name_);
        } else if (!std::strcmp(key, "Description")) {
            readText(description_);
        } else if (!std::strcmp(key, "AccessibleId")) {
            readText(identifier_);
        } else if (!std::strcmp(key, "Parent")) {
            if (sd_bus_message_enter_container(m, 'v', "(so)") >= 0) {
                readObject(m, parent_);
                sd_bus_message_exit_container(m);
            }
        } else {
            sd_bus_message_skip(m, "v");
        }
        sd_bus_message_exit_container(m);
    }
    return *(properties_ = Error::success);
}

Error AtSpiAccessibility::Facts::readPropertiesOneByOne() {
    const auto text = [&](const char* name, std::string& into) -> Error {
        Reply reply = property(accessibleInterface, name);
        if (!reply) return reply.error == Error::attributeUnsupported ? Error::success : reply.error;
        const char* value = nullptr;
        if (sd_bus_message_read(reply.get(), "s", &value) >= 0 && value) into = value;
        return Error::success;
    };
    if (const Error e = text("Name", name_); e != Error::success) return e;
    if (const Error e = text("Description", description_); e != Error::success) return e;
    Reply parent = property(accessibleInterface, "Parent");
    if (!parent && parent.error != Error::attributeUnsupported) return parent.error;
    if (parent) readObject(parent.get(), parent_);
    // No toolkit that needs this road reports an identifier.
    return Error::success;
}

AccessibilityResult<std::string> AtSpiAccessibility::Facts::name() {
    if (const Error e = readProperties(); e != Error::success) return std::unexpected(e);
    return name_;
}

AccessibilityResult<std::string> AtSpiAccessibility::Facts::description() {
    if (const Error e = readProperties(); e != Error::success) return std::unexpected(e);
    return description_;
}

AccessibilityResult<std::string> AtSpiAccessibility::Facts::identifier() {
    if (const Error e = readProperties(); e != Error::success) return std::unexpected(e);
    return identifier_;
}

AccessibilityResult<ObjectRef> AtSpiAccessibility::Facts::parent() {
    if (const Error e = readProperties(); e != Error::success) return std::unexpected(e);
    return parent_;
}

AccessibilityResult<std::vector<ObjectRef>> AtSpiAccessibility::Facts::children() {
    if (!children_) {
        Reply reply = call(accessibleInterface, "GetChildren");
        std::vector<ObjectRef> objects;
        if (!reply) {
            children_ = std::unexpected(reply.error);
        } else if (readObjects(reply.get(), objects) < 0) {
            children_ = std::unexpected(Error::failure);
        } else {
            std::erase_if(objects, isNullObject);
            children_ = std::move(objects);
        }
    }
    return *children_;
}

AccessibilityResult<std::size_t> AtSpiAccessibility::Facts::childCount() {
    if (children_ && *children_) return (*children_)->size();
    Reply reply = property(accessibleInterface, "ChildCount");
    if (!reply) return std::unexpected(reply.error);
    std::int32_t count = 0;
    if (sd_bus_message_read(reply.get(), "i", &count) < 0 || count < 0) return std::unexpected(Error::failure);
    return static_cast<std::size_t>(count);
}

AccessibilityResult<ObjectRef> AtSpiAccessibility::Facts::childAt(std::size_t index) {
    if (index > static_cast<std::size_t>(INT32_MAX)) return std::unexpected(Error::illegalArgument);
    Reply reply = call(accessibleInterface, "GetChildAtIndex", [index](sd_bus_message* m) {
        return sd_bus_message_append(m, "i", static_cast<std::int32_t>(index));
    });
    if (!reply) return std::unexpected(reply.error);
    ObjectRef object;
    if (readObject(reply.get(), object) < 0) return std::unexpected(Error::failure);
    return object;
}

AccessibilityResult<std::vector<std::string>> AtSpiAccessibility::Facts::interfaces() {
    if (!interfaces_) {
        Reply reply = call(accessibleInterface, "GetInterfaces");
        char** names = nullptr;
        if (!reply) {
            interfaces_ = std::unexpected(reply.error);
        } else if (sd_bus_message_read_strv(reply.get(), &names) < 0) {
            interfaces_ = std::unexpected(Error::failure);
        } else {
            std::vector<std::string> list;
            for (char** n = names; n && *n; ++n) {
                list.emplace_back(*n);
                std::free(*n);
            }
            std::free(names);
            interfaces_ = std::move(list);
        }
    }
    return *interfaces_;
}

bool AtSpiAccessibility::Facts::has(std::string_view interface) {
    const auto list = interfaces();
    return list && std::ranges::find(*list, interface) != list->end();
}

AccessibilityResult<std::vector<ActionInfo>> AtSpiAccessibility::Facts::actions() {
    if (!actions_) {
        if (!has("org.a11y.atspi.Action")) {
            actions_ = fatal_ ? AccessibilityResult<std::vector<ActionInfo>>(std::unexpected(*fatal_))
                              : AccessibilityResult<std::vector<ActionInfo>>(std::vector<ActionInfo>{});
            return *actions_;
        }
        Reply reply = call("org.a11y.atspi.Action", "GetActions");
        if (!reply) {
            actions_ = std::unexpected(reply.error);
            return *actions_;
        }
        std::vector<ActionInfo> list;
        sd_bus_message* m = reply.get();
        if (sd_bus_message_enter_container(m, 'a', "(sss)") >= 0) {
            const char *name = nullptr, *description = nullptr, *binding = nullptr;
            while (sd_bus_message_read(m, "(sss)", &name, &description, &binding) > 0) {
                list.push_back({name ? name : "", binding ? binding : ""});
            }
        }
        actions_ = std::move(list);
    }
    return *actions_;
}

AccessibilityResult<Rect> AtSpiAccessibility::Facts::extents() {
    if (!extents_) {
        Reply reply = call("org.a11y.atspi.Component", "GetExtents",
                           [](sd_bus_message* m) { return sd_bus_message_append(m, "u", 0u); });
        std::int32_t x = 0, y = 0, w = 0, h = 0;
        if (!reply) {
            extents_ = std::unexpected(reply.error);
        } else if (sd_bus_message_read(reply.get(), "(iiii)", &x, &y, &w, &h) < 0) {
            extents_ = std::unexpected(Error::failure);
        } else {
            extents_ = Rect{{double(x), double(y)}, {double(w), double(h)}};
        }
    }
    return *extents_;
}

AccessibilityResult<std::string> AtSpiAccessibility::Facts::localizedRole() {
    Reply reply = call(accessibleInterface, "GetLocalizedRoleName");
    const char* text = nullptr;
    if (!reply) return std::unexpected(reply.error);
    if (sd_bus_message_read(reply.get(), "s", &text) < 0 || !text) return std::unexpected(Error::failure);
    return std::string(text);
}

AccessibilityResult<std::uint32_t> AtSpiAccessibility::Facts::parentRole() {
    if (!parentRole_) {
        const auto p = parent();
        if (!p) {
            parentRole_ = std::unexpected(p.error());
        } else if (p->path == rootPath || isNullObject(*p)) {
            parentRole_ = 0u;
        } else {
            Facts up(bus_, pid_, *p, deadline_);
            parentRole_ = up.role();
            if (up.fatal()) fatal_ = up.fatal();
        }
    }
    return *parentRole_;
}

} // namespace morvane::platform::atspi

#endif
