// Fuzz target of the exchange decoders: configuration import files (JSON and property lists), rule
// packs with their merge preview, sync files, pack links and marketplace answers.
//
// Built two ways: with clang's -fsanitize=fuzzer (define FENRO_LIBFUZZER) it is a libFuzzer target;
// built plainly with g++ (the `fenro-fuzz-exchange` target) it is a randomized driver that runs for
// the seconds given (default 10) from a seed over generated and mutated inputs, and ends non-zero
// at the first broken rule:
//   fenro-fuzz-exchange [seconds] [seed]
// Rules checked on every input: no decoder crashes or throws; an accepted configuration passes the
// checks again unchanged and survives its own export; an accepted pack's merge preview keeps its
// counts consistent and its candidate passes the checks.
#include "MorvaneCore/Exchange/CloudSyncRecords.hpp"
#include "MorvaneCore/Exchange/CommunityRuleMarketplace.hpp"
#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"
#include "MorvaneCore/Exchange/FenroDeepLink.hpp"
#include "MorvaneCore/Exchange/FenroPackTransfer.hpp"
#include "MorvaneCore/Actions/ShortcutParser.hpp"
#include "Platform/Host/Base64.hpp"

#include <nlohmann/json.hpp>
#include "Platform/OnDemand/PropertyListOnDemand.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace morvane;
using Json = nlohmann::json;

// Ends by abort and not by an exception, so the catch blocks in check cannot swallow a broken rule
// and libFuzzer saves the input as a crash.
[[noreturn]] void broken(const char* rule, std::string_view input) {
    std::fprintf(stderr, "broken rule: %s (input of %zu bytes):\n", rule, input.size());
    // The message names the full size but at most 4096 bytes are written: a 10000-byte input shows
    // its first 4096.
    std::fwrite(input.data(), 1, std::min<std::size_t>(input.size(), 4096), stderr);
    std::fputc('\n', stderr);
    std::abort();
}

// Built once, on the first call, and shared as const by all later inputs, so no input can change
// what the next one is merged into.
const AppConfig& baseline() {
    static const AppConfig config = AppConfig::makeFactoryDefault();
    return config;
}

// Takes a configuration some decoder has already accepted. A second pass must accept it and hand
// back an equal value; a pass that still altered something would mean the first one let an
// unfinished value through.
void checkConfiguration(const AppConfig& config, std::string_view input) {
    const auto again = ConfigurationTransfer::validated(config);
    if (!again) broken("an accepted configuration fails the checks again", input);
    if (*again != config) broken("the checks are not idempotent", input);
    const auto exported = ConfigurationTransfer::encode(config, true);
    if (!exported) return; // a text that is not UTF-8 inside a field cannot be written
    // The reread must come back as a full replacement, the kind of input that carries a whole
    // configuration. Its contents are not compared with the original here.
    const auto reread = ConfigurationTransfer::decode(*exported);
    if (!reread || !reread->as<ConfigurationTransfer::Input::Replacement>()) broken("an accepted configuration does not survive its export", input);
}

// Compares the preview's counts with each other and with its lists. With 3 rules added, 2 skipped
// and 0 overwritten the total must be 5, and ruleSummaries must hold 5 entries, so skipped rules
// are counted too.
void checkPreview(const FenroPackMergePreview& preview, std::string_view input) {
    if (preview.totalRuleCount != preview.addedRuleCount + preview.skippedConflictCount + preview.overwrittenConflictCount) {
        broken("merge counts do not add up", input);
    }
    if (static_cast<std::size_t>(preview.totalRuleCount) != preview.ruleSummaries.size()) broken("a summary per taken rule", input);
    if (static_cast<std::size_t>(preview.scriptActionCount) != preview.scriptActionDetails.size()) broken("a detail per script", input);
    // One preview handles conflicts in one way only, as chosen by the overwrite flag of
    // previewMerge, so at least one of the two counts is zero.
    if (preview.skippedConflictCount > 0 && preview.overwrittenConflictCount > 0) broken("both skipped and overwritten", input);
    if (!ConfigurationTransfer::validated(preview.candidateConfig)) broken("a pack's candidate fails the checks", input);
}

