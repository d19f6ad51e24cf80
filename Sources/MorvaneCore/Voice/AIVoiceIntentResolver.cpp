/*
 * Turns a spoken utterance into an action by asking an AI model, accepting only answers that match
 * a fixed action table or an application in the local catalog. The resolve method first obtains a
 * privacy lease, then runs the local parser, which can end the matter before a request is made.
 * Otherwise the text goes to the service with the system prompt, and the reply is interpreted by
 * actionOf between two checks that the lease still holds. Action names in the prompt and keys in
 * the table must stay in step, since an unknown name yields no action.
 */
#include "MorvaneCore/Voice/AIVoiceIntentResolver.hpp"

#include "MorvaneCore/AI/AIPrivacyRequest.hpp"
#include "MorvaneCore/AI/AIService.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Voice/LiveApplicationCatalogSource.hpp"
#include "MorvaneCore/Voice/VoiceAIRequest.hpp"
#include "MorvaneCore/Voice/VoiceCommandParser.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <map>
#include <tuple>
#include <vector>

namespace morvane {

namespace {

using W = WindowActionType;
using S = SystemActionType;

// Compared exactly: "Maximize" is no action.
const std::map<std::string, ActionModel, std::less<>>& actionTable() {
    // Some actions have two keys, such as "fullscreen" and "enterFullScreen", so either wording is
    // accepted. Note that "volumeMute" maps to volumeMuteOn, while S::volumeMute is reached
    // through "toggleVolumeMute". "launchApp" has no row because it needs a name, and "none" has
    // none so that it ends as no action.
    static const std::map<std::string, ActionModel, std::less<>> table{
        {"closeTab", ActionModel::semantic(SemanticActionType::closeTab)},
        {"closeWindow", ActionModel::window(W::closeWindow)},
        {"closeAll", ActionModel::window(W::closeAll)},
        {"maximize", ActionModel::window(W::maximize)},
        {"minimize", ActionModel::window(W::minimize)},
        {"leftHalf", ActionModel::window(W::leftHalf)},
        {"rightHalf", ActionModel::window(W::rightHalf)},
        {"center", ActionModel::window(W::center)},
        {"fullscreen", ActionModel::window(W::enterFullScreen)},
        {"enterFullScreen", ActionModel::window(W::enterFullScreen)},
        {"exitFullScreen", ActionModel::window(W::exitFullScreen)},
        {"toggleFullScreen", ActionModel::window(W::toggleFullScreen)},
        {"volumeUp", ActionModel::system(S::volumeUp)},
        {"volumeDown", ActionModel::system(S::volumeDown)},
        {"volumeMute", ActionModel::system(S::volumeMuteOn)},
        {"volumeMuteOn", ActionModel::system(S::volumeMuteOn)},
        {"volumeMuteOff", ActionModel::system(S::volumeMuteOff)},
        {"toggleVolumeMute", ActionModel::system(S::volumeMute)},
        {"lockScreen", ActionModel::system(S::lockScreen)},
        {"screenshot", ActionModel::system(S::screenshot)},
        {"showDesktop", ActionModel::system(S::showDesktop)},
        {"missionControl", ActionModel::system(S::missionControl)},
    };
    return table;
}

// A missing member and one of another type both give nothing; the type test also keeps get from
// throwing on, say, a number.
std::optional<std::string> stringMember(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

} // namespace

AIVoiceIntentResolver::AIVoiceIntentResolver(AIService& service, RuntimePrivacy& privacy, CatalogProvider applicationCatalog)
    : service_(service), privacy_(privacy), applicationCatalog_(std::move(applicationCatalog)) {}

AIVoiceIntentResolver& AIVoiceIntentResolver::shared() {
    // Allocated once and never deleted, so the returned reference stays valid even during program
    // exit. The catalog lambda reads the aliases from the configuration snapshot at each call, not
    // once at construction.
    static AIVoiceIntentResolver* resolver = new AIVoiceIntentResolver(AIService::shared(), ConfigManager::shared().privacy(), [] {
        return LiveApplicationCatalogSource::catalog(ConfigManager::shared().configSnapshot()->voice.customAppAliases);
    });
    return *resolver;
}

bool AIVoiceIntentResolver::isAIRuleResolverAvailable(const AIConfig& config) const {
    // Runs the same admission as resolve, without a prior authorization, and drops the resulting
    // lease: only whether it was granted matters.
    return VoiceAIRequest::admit(privacy_, config, std::nullopt).has_value();
}

const std::string& AIVoiceIntentResolver::systemPrompt() {
    // Built on the first call and kept, so later requests share one string.
    static const std::string prompt = [] {
        std::vector<std::string> lines{
            "你是一个 Linux 桌面语音控制意图识别引擎。请将用户的口语化自然语言指令解析为对应的系统操作。",
            "用户的口语可能带有各种日常助词或随意表达（如“帮我打开一下微信”、“把Chrome关掉”、“切下代码”、“放小点声音”、“全屏放一下”）。",
            "否定、讨论、引用和询问如何操作不是执行指令。命名应用的关闭操作不属于当前窗口操作；目标不明确时返回 none。",
            "",
            "【支持的操作类型】：",
            R"(1. launchApp: {"action": "launchApp", "name": "用户提到的应用名"})",
            "只提取用户提及的应用名称；应用标识由本机解析，不要猜测 BundleID 或选择用户未提到的应用。",
            R"(注意：请自动进行中英文谐音与口语简称容错（如“walk body”/“wake body” -> WorkBuddy，"Chrome"/"克罗姆" -> 谷歌浏览器，"VS Code"/"代码" -> VS Code）。)",
        };
        // The first element is the printed label: variants of the numbered action above them carry
        // four spaces instead of a number. Every name except "none" needs a row in actionTable, or
        // the model's answer is discarded.
        const std::vector<std::tuple<std::string, std::string, std::string>> actions{
            {"2. ", "closeTab", "仅关闭当前标签页/编辑文件页，不关闭整个窗口"},
            {"3. ", "closeWindow", "关闭整个当前窗口/项目工作区窗口，不是关闭单个标签页"},
            {"4. ", "closeAll", "关闭所有窗口"},
            {"5. ", "maximize", "窗口最大化"},
            {"6. ", "minimize", "窗口最小化"},
            {"7. ", "leftHalf", "窗口占左半屏"},
            {"8. ", "rightHalf", "窗口占右半屏"},
            {"9. ", "center", "窗口居中"},
            {"10. ", "fullscreen", "进入全屏，已全屏则保持"},
            {"    ", "exitFullScreen", "退出全屏，未全屏则保持"},
            {"    ", "toggleFullScreen", "仅用于明确要求切换全屏"},
            {"11. ", "volumeUp", "增大音量"},
            {"12. ", "volumeDown", "减小音量"},
            {"13. ", "volumeMuteOn", "静音，已静音则保持"},
            {"    ", "volumeMuteOff", "取消静音，未静音则保持"},
            {"    ", "toggleVolumeMute", "仅用于明确要求切换静音"},
            {"14. ", "lockScreen", "锁定屏幕"},
            {"15. ", "screenshot", "截屏"},
            {"16. ", "showDesktop", "显示桌面"},
            {"17. ", "missionControl", "调度中心"},
            {"18. ", "none", "无法匹配任何系统操作"},
        };
        for (const auto& [label, action, explanation] : actions) {
            // The "maximize" row, for example, starts as: 5. maximize: {"action": "maximize"},
            // followed by its explanation in parentheses.
            lines.push_back(label + action + ": {\"action\": \"" + action + "\"} (" + explanation + ")");
        }
        lines.push_back("");
        lines.push_back("【输出规范】：必须只输出严格的单个 JSON 对象，禁止输出 markdown 代码块标记，禁止输出多余文字！");
        std::string joined;
        for (std::size_t i = 0; i < lines.size(); ++i) joined += (i == 0 ? "" : "\n") + lines[i];
        return joined;
    }();
    return prompt;
}

// Interprets an answer without the lease checks that resolve places around the same step.
std::optional<ActionModel> AIVoiceIntentResolver::readAnswer(std::string_view answer) const {
    return actionOf(answer, applicationCatalog_);
}

// Takes the catalog as a parameter instead of using a member, so the completion callback can call
// it without holding the resolver.
std::optional<ActionModel> AIVoiceIntentResolver::actionOf(std::string_view answer, const CatalogProvider& applicationCatalog) {
    const auto json = VoiceAIRequest::strictObject(answer);
    if (!json) return std::nullopt;
    const auto action = stringMember(*json, "action");
    if (!action) return std::nullopt;
    if (*action == "launchApp") {
        // The launched identifier and name come from the catalog entry, not from the model's text,
        // so an application the catalog does not find gives no action. Either member may be
        // absent.
        const auto application = applicationCatalog().lookup(stringMember(*json, "name"), stringMember(*json, "bundleId"));
        if (!application) return std::nullopt;
        return ActionModel::launchApp(application->bundleIdentifier, application->name);
    }
    const auto& table = actionTable();
    if (const auto found = table.find(*action); found != table.end()) return found->second;
    return std::nullopt;
}

// Returns null when no request is made; done then receives nothing through the main loop instead
// of being called from inside this function.
std::shared_ptr<AICompletionRequest> AIVoiceIntentResolver::resolve(const std::string& utterance, const AIConfig& config,
                                                                    const std::optional<RuntimePrivacy::AILease>& authorization,
                                                                    Completion done) const {
    const auto lease = VoiceAIRequest::admit(privacy_, config, authorization);
    if (!lease) {
        FenroLog::debug("Voice", "AI intent resolver not configured or unavailable.");
        platform::MainLoop::shared().post([done] { done(std::nullopt); });
        return nullptr;
    }
    // The parser's map argument is ignored: application names come from this resolver's own
    // catalog provider, the one later used to read the answer.
    const VoiceCommandParser parser([catalog = applicationCatalog_](const std::map<std::string, std::string>&) { return catalog(); });
    const auto local = parser.evaluate(utterance, std::nullopt, {});
    if (local.as<VoiceCommandEvaluation::Rejected>()) {
        platform::MainLoop::shared().post([done] { done(std::nullopt); });
        return nullptr;
    }
    std::optional<ParsedVoiceCommand> localCommand;
    std::string requestText;
    if (const auto* command = local.as<VoiceCommandEvaluation::Command>()) {
        localCommand = command->command;
        requestText = command->command.cleanedText;
    } else {
        // The pointer is used without a null test, so this branch relies on Unrecognized being the
        // one alternative left after Rejected and Command.
        requestText = local.as<VoiceCommandEvaluation::Unrecognized>()->text;
    }
    FenroLog::info("Voice", "Requesting AI intent resolution.");
    // The callback captures this pointer and copies of the rest, not the resolver itself; the
    // privacy object must therefore outlive the request.
    RuntimePrivacy* privacy = &privacy_;
    return service_.completion(
        AIModelContent::text(requestText), systemPrompt(), config, lease,
        [catalog = applicationCatalog_, privacy, lease, utterance, localCommand, done](std::optional<std::string> answer) {
            // The lease can lapse while the request is under way, in which case the answer is
            // dropped unread.
            if (!answer || !VoiceAIRequest::stillCurrent(*privacy, *lease)) return done(std::nullopt);
            const auto action = actionOf(*answer, catalog);
            // Checked again because the catalog lookup inside actionOf takes time during which the
            // lease may end.
            if (!action || !VoiceAIRequest::stillCurrent(*privacy, *lease)) return done(std::nullopt);
            // A locally parsed command takes precedence: the model's answer must name some valid
            // action, but which one is not compared. If it answers "none", the line above has
            // already ended with nothing.
            if (localCommand) return done(localCommand);
            done(ParsedVoiceCommand{utterance, utterance, *action, action->displayName()});
        });
}

} // namespace morvane
