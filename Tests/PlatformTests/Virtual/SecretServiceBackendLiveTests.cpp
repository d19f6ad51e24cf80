#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Storage/AICredentialVault.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Storage/KeychainAPI.hpp"
#include "MorvaneCore/Storage/KeychainSecretBackend.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Secrets/SecretServiceBackend.hpp"
#include "Support/LateKeyringStandIn.hpp"
#include "Support/PrivateBus.hpp"

#include <gtest/gtest.h>

#ifdef FENRO_HAVE_LIBSECRET
// The program opens the client library on demand, and so does this test: nothing here links it,
// so the back-end's own opening of it is what these tests go through.
#include "Platform/OnDemand/SecretOnDemand.hpp"
#endif

#if defined(FENRO_HAVE_SDBUS)
#include <systemd/sd-bus.h>
#endif

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

namespace {

using morvane::platform::SecretBytes;
using morvane::platform::SecretServiceBackend;
using morvane::platform::SecretStatus;

std::string run(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
        pclose(pipe);
    }
    return output;
}

// A private session bus with a keyring daemon in a throw-away home, so the test never touches the
// user's own keyring. Skipped where the daemons are not installed.
class SecretServiceBackendLiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        startBus();
        if (IsSkipped() || HasFatalFailure()) return;
        startKeyring();
    }

    // A bus of the test's own in a throw-away home, and the process's session bus set to it.
    // Without service files nothing on it is started on demand (a keyring comes only when the
    // test starts it).
    void startBus(bool withoutServiceFiles = false) {
#ifndef FENRO_HAVE_LIBSECRET
        GTEST_SKIP() << "built without libsecret";
#endif
#ifdef __SANITIZE_THREAD__
        // GLib's D-Bus worker thread synchronises in code the sanitizer cannot see.
        GTEST_SKIP() << "GLib is not instrumented for ThreadSanitizer";
#endif
        if (!std::filesystem::exists("/usr/bin/dbus-daemon") || !std::filesystem::exists("/usr/bin/gnome-keyring-daemon"))
            GTEST_SKIP() << "no dbus-daemon or gnome-keyring-daemon";
        char pattern[] = "/tmp/fenro-keyring-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home_ = pattern;
        std::filesystem::create_directories(home_ / "data");
        std::filesystem::create_directories(home_ / "run");
        std::filesystem::permissions(home_ / "run", std::filesystem::perms::owner_all);

        if (withoutServiceFiles) {
            privateBus_ = std::make_unique<morvane::testing::PrivateBus>(home_);
            address_ = privateBus_->address;
            ASSERT_FALSE(address_.empty()) << "the private bus did not start";
        } else {
            const std::string bus = run("dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1");
            const auto newline = bus.find('\n');
            ASSERT_NE(newline, std::string::npos) << bus;
            address_ = bus.substr(0, newline);
            busPid_ = std::atoi(bus.c_str() + newline + 1);
            ASSERT_GT(busPid_, 0) << bus;
        }

        const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        savedAddress_ = saved ? std::optional<std::string>(saved) : std::nullopt;
        setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }

    // A login keyring unlocked with a password of the test's, then its Secret Service on the bus.
    void startKeyring() {
        const std::string env = "HOME=" + home_.string() + " XDG_DATA_HOME=" + (home_ / "data").string() +
                                " XDG_RUNTIME_DIR=" + (home_ / "run").string() + " DBUS_SESSION_BUS_ADDRESS='" +
                                address_ + "'";
        run("printf secret | env " + env + " gnome-keyring-daemon --login --daemonize >/dev/null 2>&1");
        run("env " + env + " gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1");
        // The daemon is a real process: wait (briefly, for real) until it owns its bus name.
        const std::string ask = "env DBUS_SESSION_BUS_ADDRESS='" + address_ +
                                "' dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus"
                                " org.freedesktop.DBus.";
        bool ready = false;
        for (int attempt = 0; attempt < 100 && !ready; ++attempt) {
            ready = run(ask + "NameHasOwner string:org.freedesktop.secrets").find("boolean true") != std::string::npos;
            if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Its process, to end it with the test.
        const std::string owner = run(ask + "GetConnectionUnixProcessID string:org.freedesktop.secrets");
        if (const auto at = owner.find("uint32 "); at != std::string::npos) keyringPid_ = std::atoi(owner.c_str() + at + 7);
        ASSERT_TRUE(ready) << "the keyring daemon did not start";
    }

    void TearDown() override {
        if (keyringPid_ > 0) kill(keyringPid_, SIGTERM);
        if (privateBus_) kill(privateBus_->pid, SIGCONT);
        privateBus_.reset();
        if (busPid_ > 0) kill(busPid_, SIGTERM);
        if (savedAddress_) setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress_->c_str(), 1);
        else unsetenv("DBUS_SESSION_BUS_ADDRESS");
        std::error_code ec;
        if (!home_.empty()) std::filesystem::remove_all(home_, ec);
    }

    std::filesystem::path home_;
    std::string address_;
    pid_t busPid_ = 0;
    pid_t keyringPid_ = 0;
    std::unique_ptr<morvane::testing::PrivateBus> privateBus_;
    std::optional<std::string> savedAddress_;
};

