// fenro-release-sign: makes and signs release install trees, archives and manifests.
//
//   fenro-release-sign keygen KEY_FILE             new Ed25519 key (KEY_FILE, mode 0600); prints
//                                                  the public key for -DFENRO_UPDATE_PUBLIC_KEY
//   fenro-release-sign identity TREE VERSION       writes TREE's identity file (this program's id,
//                                                  VERSION, bin/fenro): a tree Fenro can update
//   fenro-release-sign tree KEY_FILE TREE          writes TREE's file list and its signature
//   fenro-release-sign archive TREE OUT.tar.gz     packs TREE; prints the archive's SHA-256
//   fenro-release-sign manifest KEY_FILE MANIFEST  adds the signature fields to MANIFEST (JSON)
//
// KEY_FILE holds the raw 32-byte private key in base64. It is read, never printed.

#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"
#include "MorvaneApp/AppState/Update/ReleaseTree.hpp"
#include "MorvaneApp/AppState/Update/UpdateCheckManager.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "Platform/Host/Base64.hpp"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace {

using namespace morvane;
using namespace morvane::app;

// Reads in binary mode, so the bytes come back exactly as stored. A file that cannot be opened
// throws; an empty one gives an empty string.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The trim drops the newline that keygen writes after the base64 text. Exactly 32 decoded bytes
// are accepted, so a cut or overlong key stops the command before anything is signed.
std::vector<std::uint8_t> readPrivateKey(const std::string& path) {
    auto bytes = platform::Base64::decode(PatternText::trimmingWhitespaceAndNewlines(readAll(path)));
    if (!bytes || bytes->size() != 32) throw std::runtime_error(path + " does not hold a base64 Ed25519 private key");
    return *bytes;
}

// Returns 2, which sets a wrong call apart from the 1 that main returns for a command that failed.
int usage() {
    std::cerr << "usage: fenro-release-sign keygen KEY_FILE | identity TREE VERSION | tree KEY_FILE TREE | archive TREE OUT.tar.gz | manifest KEY_FILE MANIFEST\n";
    return 2;
}

// Each branch tests the exact argument count, program name included: "tree KEY_FILE TREE" makes
// argc 4. A known command with too few or too many arguments falls through to the usage text.
int run(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string command = argv[1];
    if (command == "keygen" && argc == 3) {
        EVP_PKEY* key = nullptr;
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &key);
        EVP_PKEY_CTX_free(context);
        std::vector<std::uint8_t> privateKey(32), publicKey(32);
        std::size_t length = 32;
        EVP_PKEY_get_raw_private_key(key, privateKey.data(), &length);
        // The length is read as the buffer's capacity and overwritten with the bytes stored, so it
        // is set again before the second call.
        length = 32;
        EVP_PKEY_get_raw_public_key(key, publicKey.data(), &length);
        EVP_PKEY_free(key);
        // O_EXCL makes the open fail when the path exists, so an earlier key is never overwritten.
        // The mode applies from creation, leaving no moment when others could read the file.
        const int descriptor = ::open(argv[2], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor < 0) throw std::runtime_error(std::string("cannot create ") + argv[2] + " (it must not exist yet)");
        const std::string text = platform::Base64::encode(privateKey) + "\n";
        // 32 bytes become 44 base64 characters, 45 with the newline; a shorter write counts as a
        // failure.
        const bool written = ::write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(descriptor);
        if (!written) throw std::runtime_error(std::string("cannot write ") + argv[2]);
        // Printed only once the private half is written, so a failed run gives no public key to
        // build with.
        std::cout << platform::Base64::encode(publicKey) << "\n";
        return 0;
    }
    if (command == "identity" && argc == 4) {
        // Checked before the file is opened, since opening truncates it: a refused version leaves
        // an existing identity file as it was.
        if (!UpdateCheckManager::versionComponents(argv[3])) throw std::runtime_error(std::string(argv[3]) + " is not a version (1 to 3 numbers)");
        const nlohmann::json identity = {{"id", AppUpdateInstaller::expectedBundleIdentifier()}, {"version", argv[3]}, {"executable", "bin/fenro"}};
        const std::filesystem::path file = std::filesystem::path(argv[2]) / ReleaseTree::identityFile;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << identity.dump() << "\n";
        // A failed open shows here too, as the stream stays in its failed state through the
        // writes.
        if (!out) throw std::runtime_error("cannot write " + file.string());
        return 0;
    }
    if (command == "tree" && argc == 4) {
        // The key is read before signTree starts, so a bad key file leaves the tree untouched.
        ReleaseTree::signTree(argv[3], readPrivateKey(argv[2]));
        return 0;
    }
    if (command == "archive" && argc == 4) {
        ReleaseTree::writeArchive(argv[2], argv[3]);
        // The digest is taken from the finished file on disk, after writeArchive returns.
        std::cout << AppUpdateInstaller::computeSHA256(argv[3]) << "\n";
        return 0;
    }
    if (command == "manifest" && argc == 4) {
        auto manifest = RemoteVersionPayload::decode(readAll(argv[3]));
        if (!manifest) throw std::runtime_error(std::string(argv[3]) + " is not a release manifest");
        // With '|' as separator, the fields "a|b", "c" and "a", "b|c" would both read a|b|c, and
        // one signature would fit both.
        if (!AppUpdateInstaller::hasUnambiguousCanonicalFields(*manifest))
            throw std::runtime_error("a field holds '|', ',' in a mirror, or a control character: it cannot be signed unambiguously");
        ReleaseTree::signManifest(*manifest, readPrivateKey(argv[2]));
        // Replaces the input file, and only after the checks and the signing have passed.
        std::ofstream(argv[3], std::ios::binary | std::ios::trunc) << manifest->encode() << "\n";
        return 0;
    }
    return usage();
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "fenro-release-sign: " << error.what() << "\n";
        return 1;
    }
}
