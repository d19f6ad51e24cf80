#include "GivenLogLines.hpp"
#include "OtherDesktopNames.hpp"
#include "SourceFileScan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// UTF-8 of a code point below U+10000.
void appendUTF8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The string literals of one source as the program holds them (line feeds and \u escapes
// decoded, raw literals as they stand), comments and character literals left out.
std::vector<std::string> literalsOf(const std::string& source) {
    std::vector<std::string> literals;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
            i = source.find('\n', i);
            if (i == std::string::npos) break;
        } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
            i = source.find("*/", i + 2);
            if (i == std::string::npos) break;
            ++i;
        } else if (c == '\'' && (i == 0 || !std::isalnum(static_cast<unsigned char>(source[i - 1])))) {
            for (++i; i < source.size() && source[i] != '\''; ++i) i += source[i] == '\\';
        } else if (c == '"' && i > 0 && source[i - 1] == 'R') {
            const auto open = source.find('(', i);
            const std::string close = ")" + source.substr(i + 1, open - i - 1) + "\"";
            const auto end = source.find(close, open);
            if (open == std::string::npos || end == std::string::npos) break;
            literals.push_back(source.substr(open + 1, end - open - 1));
            i = end + close.size() - 1;
        } else if (c == '"') {
            std::string literal;
            for (++i; i < source.size() && source[i] != '"'; ++i) {
                if (source[i] != '\\' || i + 1 >= source.size()) {
                    literal += source[i];
                    continue;
                }
                const char escaped = source[++i];
                if (escaped == 'n') {
                    literal += '\n';
                } else if (escaped == 'u' && i + 4 < source.size()) {
                    appendUTF8(literal, static_cast<unsigned>(std::stoul(source.substr(i + 1, 4), nullptr, 16)));
                    i += 4;
                } else {
                    literal += escaped;
                }
            }
            literals.push_back(std::move(literal));
        }
    }
    return literals;
}

// The lines are given with their words, in the language they are given in (whatever the
// interface shows), and whoever reads a log compares them with those words: each piece stands
// word for word among the program's texts.
TEST(LogLanguageTests, EveryGivenLogLineIsWrittenWordForWord) {
    std::set<std::string> texts;
    morvane::testing::forEachProgramSource([&](const std::filesystem::path&, const std::string& source) {
        for (auto& literal : literalsOf(source)) texts.insert(std::move(literal));
    });
    ASSERT_GT(texts.size(), 2000u) << "the scan read the program's texts";
    for (const auto& line : morvane::testing::givenLogLines()) {
        for (const auto& piece : line.pieces) {
            const bool found = std::any_of(texts.begin(), texts.end(), [&](const std::string& text) { return text.find(piece) != std::string::npos; });
            EXPECT_TRUE(found) << line.category << ": \"" << piece << "\"";
        }
    }
}

// A log line says what this program did on this desktop: one that named the other system's
// calls, frameworks or services would send whoever reads it after something that is not there.
// The given words stand; a name of the other system among them names what this program calls.
TEST(LogLanguageTests, NoGivenLogLineNamesTheOtherSystem) {
    struct Case {
        std::string_view text;
        std::string_view found;
    };
    const Case cases[] = {{"CGEvent.tapCreate 失败", "CGEvent"},
                          {"销毁并重建 CFMachPort", "CFMachPort"},
                          {"MTUnregisterContactFrameCallback 符号缺失", "MTUnregisterContactFrameCallback"},
                          {"（可能 WindowServer 尚未就绪）", "WindowServer"},
                          {"无法加载 MultitouchSupport.framework", "MultitouchSupport"},
                          {"AXUIElementCopyAttributeValue", "AXUIElementCopyAttributeValue"},
                          {"XInput 2 事件 Tap 创建失败", ""},
                          {"可能受 MDM 管控", ""},
                          {"sqlite3_step=", ""},
                          {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(morvane::testing::otherSystemInterfaceIn(c.text), c.found) << c.text;

    for (const auto& line : morvane::testing::givenLogLines()) {
        for (const auto& piece : line.pieces) {
            EXPECT_EQ(std::string(morvane::testing::otherDesktopNameIn(piece)), "") << line.category << ": \"" << piece << "\"";
            EXPECT_EQ(morvane::testing::otherSystemInterfaceIn(piece), "") << line.category << ": \"" << piece << "\"";
        }
    }
}

} // namespace
