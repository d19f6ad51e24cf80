#pragma once

#include "Platform/SecretStoreBackend.hpp"

#include <memory>

namespace morvane::platform {

// Secrets kept by the desktop's Secret Service (through libsecret), as generic items with the
// attributes "service" and "account" in the default collection.
//
// The session bus is asked, on first use, with a short time-out, whether a Secret Service is
// running or can be started; while none is, every call answers `notAvailable` at once, and the
// bus is asked again by the first call made `Options::retrySeconds` after the last question (a
// keyring, or the session bus itself, may come after this program). Once found, the service is
// not asked about again. The client library is opened with the first secret read, written or
// removed, not by that question. Every call returns within the time-out, from any thread: the
// bus is asked on the back-end's own thread, one question at a time, and a caller queued behind
// another's question still gives up at its own time-out, answering `timedOut` (`notAvailable`
// while the bus has not yet said that a service is there). A write or a removal its caller
// stopped waiting for is cancelled. The opening and a read go on behind their callers (a keyring
// that is busy or prompts for its password answers late), each call for up to
// `Options::answerSeconds`: callers asking for an item whose read is under way wait for that
// read, and what a read answers (the item's bytes, or that there is none), whether its callers
// still waited or had given up, is kept for the item, given by the next read of it that the
// keyring again does not answer in time (a write or a removal sets it aside, and a read that
// answers anything else). A keyring that ends (it crashed, or the session replaced it) is
// noticed at the next call: the client and its secret session are opened again on whichever
// service owns the name then. A caller on a thread that waits for the answer
// (`SecretStoreWaitsForAnswer`) waits up to `Options::answerSeconds` instead of the time-out, for
// reads, writes and removals alike. A locked item or collection is never unlocked and the user
// is never prompted: such a call answers `interactionNotAllowed`.
class SecretServiceBackend final : public SecretStoreBackend {
public:
    struct Options {
        // How long a caller waits for its call.
        double timeoutSeconds = 1.0;
        // How long one call to the service may go on behind callers that gave up on it.
        double answerSeconds = 25.0;
        // How long an answer that no service is there holds before the bus is asked again.
        double retrySeconds = 3.0;
        // The label shown for new items in the user's keyring tools.
        std::string itemLabelPrefix = "Fenro";
    };

    SecretServiceBackend();
    explicit SecretServiceBackend(Options options);
    ~SecretServiceBackend() override;
    SecretServiceBackend(const SecretServiceBackend&) = delete;
    SecretServiceBackend& operator=(const SecretServiceBackend&) = delete;

    // Whether the session bus has a Secret Service (asks as described above).
    bool isReachable() override;

    std::expected<SecretBytes, SecretStatus> read(std::string_view service, std::string_view account) override;
    SecretStatus write(const SecretBytes& bytes, std::string_view service, std::string_view account) override;
    SecretStatus remove(std::string_view service, std::string_view account) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace morvane::platform