TEST_F(SecretServiceBackendLiveTest, RoundTripsAndNeverUnlocksALockedCollection) {
    SecretServiceBackend backend(SecretServiceBackend::Options{.timeoutSeconds = 2});
    ASSERT_TRUE(backend.isReachable());
    const SecretBytes payload{'{', '"', 'k', '"', ':', '1', '}', 0, 0xFF};

    EXPECT_EQ(backend.read("fenro.test", "acct").error(), SecretStatus::itemNotFound);
    ASSERT_EQ(backend.write(payload, "fenro.test", "acct"), SecretStatus::success);
    EXPECT_EQ(backend.read("fenro.test", "acct").value(), payload);
    ASSERT_EQ(backend.write(SecretBytes{'2'}, "fenro.test", "acct"), SecretStatus::success); // replaced in place
    EXPECT_EQ(backend.read("fenro.test", "acct").value(), SecretBytes{'2'});
    EXPECT_EQ(backend.read("fenro.test", "other").error(), SecretStatus::itemNotFound);

    // The secret is not in the keyring files in clear.
    for (const auto& file : std::filesystem::recursive_directory_iterator(home_ / "data")) {
        if (!file.is_regular_file()) continue;
        std::ifstream in(file.path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(content.find("{\"k\":1}"), std::string::npos) << file.path();
    }

#ifdef FENRO_HAVE_LIBSECRET
    // Lock every collection (locking never prompts); the back-end must refuse rather than unlock.
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    ASSERT_NE(service, nullptr);
    GList* collections = FENRO_CALL_ON_DEMAND(FENRO_SECRET_LIBRARY, secret_service_get_collections, service);
    ASSERT_TRUE(FENRO_CALL_ON_DEMAND(FENRO_SECRET_LIBRARY, secret_service_lock_sync, service, collections, nullptr, nullptr, &error));
    g_list_free_full(collections, FENRO_SECRET_GOBJECT_FUNCTION(g_object_unref));
    g_object_unref(service);
#endif
    EXPECT_EQ(backend.read("fenro.test", "acct").error(), SecretStatus::interactionNotAllowed);
    EXPECT_EQ(backend.write(payload, "fenro.test", "acct"), SecretStatus::interactionNotAllowed);
    EXPECT_EQ(backend.write(payload, "fenro.test", "new"), SecretStatus::interactionNotAllowed);
    EXPECT_EQ(backend.remove("fenro.test", "acct"), SecretStatus::interactionNotAllowed);
}

// A keyring that starts after the program (or a session bus that answers late) is found when a
// secret is next read or saved, not sooner than the retry age after the last question; until
// then every call answers `notAvailable` at once. Each test has one bus: GLib keeps the first
// session bus it connects to for the process.
class SecretServiceComingLateTest : public SecretServiceBackendLiveTest {
protected:
    void SetUp() override { startBus(true); }

    static constexpr double retrySeconds = 0.4;
    static void waitRetry() { std::this_thread::sleep_for(std::chrono::milliseconds(450)); }

    // Written, read back and removed: the store is there.
    static void expectServes(SecretServiceBackend& backend) {
        const SecretBytes payload{'k', 'e', 'y'};
        EXPECT_EQ(backend.read("fenro.test", "late").error(), SecretStatus::itemNotFound);
        ASSERT_EQ(backend.write(payload, "fenro.test", "late"), SecretStatus::success);
        EXPECT_EQ(backend.read("fenro.test", "late").value(), payload);
        EXPECT_EQ(backend.remove("fenro.test", "late"), SecretStatus::success);
    }
};

TEST_F(SecretServiceComingLateTest, AKeyringThatStartsLaterIsFoundOnTheNextUse) {
    SecretServiceBackend backend(SecretServiceBackend::Options{.timeoutSeconds = 2, .retrySeconds = retrySeconds});
    EXPECT_FALSE(backend.isReachable());
    EXPECT_EQ(backend.read("fenro.test", "late").error(), SecretStatus::notAvailable);
    startKeyring();
    EXPECT_EQ(backend.read("fenro.test", "late").error(), SecretStatus::notAvailable) << "not asked again so soon";
    waitRetry();
    expectServes(backend);
    EXPECT_TRUE(backend.isReachable());
}

TEST_F(SecretServiceComingLateTest, ASessionBusSilentAtFirstIsAskedAgainOnUse) {
    startKeyring();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(kill(privateBus_->pid, SIGSTOP), 0);
    SecretServiceBackend backend(SecretServiceBackend::Options{.timeoutSeconds = 0.5, .retrySeconds = retrySeconds});
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(backend.isReachable());
    EXPECT_EQ(backend.write(SecretBytes{'x'}, "fenro.test", "late"), SecretStatus::notAvailable);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2)) << "a silent bus is waited for within the time-out";
    ASSERT_EQ(kill(privateBus_->pid, SIGCONT), 0);
    waitRetry();
    expectServes(backend);
}