// Offers the same bytes to every decoder in turn, whatever format they resemble. A refusal is a
// normal result and leads on to the next decoder; only an accepted value is checked further.
void check(const uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    try {
        if (auto decoded = ConfigurationTransfer::decode(input)) {
            // Called for every accepted input, so that a throw is caught for the other kinds too,
            // though the result is only judged for a replacement.
            const auto candidate = ConfigurationTransfer::candidate(*decoded, baseline());
            if (const auto* replacement = decoded->as<ConfigurationTransfer::Input::Replacement>()) {
                checkConfiguration(replacement->config, input);
                if (candidate && !ConfigurationTransfer::validated(candidate->config)) broken("an import candidate fails the checks", input);
            }
        }
        if (auto pack = FenroPackTransfer::decode(input)) {
            // The pack is merged under both conflict policies, as each fills different counts. A
            // merge that yields no preview is no broken rule.
            for (bool overwrite : {false, true}) {
                if (auto preview = FenroPackTransfer::previewMerge(*pack, baseline(), overwrite)) checkPreview(*preview, input);
            }
        }
        // The first member is the configuration that was pulled; it has to meet the same rules as
        // an imported one.
        if (auto pulled = decodeCloudPayload(input)) checkConfiguration(pulled->first, input);
        if (auto link = FenroDeepLink::parse(input)) {
            if (const auto* inline_ = link->inlineData()) {
                // The bounds are checked before the pack is decoded: parse must already have
                // refused empty data and data above maximumBytes. Whether the bytes form a pack
                // does not matter here, only that decoding them does not throw.
                if (inline_->empty() || inline_->size() > FenroPackTransfer::maximumBytes) broken("an inline pack outside its bounds", input);
                (void)FenroPackTransfer::decode(*inline_);
            } else if (!FenroDeepLink::isAllowedRemotePackURL(*link->remoteURL())) {
                broken("a remote link to an address that is not allowed", input);
            }
        }
        // The nesting check comes before the parse, so deeply nested input never reaches the JSON
        // reader here.
        if (!ConfigurationTransfer::isTooDeeplyNested(input)) {
            // With exceptions off, a syntax error gives a discarded value, for which is_array is
            // false.
            const Json json = Json::parse(input, nullptr, false);
            if (json.is_array()) {
                for (const auto& element : json) {
                    // An exception is how a package may be refused here, so it is caught per
                    // element and the remaining elements are still tried. Outside this inner block
                    // an exception counts as a broken rule.
                    try {
                        (void)CommunityRuleMarketplace::Package::decode(element);
                    } catch (const std::exception&) {
                    }
                }
            }
        }
    } catch (const std::exception& error) {
        broken(error.what(), input);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    check(data, size);
    return 0;
}

#ifndef FENRO_LIBFUZZER
namespace {

// Takes ownership of root and frees the whole tree, so the caller must not use it afterwards.
std::string propertyList(plist_t root, bool binary) {
    char* bytes = nullptr;
    uint32_t length = 0;
    if (binary) plist_to_bin(root, &bytes, &length);
    else plist_to_xml(root, &bytes, &length);
    // Copied by length, since the binary form can contain zero bytes; a null buffer gives an empty
    // start instead of a null pointer.
    std::string text(bytes ? bytes : "", length);
    std::free(bytes);
    plist_free(root);
    return text;
}

// Well-formed inputs of every format, the starting points of the mutations.
std::vector<std::string> seeds() {
    std::vector<std::string> corpus;
    AppConfig config = AppConfig::makeFactoryDefault();
    // A shell script rule makes the packs and configurations below carry a script, which gives the
    // script count in checkPreview something to count.
    config.profiles.front().rules.push_back(GestureRule::make(UUID::random(), "s", "LRLR", GestureType::mouseStroke("LRLR"),
                                                              ActionModel::shellScript("echo"), true, true));
    corpus.push_back(*ConfigurationTransfer::encode(config, true));
    corpus.push_back(*ConfigurationTransfer::encode(config, false));
    corpus.push_back(*FenroPackTransfer::encode(config.profiles.front(), "Pack"));
    corpus.push_back(*FenroPackTransfer::encode(config.profiles.back()));
    corpus.push_back(*CloudSyncEnvelope{1, "Desk", 1.8e9, 1.8e9, config}.encode());
    for (bool binary : {false, true}) {
        // The tree is built anew for each format because propertyList frees it. The array owns
        // dict once it is appended, so dict is not freed separately.
        plist_t root = plist_new_array();
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "Pattern", plist_new_string("UD"));
        plist_dict_set_item(dict, "shortcut", plist_new_string("cmd+shift+t"));
        plist_dict_set_item(dict, "name", plist_new_string("Tab"));
        plist_array_append_item(root, dict);
        corpus.push_back(propertyList(root, binary));
    }
    const std::string small = *FenroPackTransfer::encode(config.profiles.back());
    corpus.push_back("fenro://import?data=" + platform::Base64::encode(small));
    corpus.push_back("fenro://import-pack?url=https://fenro.app/packs/a.fenropack");
    // Wrapped in an array because check looks for packages only as elements of a top-level array.
    Json packages = Json::array({CommunityRuleMarketplace::package(config.profiles.back(), "t", "a").encode()});
    corpus.push_back(packages.dump());
    return corpus;
}

// Works on its own copy, so the corpus entry stays well formed for later rounds.
std::string mutate(std::string input, std::mt19937_64& random) {
    static const std::vector<std::string> pieces{"{", "}", "[", "]", "\"", ",", ":", "null", "true", "0", "-1", "1e400", "\"*\"",
                                                 "\"\\u0000\"", "\xff", "\xc3", "<dict>", "</dict>", "<array>", "<string>", "bplist00",
                                                 "\"schemaVersion\":2", "\"profiles\":[]", "\"type\":\"none\"", "\"keyCode\":65535",
                                                 "\"pattern\":\"UU\"", "%", "=", "-", "_", "&data=", "?url="};
    // Gives 1 to 8 edits: a draw of 15 leaves 7, so 8 edits.
    const std::size_t edits = 1 + random() % 8;
    // A truncation at position 0 or an erase can empty the input; the loop then stops, as the
    // remainder by a size of zero would be undefined.
    for (std::size_t i = 0; i < edits && !input.empty(); ++i) {
        const std::size_t at = random() % input.size();
        switch (random() % 5) {
        case 0: input[at] = static_cast<char>(random()); break;
        case 1: input.erase(at, 1 + random() % 16); break;
        case 2: input.insert(at, pieces[random() % pieces.size()]); break;
        case 3: input.resize(at); break;
        default: {
            const std::size_t from = random() % input.size();
            // Repeats a stretch of up to 64 bytes elsewhere, which can duplicate keys or deepen
            // nesting. substr makes a copy first, so the source does not shift during the
            // insertion.
            input.insert(at, input.substr(from, 1 + random() % 64));
        }
        }
    }
    return input;
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    const unsigned long long seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : std::random_device{}();
    std::mt19937_64 random(seed);
    // Told first: an input that aborts the run is found again from its seed.
    std::fprintf(stderr, "exchange decoders fuzz: seed %llu\n", seed);
    const auto corpus = seeds();
    // The seeds go through unchanged before the clock starts, so they are checked even when the
    // time given is 0.
    for (const auto& input : corpus) check(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::size_t runs = 0;
    while (std::chrono::steady_clock::now() < end) {
        // The clock is read once per 16 inputs, so a run may pass its end by the rest of a batch.
        for (int i = 0; i < 16; ++i, ++runs) {
            std::string input;
            // About one input in eight is pure noise of 0 to 511 bytes, the empty input included;
            // the others are mutated seeds.
            if (random() % 8 == 0) {
                input.resize(random() % 512);
                for (auto& c : input) c = static_cast<char>(random());
            } else {
                input = mutate(corpus[random() % corpus.size()], random);
            }
            check(reinterpret_cast<const uint8_t*>(input.data()), input.size());
        }
    }
    // Reached only if no rule broke. The count leaves out the unmutated seeds.
    std::printf("exchange decoders fuzz: %zu inputs, seed %llu, no rule broken\n", runs, seed);
    return 0;
}
#endif
