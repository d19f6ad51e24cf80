#include "SourceFileScan.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Chinese characters and kana in UTF-8 (U+3040..U+30FF, U+4E00..U+9FFF).
bool holdsCJK(const std::string& text) {
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(text[i + 1]);
        if (a >= 0xE4 && a <= 0xE9) return true;
        if (a == 0xE3 && b >= 0x81 && b <= 0x83) return true;
    }
    return false;
}

// The string literals of the call that begins at `from` (just after its opening parenthesis).
std::vector<std::string> literalsOfCall(const std::string& source, std::size_t from) {
    std::vector<std::string> literals;
    int depth = 1;
    for (std::size_t i = from; i < source.size() && depth > 0; ++i) {
        const char c = source[i];
        if (c == '"') {
            std::string literal;
            for (++i; i < source.size() && source[i] != '"'; ++i) {
                if (source[i] == '\\' && i + 1 < source.size()) literal += source[i++];
                literal += source[i];
            }
            literals.push_back(std::move(literal));
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        }
    }
    return literals;
}

// A support request is read by whoever answers it: every line the program logs is English,
// whatever language its interface shows.
TEST(LogLanguageTests, EveryLoggedTextIsEnglish) {
    const std::regex call(R"(\b(FenroLog::(info|warning|error|debug|notice|fault|log)|SystemLog::write|logger\.(info|warning|error|debug|notice|fault)|log_?\.(info|warning|error|debug|notice|fault)|warnAtMostEvery15s)\s*\()");
    std::size_t calls = 0;
    morvane::testing::forEachProgramSource([&](const std::filesystem::path& path, const std::string& source) {
        for (auto it = std::sregex_iterator(source.begin(), source.end(), call); it != std::sregex_iterator(); ++it) {
            ++calls;
            const auto at = static_cast<std::size_t>(it->position() + it->length());
            for (const auto& literal : literalsOfCall(source, at)) {
                EXPECT_FALSE(holdsCJK(literal)) << path.filename().string() << ": " << literal;
            }
        }
    });
    EXPECT_GT(calls, 200u) << "the scan found the program's log calls";
}

} // namespace
