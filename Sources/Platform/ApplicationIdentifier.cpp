#include "Platform/ApplicationIdentifier.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

namespace morvane::platform {

namespace {

char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

struct CaseBlindHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        std::size_t hash = 14695981039346656037ull;
        for (char c : text) hash = (hash ^ static_cast<unsigned char>(lowerASCII(c))) * 1099511628211ull;
        return hash;
    }
};

struct CaseBlindEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerASCII(x) == lowerASCII(y); });
    }
};

using Table = std::unordered_map<std::string, KnownApplicationNames::Names, CaseBlindHash, CaseBlindEqual>;

// A session runs a few dozen programs, each with a handful of names; the bound only keeps a
// pathological one in check.
constexpr std::size_t maximumNames = 4096;

// Read on every stroke and pointer event: readers take the published table without a lock, the
// rare writer (a program seen for the first time) publishes a new one. Both live to the process's
// very end: a workspace read on a pool thread may still name a window while the program exits.
std::atomic<std::shared_ptr<const Table>>& published() {
    static auto* table = new std::atomic<std::shared_ptr<const Table>>{std::make_shared<const Table>()};
    return *table;
}

std::mutex& writerMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

} // namespace

bool identifierNamesApplication(std::span<const std::string> knownBy, std::string_view stored) {
    return std::ranges::any_of(knownBy, [&](const std::string& name) { return identifiersSpelledAlike(name, stored); });
}

namespace KnownApplicationNames {

void remember(std::string_view identifier, std::vector<std::string> otherNames) {
    if (identifier.empty()) return;
    std::lock_guard lock(writerMutex());
    const auto current = published().load();
    // An application's own identifier stays its own: another program's window that carries it
    // (as its WM_CLASS, say) does not take it. A name two programs' windows share otherwise goes
    // to the one seen last.
    const auto ownedByAnother = [&](std::string_view name) {
        const auto existing = current->find(name);
        return existing != current->end() && identifiersSpelledAlike(existing->second->front(), name) &&
               !identifiersSpelledAlike(name, identifier);
    };
    // Every window of the application adds its names to those of the windows seen before.
    std::vector<std::string> names{std::string(identifier)};
    if (const auto known = current->find(identifier); known != current->end() && identifiersSpelledAlike(known->second->front(), identifier)) {
        names = *known->second;
    }
    const std::size_t before = names.size();
    // The identifier's own spelling is kept among the window's names once: it tells an identifier
    // the window carries from one the identity table gave it (ownName).
    for (auto& name : otherNames) {
        if (!name.empty() && !identifierNamesApplication(std::span(names).subspan(1), name) && !ownedByAnother(name)) names.push_back(std::move(name));
    }
    if (names.size() == before && current->contains(identifier) && identifiersSpelledAlike(current->find(identifier)->second->front(), identifier)) {
        return;
    }
    // Past the bound nothing more is learnt (what is known stays known): the workspace names a
    // program once and would not tell its names again.
    if (current->size() + names.size() > maximumNames) return;
    auto next = std::make_shared<Table>(*current);
    auto shared = std::make_shared<const std::vector<std::string>>(names);
    for (const auto& name : names) next->insert_or_assign(name, shared);
    published().store(std::move(next));
}

Names of(std::string_view name) {
    if (name.empty()) return nullptr;
    const auto table = published().load();
    const auto found = table->find(name);
    return found == table->end() ? nullptr : found->second;
}

std::string ownName(std::string_view identifier) {
    const auto names = of(identifier);
    // The identifier first, then the window's names in the order the workspace told them.
    if (!names || names->size() < 2 || !identifiersSpelledAlike(names->front(), identifier)) return std::string(identifier);
    const auto own = std::span(*names).subspan(1);
    if (identifierNamesApplication(own, identifier)) return std::string(identifier);
    return own.front();
}

void forgetAll() {
    std::lock_guard lock(writerMutex());
    published().store(std::make_shared<const Table>());
}

} // namespace KnownApplicationNames

KnownApplication::KnownApplication(std::string_view identifier) : identifier_(identifier), names_(KnownApplicationNames::of(identifier)) {}

bool KnownApplication::isNamedBy(std::string_view stored) const {
    if (identifiersSpelledAlike(identifier_, stored)) return true;
    return !stored.empty() && names_ && identifierNamesApplication(*names_, stored);
}

bool sameApplicationIdentifier(std::string_view a, std::string_view b) { return KnownApplication(a).isNamedBy(b); }

std::vector<std::string> namesOfApplication(std::string_view identifier) {
    if (const auto names = KnownApplicationNames::of(identifier)) {
        std::vector<std::string> out{std::string(identifier)};
        for (const auto& name : *names) {
            if (!identifierNamesApplication(out, name)) out.push_back(name);
        }
        return out;
    }
    if (identifier.empty()) return {};
    return {std::string(identifier)};
}

} // namespace morvane::platform
