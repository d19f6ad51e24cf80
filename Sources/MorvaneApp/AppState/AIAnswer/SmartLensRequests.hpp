#pragma once

#include "MorvaneApp/AppState/AIConfigurationSession.hpp"
#include "MorvaneCore/Configuration/AIConfig.hpp"
#include "MorvaneCore/AI/AIRequestContent.hpp"
#include "Platform/Geometry.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace morvane::app {

// Where each action of the smart lens capsule goes, with what title, symbol, prompt and system
// prompt, and whether the recognised text or the captured image is sent. Every request serves
// circle search. Nothing in the program shows the capsule; the routing is kept whole for it.
namespace SmartLensRequests {

inline constexpr std::string_view conversationPrompt =
    "You are a concise, high-intelligence Linux desktop assistant. Format answers using clear markdown paragraphs and bullet points.";
inline constexpr std::string_view translatorPrompt =
    "You are an expert multi-language translator. Translate cleanly and idiomatically without unnecessary notes.";
inline constexpr std::string_view engineerPrompt =
    "You are a senior software engineer. Analyze errors and code problems directly, concisely, with exact fix steps.";
inline constexpr std::string_view latexPromptSystem = "You are a LaTeX formula specialist. Output only clean LaTeX code and mathematical notation.";
inline constexpr std::string_view tableSystemPrompt = "You are a data formatting assistant. Output clean, well-aligned Markdown tables directly.";

struct Context {
    std::string recognizedText;
    // The captured region's JPEG in base64; empty without a region.
    std::string jpegBase64;
    bool hasImage = false;
    // Window-server coordinates.
    platform::Rect anchorRect;
    AIConfig config;
};

enum class Target { bubbleText, bubbleStream, answerPanel, pinImage, pinText, nothing };

struct Request {
    Target target = Target::nothing;
    std::string title;
    std::string icon;
    // The bubble's text or prompt; the answer panel's content.
    std::string text;
    std::string systemPrompt;
    std::optional<AIModelContent> content;
    std::optional<std::string> selectedText;
    std::optional<std::string> contextDescription;
    AIRequestPurpose purpose = AIRequestPurpose::circleSearch;
    bool operator==(const Request&) const = default;
};

// The built-in prompts are Chinese under a "zh" localization, English otherwise.
bool usesChinesePrompts();
std::string codeDiagnosePrompt(std::string_view text);
std::string latexPrompt(std::string_view text);
std::string tablePrompt(std::string_view text);
std::string selectedRegionSuffix(std::string_view text);
// "640×360" from the anchor's size, truncated.
std::string contextDescription(const platform::Rect& anchor);

// One of "ocr", "translate", "code_diagnose", "latex", "table", "pin", "chat"; anything else asks
// for nothing.
Request forAction(std::string_view identifier, const Context& context);
// None for a blank question.
std::optional<Request> forQuestion(std::string_view question, const Context& context);

} // namespace SmartLensRequests
} // namespace morvane::app