#if defined(FENRO_HAVE_SDBUS)
// Owns the keyring's name on the bus and never reads a message: every call to it waits for an
// answer that never comes.
class SilentKeyring {
public:
    explicit SilentKeyring(const std::string& address) {
        ready_ = sd_bus_new(&bus_) >= 0 && sd_bus_set_address(bus_, address.c_str()) >= 0 && sd_bus_set_bus_client(bus_, 1) >= 0 &&
                 sd_bus_start(bus_) >= 0 && sd_bus_request_name(bus_, "org.freedesktop.secrets", 0) >= 0;
    }
    ~SilentKeyring() {
        if (bus_) sd_bus_close_unref(bus_);
    }
    SilentKeyring(const SilentKeyring&) = delete;
    SilentKeyring& operator=(const SilentKeyring&) = delete;
    bool ready() const { return ready_; }

private:
    sd_bus* bus_ = nullptr;
    bool ready_ = false;
};

// A keyring that holds its name and never answers: every call, from several threads at once and
// again after the retry age, comes back within the time-out, none waiting behind another's.
TEST_F(SecretServiceBackendLiveTest, AKeyringThatNeverAnswersHoldsNoCallPastTheLimit) {
    startBus(true);
    if (IsSkipped() || HasFatalFailure()) return;
    const SilentKeyring keyring(address_);
    ASSERT_TRUE(keyring.ready());
    using Clock = std::chrono::steady_clock;
    constexpr double limit = 0.5;
    SecretServiceBackend backend(SecretServiceBackend::Options{.timeoutSeconds = limit, .retrySeconds = 0});

    struct Call {
        const char* what;
        std::function<bool(SecretServiceBackend&)> gives; // true when the answer is the expected one
    };
    const std::vector<Call> calls{
        {"read", [](auto& b) { return b.read("fenro.test", "acct").error() == SecretStatus::timedOut; }},
        {"write", [](auto& b) { return b.write(SecretBytes{'k'}, "fenro.test", "acct") == SecretStatus::timedOut; }},
        {"remove", [](auto& b) { return b.remove("fenro.test", "acct") == SecretStatus::timedOut; }},
        {"isReachable", [](auto& b) { return b.isReachable(); }},
    };
    std::mutex mutex;
    std::vector<std::string> faults;
    std::vector<std::thread> threads;
    for (int round = 0; round < 2; ++round) {
        for (const auto& call : calls) {
            threads.emplace_back([&, call] {
                const auto start = Clock::now();
                const bool expected = call.gives(backend);
                const double took = std::chrono::duration<double>(Clock::now() - start).count();
                std::lock_guard lock(mutex);
                if (!expected) faults.push_back(std::string(call.what) + " gave an unexpected answer");
                // A margin for a loaded machine; the calls' own time-outs, untouched, are 25 s.
                if (took > limit + 1.0) faults.push_back(std::string(call.what) + " took " + std::to_string(took) + " s");
            });
        }
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(faults, std::vector<std::string>{});

    // Later calls, one after another, each ask again and each give up in time.
    for (const auto& call : calls) {
        const auto start = Clock::now();
        EXPECT_TRUE(call.gives(backend)) << call.what;
        EXPECT_LT(Clock::now() - start, std::chrono::duration<double>(limit + 1.0)) << call.what;
    }
}

// A keyring that answers every call 2 s late (a busy one, or one waiting for its password): the
// first request gives up at its limit, saying that the keyring did not answer in time, while the
// opening and the read go on behind it; the next requests carry the key, each within its limit.
TEST_F(SecretServiceBackendLiveTest, AKeyringThatAnswersLateGivesTheKeyToTheNextRequest) {
    startBus(true);
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string reference = morvane::UUID::random().uuidString();
    morvane::testing::LateKeyringStandIn keyring(address_, std::chrono::seconds(2), reference, "sk-late");
    ASSERT_TRUE(keyring.ready());
    using Clock = std::chrono::steady_clock;
    constexpr double limit = 1.0;
    auto store = std::make_shared<SecretServiceBackend>(SecretServiceBackend::Options{.timeoutSeconds = limit, .retrySeconds = 0});
    morvane::AICredentialVault vault(std::make_shared<morvane::KeychainSecretBackend>(morvane::KeychainAPI::over(store)));
    const auto request = [&](const char* which) {
        const auto start = Clock::now();
        auto key = vault.readKey(reference);
        EXPECT_LT(Clock::now() - start, std::chrono::duration<double>(limit + 1.0)) << which << " waited past its limit";
        return key;
    };
    EXPECT_EQ(request("first"), std::unexpected(morvane::SavedKeyFailure::unanswered));
    // The opening, the search, the item, the session and the secret, each 2 s late.
    const auto givenUp = Clock::now();
    while (keyring.secretsGiven() == 0 && Clock::now() - givenUp < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(keyring.secretsGiven(), 1) << "the read did not go on behind the first request";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(request("second"), "sk-late");
    EXPECT_EQ(request("third"), "sk-late") << "the answer stays while the keyring stays late";
}

// A keyring that is late every time: the key a caller waited for and received is kept as one
// nobody waited for would be, so every request after that first answer carries it.
TEST_F(SecretServiceBackendLiveTest, AKeyringThatIsAlwaysLateGivesTheKeyToEveryRequestAfterTheFirstAnswer) {
    startBus(true);
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string reference = morvane::UUID::random().uuidString();
    morvane::testing::LateKeyringStandIn keyring(address_, std::chrono::milliseconds(500), reference, "sk-late");
    ASSERT_TRUE(keyring.ready());
    auto store = std::make_shared<SecretServiceBackend>(SecretServiceBackend::Options{.timeoutSeconds = 0.3, .retrySeconds = 0});
    morvane::AICredentialVault vault(std::make_shared<morvane::KeychainSecretBackend>(morvane::KeychainAPI::over(store)));
    // The first request waits for the answer (as the key read after the start does) and has it.
    std::expected<std::string, morvane::SavedKeyFailure> waited = std::unexpected(morvane::SavedKeyFailure::unanswered);
    std::thread([&] {
        const morvane::platform::SecretStoreWaitsForAnswer waits;
        waited = vault.readKey(reference);
    }).join();
    ASSERT_EQ(waited, "sk-late");
    // The keyring stays late: each later request gives up on its own read and has the kept key.
    for (const char* which : {"second", "third", "fourth"}) {
        EXPECT_EQ(vault.readKey(reference), "sk-late") << which;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// A keyring that ends and comes back (it crashed, or the session replaced it) is read again: the
// client and its secret session are opened anew on the service that owns the name now.
TEST_F(SecretServiceBackendLiveTest, AKeyringThatRestartsIsReadAgain) {
    startBus(true);
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string reference = morvane::UUID::random().uuidString();
    std::unique_ptr<morvane::testing::LateKeyringStandIn> keyring;
    // Another keyring in the place of the one before, once the bus has let that one's name go.
    const auto start = [&](const char* secret) {
        keyring.reset();
        for (int attempt = 0; attempt < 100 && !(keyring && keyring->ready()); ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            keyring = std::make_unique<morvane::testing::LateKeyringStandIn>(address_, std::chrono::milliseconds(0), reference, secret);
        }
        return keyring->ready();
    };
    ASSERT_TRUE(start("sk-first"));
    auto store = std::make_shared<SecretServiceBackend>(SecretServiceBackend::Options{.timeoutSeconds = 2, .retrySeconds = 0});
    morvane::AICredentialVault vault(std::make_shared<morvane::KeychainSecretBackend>(morvane::KeychainAPI::over(store)));
    ASSERT_EQ(vault.readKey(reference), "sk-first");

    // Replaced by another: every request reads the new one.
    ASSERT_TRUE(start("sk-second"));
    for (const char* which : {"first", "second", "third"}) EXPECT_EQ(vault.readKey(reference), "sk-second") << which;

    // Gone with none after it: no key, and not an old one; then the next one to start is read.
    keyring.reset();
    EXPECT_FALSE(vault.readKey(reference).has_value());
    ASSERT_TRUE(start("sk-third"));
    EXPECT_EQ(vault.readKey(reference), "sk-third");
}

// The desktop's own keyring ended and started again (as a session that replaces it does): what it
// keeps is read from the new one, and a write reaches it.
TEST_F(SecretServiceBackendLiveTest, AKeyringDaemonStartedAgainIsReadAndWrittenThrough) {
    SecretServiceBackend backend(SecretServiceBackend::Options{.timeoutSeconds = 2, .retrySeconds = 0});
    ASSERT_EQ(backend.write(SecretBytes{'o', 'n', 'e'}, "fenro.test", "restart"), SecretStatus::success);
    ASSERT_EQ(backend.read("fenro.test", "restart").value(), (SecretBytes{'o', 'n', 'e'}));
    ASSERT_EQ(kill(keyringPid_, SIGTERM), 0);
    const std::string ask = "env DBUS_SESSION_BUS_ADDRESS='" + address_ +
                            "' dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus"
                            " org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets";
    for (int attempt = 0; attempt < 100 && run(ask).find("boolean true") != std::string::npos; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    keyringPid_ = 0;
    startKeyring();
    ASSERT_FALSE(HasFatalFailure());
    for (const char* which : {"first", "second", "third"}) {
        const auto read = backend.read("fenro.test", "restart");
        ASSERT_TRUE(read.has_value()) << which << ": " << static_cast<int>(read.error());
        EXPECT_EQ(*read, (SecretBytes{'o', 'n', 'e'})) << which;
    }
    ASSERT_EQ(backend.write(SecretBytes{'t', 'w', 'o'}, "fenro.test", "restart"), SecretStatus::success);
    EXPECT_EQ(backend.read("fenro.test", "restart").value(), (SecretBytes{'t', 'w', 'o'}));
}

// Settings kept in `folder` whose saved key is read after the load, through `vault`: the store
// manager's options of the late-keyring rows.
morvane::ConfigManager::Options settingsReadingSecretsLater(const std::filesystem::path& folder, morvane::AICredentialVault& vault, bool load) {
    auto environment = morvane::ConfigurationStoreEnvironment::live();
    environment.credentials = morvane::AICredentialClient::over(vault);
    environment.loadAPIKey = nullptr;
    environment.hydrateProxyURL = nullptr;
    environment.notifications = nullptr;
    return morvane::ConfigManager::Options{
        .directoryOverride = folder, .loadImmediately = load, .environment = environment, .readsSecretsLater = true};
}

// Settings that name a saved key, loaded on the main thread while the keyring holds its name and
// never answers: the load does not wait for the key (the start would), and the key, once the
// keyring has been given up on, is simply not there.
TEST_F(SecretServiceBackendLiveTest, ALoadOnTheMainThreadDoesNotWaitForAKeyringThatNeverAnswers) {
    startBus(true);
    if (IsSkipped() || HasFatalFailure()) return;
    const SilentKeyring keyring(address_);
    ASSERT_TRUE(keyring.ready());
    ASSERT_TRUE(morvane::platform::MainLoop::isMainThread());
    using Clock = std::chrono::steady_clock;
    constexpr double limit = 1.0;
    constexpr double answerLimit = 2.0;
    auto store = std::make_shared<SecretServiceBackend>(SecretServiceBackend::Options{.timeoutSeconds = limit, .answerSeconds = answerLimit});
    morvane::AICredentialVault vault(std::make_shared<morvane::KeychainSecretBackend>(morvane::KeychainAPI::over(store)));

    const std::filesystem::path folder = home_ / "config";
    morvane::AppConfig stored = morvane::AppConfig::makeFactoryDefault();
    stored.ai.credentialReference = morvane::UUID::random().uuidString();
    stored.ai.legacyDefaultsMigrated = true;
    std::filesystem::create_directories(folder);
    {
        morvane::ConfigManager writer(settingsReadingSecretsLater(folder, vault, false));
        ASSERT_TRUE(morvane::SQLiteConfigStore(writer.databaseURL()).save(stored));
    }
    const auto start = Clock::now();
    morvane::ConfigManager manager(settingsReadingSecretsLater(folder, vault, true));
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_LT(took, limit / 2) << "the load waited for the keyring";
    EXPECT_EQ(manager.config().ai.credentialReference, stored.ai.credentialReference);
    EXPECT_TRUE(manager.config().ai.credentialIsUnavailable());
    // The read made later waits for the keyring as long as it may take, then gives up and leaves
    // the settings as they are.
    std::this_thread::sleep_for(std::chrono::duration<double>(answerLimit + 0.5));
    EXPECT_TRUE(manager.config().ai.credentialIsUnavailable());
}

// Settings in a folder of the test's that name a saved key, and a store manager over the vault.
class LateKeyringSettingsTest : public SecretServiceBackendLiveTest {
protected:
    void SetUp() override {
        startBus(true);
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(morvane::platform::MainLoop::isMainThread());
        stored_.ai.isEnabled = true;
        stored_.ai.endpoint = "https://ai.example/v1/chat/completions";
        stored_.ai.hasAcknowledgedDataTransfer = true;
        stored_.ai.legacyDefaultsMigrated = true;
        std::filesystem::create_directories(folder());
    }

    void writeSettings() {
        morvane::ConfigManager writer(options(false));
        ASSERT_TRUE(morvane::SQLiteConfigStore(writer.databaseURL()).save(stored_));
    }

    std::filesystem::path folder() const { return home_ / "config"; }
    morvane::ConfigManager::Options options(bool load) { return settingsReadingSecretsLater(folder(), vault_, load); }

    static constexpr double limit = 1.0;
    const std::string reference_ = morvane::UUID::random().uuidString();
    std::shared_ptr<SecretServiceBackend> store_ =
        std::make_shared<SecretServiceBackend>(SecretServiceBackend::Options{.timeoutSeconds = limit, .retrySeconds = 0});
    morvane::AICredentialVault vault_{std::make_shared<morvane::KeychainSecretBackend>(morvane::KeychainAPI::over(store_))};
    morvane::AppConfig stored_ = morvane::AppConfig::makeFactoryDefault();
};

// The key read after the start from a keyring that answers every call 2 s late: the start goes on
// without it, and the settings take it once the keyring has answered, with nothing asking again.
TEST_F(LateKeyringSettingsTest, TheKeyReadAfterTheStartIsFilledInWhenTheKeyringAnswersLate) {
    morvane::testing::LateKeyringStandIn keyring(address_, std::chrono::seconds(2), reference_, "sk-late");
    ASSERT_TRUE(keyring.ready());
    stored_.ai.credentialReference = reference_;
    ASSERT_NO_FATAL_FAILURE(writeSettings());
    morvane::ConfigManager manager(options(true));
    EXPECT_TRUE(manager.config().ai.credentialIsUnavailable());
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    while (manager.config().ai.apiKey.empty() && Clock::now() - start < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(manager.config().ai.apiKey, "sk-late");
    EXPECT_FALSE(manager.config().ai.credentialIsUnavailable());
    EXPECT_EQ(manager.config().ai.credentialReference, reference_) << "the late key came under another reference";
}

// A new key saved off the main thread (as the settings page saves) to a keyring that answers each
// call 1.5 s late: every check of the write waits for the keyring, the save succeeds and the key
// is in the keyring under the reference the settings now name.
TEST_F(LateKeyringSettingsTest, ANewKeySavedToAKeyringThatAnswersLateIsStored) {
    morvane::testing::LateKeyringStandIn keyring(address_, std::chrono::milliseconds(1500), reference_, "sk-late");
    ASSERT_TRUE(keyring.ready());
    ASSERT_NO_FATAL_FAILURE(writeSettings());
    morvane::ConfigManager manager(options(true));
    const morvane::AIConfig before = manager.config().ai;
    std::optional<morvane::AIConfigurationCommit> commit;
    std::thread saving([&] {
        commit = manager.commitAIConfiguration(before, before, morvane::AICredentialUpdate::replace("sk-new"));
    });
    saving.join();
    ASSERT_TRUE(commit);
    ASSERT_NE(commit->savedConfig(), nullptr) << "the save was reported failed";
    const auto& reference = commit->savedConfig()->credentialReference;
    ASSERT_TRUE(reference && !reference->empty());
    EXPECT_NE(*reference, reference_);
    EXPECT_EQ(keyring.stored(*reference), std::optional<std::string>("sk-new"));
}
#endif

} // namespace

// The start's question to a bus of its own: a Secret Service that is neither running nor able to
// start is unreachable; one the bus can start is reachable, and asking never starts it.
TEST(SecretServiceBackendProbe, AsksTheBusWhetherTheServiceRunsOrCanStartWithoutStartingIt) {
#ifndef FENRO_HAVE_LIBSECRET
    GTEST_SKIP() << "built without libsecret";
#endif
    if (!std::filesystem::exists("/usr/bin/dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
    for (const bool activatable : {false, true}) {
        char pattern[] = "/tmp/fenro-probe-bus-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const std::filesystem::path dir = pattern;
        const std::filesystem::path services = dir / "services";
        const std::filesystem::path started = dir / "started";
        std::filesystem::create_directories(services);
        if (activatable) {
            std::ofstream(services / "org.freedesktop.secrets.service")
                << "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/usr/bin/touch " << started.string() << "\n";
        }
        std::ofstream(dir / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir="
            << dir.string() << "</listen><servicedir>" << services.string()
            << "</servicedir><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        const std::string bus = run("dbus-daemon --config-file=" + (dir / "bus.conf").string() + " --fork --nopidfile --print-address=1 --print-pid=1");
        const auto newline = bus.find('\n');
        ASSERT_NE(newline, std::string::npos) << bus;
        const std::string address = bus.substr(0, newline);
        const pid_t busPid = std::atoi(bus.c_str() + newline + 1);
        ASSERT_GT(busPid, 0) << bus;
        const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        const std::optional<std::string> savedAddress = saved ? std::optional<std::string>(saved) : std::nullopt;
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

        SecretServiceBackend backend(SecretServiceBackend::Options{.timeoutSeconds = 2});
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(backend.isReachable(), activatable) << (activatable ? "activatable" : "absent");
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1)) << "the bus answers at once";
        if (!activatable) {
            EXPECT_EQ(backend.read("fenro.test", "acct").error(), SecretStatus::notAvailable);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(std::filesystem::exists(started)) << "the question started the service";

        kill(busPid, SIGTERM);
        if (savedAddress) setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress->c_str(), 1);
        else unsetenv("DBUS_SESSION_BUS_ADDRESS");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
}
