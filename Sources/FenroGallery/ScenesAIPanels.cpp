// The gallery's scenes: the AI answer panel and the smaller AI panels.
#include "FenroGallery/GalleryScenes.hpp"

#include "MorvaneApp/UI/Common/ApplicationIconImage.hpp"
#include "MorvaneApp/UI/Overlays/AICursorCapsuleWindow.hpp"
#include "MorvaneApp/UI/Overlays/AIResponseHUDWindow.hpp"
#include "MorvaneApp/UI/Overlays/DesktopPinWindow.hpp"
#include "MorvaneApp/UI/Overlays/MicroResultBubbleWindow.hpp"
#include "MorvaneApp/UI/Overlays/ScreenSelectionPreview.hpp"
#include "MorvaneApp/UI/Overlays/SmartLensCapsuleWindow.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBrowser>

namespace gallery {

namespace {

// ---- The AI answer panel ------------------------------------------------------------------------

// One answer panel, drawn in the look of the sheet it lies on each time the sheet is painted.
struct AIAnswerPicture : QWidget {
    // Holds the conversation for as long as the picture lives, because `window` is a plain pointer
    // looked up from it and each paint goes through that pointer.
    std::shared_ptr<AIAnswerConversation> conversation;
    QtAIResponseHUDWindow* window = nullptr;
    AIAnswerPicture(std::shared_ptr<AIAnswerConversation> c, QWidget* parent) : QWidget(parent), conversation(std::move(c)) {
        // Reads the member, not `c`: the parameter was moved from in the initialiser list and is
        // empty by now.
        window = QtAIResponseHUDWindow::of(*conversation);
        // The size is taken once, here, so a panel has to have its final size before its picture
        // is made.
        resize(window->panel().size());
    }
    void paintEvent(QPaintEvent*) override {
        // The look comes first, then the theme, then the render further down; a panel rendered
        // before both would be drawn in the look it had until then.
        KitAppearance::setOverride(&window->panel(), KitAppearance::of(this));
        window->applyTheme();
        // A panel shown at the end of its transcript, as it keeps a long answer while it arrives.
        if (window->panel().property("galleryAtEnd").toBool()) {
            // QTextDocument lays a long text out piece by piece. Asking the layout for the
            // document's size finishes it, so the scroll bar's maximum read below counts the whole
            // transcript and not just the part laid out so far.
            auto& view = window->transcriptView();
            (void)view.document()->documentLayout()->documentSize();
            view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        }
        // The image is made in device pixels: at a ratio of 2, a panel of 620 x 480 gets 1240 x
        // 960 pixels. The ratio set on the next line makes it draw at 620 x 480 again, sharp and
        // not enlarged.
        QImage image(window->panel().size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(devicePixelRatioF());
        // A new QImage holds undefined pixels; cleared, it lets the sheet show through wherever
        // the panel paints nothing, such as around rounded corners.
        image.fill(Qt::transparent);
        window->panel().render(&image);
        QPainter(this).drawImage(QPointF(0, 0), image);
    }
};

// The scripted stream of the gallery: the requests are recorded, nothing goes to the network.
struct GalleryStream {
    // Set when the panel starts a request, so a scene may call them only after `present`.
    AIStreamClient::Callback token, complete, error;
    // The work the panel asked for later (its next frame), run when the scene says.
    std::vector<std::function<void()>> later;
    // Takes the list out before running it. Work that asks for another turn while it runs lands in
    // the emptied list and waits for the next call, so the loop never walks a vector that is
    // growing under it.
    void runLater() {
        for (auto work = std::exchange(later, {}); auto& w : work) w();
    }
};

// Switched on, filled in and with the data transfer acknowledged; refusedAssistantPanel changes
// `isEnabled` alone to get its refusal.
AIConfig galleryConfig() {
    AIConfig config;
    config.isEnabled = true;
    config.endpoint = "https://ai.example.test/v1";
    config.modelName = "m";
    config.apiKey = "k";
    config.hasAcknowledgedDataTransfer = true;
    return config;
}

// Builds a panel whose surroundings are all supplied here; the caller then presents something in
// it. `gate` is handed on as a plain pointer and must outlive the conversation, which is why
// refusedAssistantPanel passes a static one.
std::shared_ptr<AIAnswerConversation> galleryConversation(std::shared_ptr<GalleryStream> stream, QSize size = QSize(620, 480),
                                                          AIConfig settings = galleryConfig(), RuntimePrivacy* gate = nullptr) {
    // One centre for all these conversations, static because its address goes into environments
    // that outlive this call.
    static platform::NotificationCenter center;
    AIAnswerEnvironment e;
    e.configuration = {[settings] { return settings; }, &center, gate};
    // Keeps the three callbacks for the scene to call. The assignment replaces the whole stream,
    // so work still waiting in `later` goes too when a new request starts. This function also
    // holds a share of the stream, which keeps it alive after the scene's own pointer is gone.
    e.streamClient.start = [stream](const AIModelContent&, const std::string&, const std::vector<AIChatMessage>&, const AIConfig&,
                                    AIStreamClient::Callback token, AIStreamClient::Callback complete, AIStreamClient::Callback error) {
        *stream = {std::move(token), std::move(complete), std::move(error)};
        return std::make_shared<AIStreamTask>();
    };
    // No application is there to take a replacement text.
    e.replacementTargetProvider = [] { return std::optional<platform::RunningApplication>(); };
    // Runs the work inside the call, so what the panel posts is done before the scene's next
    // statement.
    e.post = [](std::function<void()> work) { work(); };
    // The delay is ignored: the work waits for `runLater`. The stream is held weakly here, and
    // work asked for once it is gone is dropped.
    e.after = [weak = std::weak_ptr<GalleryStream>(stream)](double, std::function<void()> work) {
        if (auto held = weak.lock()) held->later.push_back(std::move(work));
    };
    auto conversation = QtAIResponseHUDWindow::make(nullptr, std::move(e));
    auto* window = QtAIResponseHUDWindow::of(*conversation);
    // The same corner wherever the panel is asked to appear, with the size it asks for, so the
    // picture does not depend on the screen.
    window->placement = [](QSizeF s, QRectF) { return QRectF(QPointF(40, 40), s); };
    window->panel().resize(size);
    return conversation;
}

const char* galleryQuestion = "How do I take a screenshot of one window?";
const char* galleryAnswer =
    "Press **Shift+Super+4**, then `Space`, and click the window.\n\n- The picture goes to your *Pictures* folder\n- Hold [ALT] to leave out the shadow";

// Lays the panels out from left to right in the order of their makers, each called once. The width
// counts 636 for a panel, 620 of its own and a gap of 16, so two panels give 16 + 2 x 636 = 1288.
// A default panel ends at 36 + 480 = 516, which leaves 24 below it in the 540.
Sheet* aiAnswerSheet(const QString& caption, std::vector<std::function<std::shared_ptr<AIAnswerConversation>()>> panels, int height = 540) {
    auto* s = new Sheet(16 + int(panels.size()) * 636, height);
    s->caption(caption, 16, 10);
    int x = 16;
    for (const auto& make : panels) {
        // A child of the sheet, deleted with it; that releases the picture's share of the
        // conversation.
        auto* picture = new AIAnswerPicture(make(), s);
        picture->move(x, 36);
        x += picture->width() + 16;
    }
    return s;
}

// Plays the answer in small pieces as a stream would send it, and leaves it without its completion
// when `finished` is false, so that panel stays in its streaming state.
std::shared_ptr<AIAnswerConversation> streamingPanel(bool finished) {
    auto stream = std::make_shared<GalleryStream>();
    auto c = galleryConversation(stream);
    c->present({.title = L10n::tr("ai.hud.custom.title"), .content = AIModelContent::text(galleryQuestion), .selectedText = std::string("window"),
                .nearRect = {}, .config = galleryConfig()});
    const std::string text = galleryAnswer;
    // 60 bytes are exactly the first sentence of the answer, up to its full stop, so the
    // unfinished panel has no mark-up left open and none of the list yet.
    const std::size_t shown = finished ? text.size() : 60;
    // The minimum keeps the last piece within `shown`, where substr alone would stop only at the
    // end of the text. The whole answer, 143 bytes, goes as 23 pieces of six and one of five.
    for (std::size_t i = 0; i < shown; i += 6) stream->token(text.substr(i, std::min<std::size_t>(6, shown - i)));
    // Nothing else runs the deferred work: without this call, whatever the panel put off to its
    // next frame would be absent from the picture.
    stream->runLater();
    if (finished) stream->complete(text);
    return c;
}

// An answer far longer than the panel shows: the end of what it shows, and the line that opens
// the whole, while it still streams and once it is finished.
std::shared_ptr<AIAnswerConversation> longAnswerPanel(bool finished) {
    auto stream = std::make_shared<GalleryStream>();
    auto c = galleryConversation(stream);
    c->present({.title = L10n::tr("ai.hud.custom.title"), .content = AIModelContent::text(galleryQuestion), .nearRect = {}, .config = galleryConfig()});
    std::string text;
    for (int i = 1; text.size() < 3 * AIAnswerTranscript::shownTextLimit; ++i)
        text += std::to_string(i) + ". Press **Ctrl+" + std::to_string(i % 10) + "** to jump to the desktop of that `number`.\n";
    for (std::size_t i = 0; i < text.size(); i += 8) {
        stream->token(text.substr(i, 8));
        // Lets the panel draw its deferred frames on the way, after the first piece and then every
        // 64 pieces (64 x 8 = 512 bytes), as it would during a real stream.
        if (i % 512 == 0) stream->runLater();
    }
    // Covers the pieces that came after the last multiple of 512.
    stream->runLater();
    if (finished) stream->complete(text);
    // Only a mark: the scrolling waits for AIAnswerPicture's paint, once the theme is applied and
    // the text laid out. It sits on the panel because the picture does not exist yet.
    QtAIResponseHUDWindow::of(*c)->panel().setProperty("galleryAtEnd", true);
    return c;
}

std::shared_ptr<AIAnswerConversation> thinkingPanel(bool open) {
    auto c = galleryConversation(std::make_shared<GalleryStream>());
    c->presentExistingResponse({.title = L10n::tr("ai.hud.custom.title"),
                                .text = std::string("<think>The user wants a window picture; the chord with Space picks one window.</think>") + galleryAnswer,
                                .userPrompt = std::string(galleryQuestion),
                                .systemPrompt = "s",
                                .nearRect = {},
                                .config = galleryConfig()});
    // Opens the thought the way a click on its link in the transcript does; the number picks the
    // first one, and this answer has only one.
    if (open) c->handleTranscriptLink("morvane://toggle-thought-1");
    return c;
}

std::shared_ptr<AIAnswerConversation> errorPanel() {
    auto stream = std::make_shared<GalleryStream>();
    auto c = galleryConversation(stream);
    c->present({.title = L10n::tr("ai.hud.custom.title"), .content = AIModelContent::text(galleryQuestion), .nearRect = {}, .config = galleryConfig()});
    // Sent before any token, so the card stands alone, with no part of an answer above it.
    stream->error("HTTP 401: {\"error\":{\"message\":\"Incorrect API key provided\"}}");
    return c;
}

std::shared_ptr<AIAnswerConversation> welcomePanel() {
    auto c = galleryConversation(std::make_shared<GalleryStream>());
    AppProfile profile;
    profile.appName = L10n::tr("profile.default_global");
    profile.bundleIdentifier = "*";
    // Patterns of one and two strokes; the rules keep their default action, since only the
    // pattern, the name and the switch are set.
    for (const char* pattern : {"L", "R", "DR", "UD", "LR", "U"}) {
        GestureRule rule;
        rule.pattern = pattern;
        rule.name = std::string("Rule ") + pattern;
        rule.isEnabled = true;
        profile.rules.push_back(rule);
    }
    c->presentShortcutAssistant({.config = galleryConfig(), .profile = profile, .nearRect = {}});
    return c;
}

// The shortcut assistant asked for while AI is switched off: the gate lets nothing go, the panel
// answers why (the settings are current: green dot).
std::shared_ptr<AIAnswerConversation> refusedAssistantPanel() {
    AIConfig off = galleryConfig();
    off.isEnabled = false;
    // Made on the first call and kept for the run, since the conversation gets only its address.
    // The lambda takes `off` by reference, which holds because it runs at once and copies it into
    // the configuration.
    static RuntimePrivacy gate = [&] {
        AppConfig config = AppConfig::makeFactoryDefault();
        config.ai = off;
        return RuntimePrivacy(config, [](std::function<void()> work) { work(); });
    }();
    // The panel's settings and the gate are given the same switched-off configuration, so the two
    // agree.
    auto c = galleryConversation(std::make_shared<GalleryStream>(), QSize(620, 480), off, &gate);
    AppProfile profile;
    profile.appName = L10n::tr("profile.default_global");
    profile.bundleIdentifier = "*";
    c->presentShortcutAssistant({.config = off, .profile = profile, .nearRect = {}});
    return c;
}

// An answer opened from the result bubble while it was still coming: the paused notice beside it
// (orange dot).
std::shared_ptr<AIAnswerConversation> pausedExistingPanel() {
    auto c = galleryConversation(std::make_shared<GalleryStream>());
    // The text is the opening of galleryAnswer, broken off in mid-sentence, so the notice has an
    // incomplete answer to explain.
    c->presentExistingResponse({.title = L10n::tr("ai.hud.custom.title"),
                                .text = "Press **Shift+Super+4**, then",
                                .userPrompt = std::string(galleryQuestion),
                                .systemPrompt = "s",
                                .notice = L10n::tr("ai.status.request_paused"),
                                .nearRect = {},
                                .config = galleryConfig()});
    return c;
}

std::shared_ptr<AIAnswerConversation> markdownPanel() {
    // Taller than the other panels to make room for the long text; its sheet is 960 high to match,
    // 36 + 900 and 24 below.
    auto c = galleryConversation(std::make_shared<GalleryStream>(), QSize(620, 900));
    // One sample for each kind of mark-up, with its edge cases: a list nested three deep,
    // indentation inside a code block, four heading marks, and brackets that are a keycap or plain
    // text. The second link carries its question percent-encoded: `What%20else%3F` is "What
    // else?".
    const std::string text =
        "# Window shortcuts\n"
        "Most desktops share these; press [ESC] to leave any of them.\n\n"
        "## Moving windows\n"
        "1. **Super+Left** snaps to the left half\n"
        "2. **Super+Right** snaps to the right half\n"
        "   - hold ⌘⇧ while dragging to keep the size\n"
        "     - a third level, *quietly*\n"
        "---\n"
        "### In a terminal\n"
        "> Copy and paste use Shift as well: `Ctrl+Shift+C`.\n\n"
        "```bash\n"
        "xdotool key ctrl+shift+c\n"
        "  # the selection is now on the clipboard\n"
        "```\n"
        "See [the desktop guide](https://example.org/guide) or ask: [💬 What else?](morvane://ask?q=What%20else%3F)\n"
        "#### Four marks stay text\n"
        "- [K] keycap, [Escape key] stays plain, ⌘ C splits\n"
        "A long line that goes on and on to show how a paragraph wraps inside the transcript of the panel without any mark-up at all, "
        "just words after words.";
    c->presentExistingResponse({.title = "Long answer", .text = text, .userPrompt = std::string("Window shortcuts?"), .systemPrompt = "s",
                                .nearRect = {}, .config = galleryConfig()});
    return c;
}

// The smaller AI panels that nothing in the program offers: the result bubble, the desktop pin,
// the cursor capsule, the smart lens capsule and the selection preview.
Sheet* aiSmallPanelsSheet() {
    auto* s = new Sheet(1180, 560);
    s->caption(QStringLiteral("Smaller AI panels (never offered): result bubble, desktop pin, cursor capsule, smart lens capsule, selection preview"), 16, 10);
    static platform::NotificationCenter center;
    AIAnswerEnvironment e;
    e.configuration = {[] { return galleryConfig(); }, &center, nullptr};
    e.replacementTargetProvider = [] { return std::optional<platform::RunningApplication>(); };
    e.post = [](std::function<void()> work) { work(); };
    // Drops delayed work altogether, so nothing timed can change the bubble after it is presented.
    e.after = [](double, std::function<void()>) {};
    auto view = std::make_unique<QtMicroResultBubbleWindow>();
    // Taken before the window moves into the bubble, which owns it from then on; the pointer is
    // needed for the link back and for the picture.
    auto* bubbleWindow = view.get();
    auto bubble = MicroResultBubble::make(std::move(e), std::move(view), {}, nullptr);
    bubbleWindow->bubble = bubble.get();
    bubble->presentText(L10n::tr("ai.lens.pill.ocr"), "sparkles", "Recognised text of the captured region:\nInvoice 2026-114 · Total 1,280.00",
                        std::nullopt, std::nullopt, {}, galleryConfig(), AIRequestPurpose::circleSearch);
    (new LivePicture(&bubbleWindow->window(), bubble, s))->move(16, 40);
    // Passed to its picture twice, as the window to draw and as the owner to keep, so it lives on
    // after this function returns. The panels below do the same.
    auto pin = std::make_shared<DesktopPinWindow>();
    pin->pinText("Pinned note\n- one\n- two", std::nullopt, std::nullopt);
    (new LivePicture(&pin->window(), pin, s))->move(432, 40);
    auto capsule = std::make_shared<AICursorCapsuleWindow>();
    // Sized before the picture is made, because LivePicture copies the size in its constructor. At
    // 88 high it ends at 378, clear of the lens capsule at 400.
    capsule->window().resize(516, 88);
    (new LivePicture(&capsule->window(), capsule, s))->move(16, 290);
    auto lens = std::make_shared<SmartLensCapsuleWindow>();
    lens->window().resize(560, 88);
    (new LivePicture(&lens->window(), lens, s))->move(16, 400);
    auto preview = std::make_shared<ScreenSelectionPreviewHUD>();
    preview->show(QRectF(0, 0, 320, 180), 60);
    (new LivePicture(&preview->window(), preview, s))->move(800, 290);
    // The same preview over a much smaller selection, 80 x 60 against 320 x 180, to show how it
    // copes with little room.
    auto small = std::make_shared<ScreenSelectionPreviewHUD>();
    small->show(QRectF(0, 0, 80, 60), 60);
    (new LivePicture(&small->window(), small, s))->move(1000, 480);
    return s;
}

} // namespace

// Only registers: a sheet and its panels are built when its builder is called. The list stores
// each name as a plain pointer, so a name must last as long as the list, as these literals do.
void addAIPanelsScenes(Scenes& scenes) {
    scenes.insert(scenes.end(), {
        {"ai-answer-streaming", [] {
             return aiAnswerSheet(QStringLiteral("AI answer: streaming (stop button, live dot), finished"),
                                  {[] { return streamingPanel(false); }, [] { return streamingPanel(true); }});
         }},
        {"ai-answer-thinking", [] {
             return aiAnswerSheet(QStringLiteral("AI answer: thinking collapsed, open"), {[] { return thinkingPanel(false); }, [] { return thinkingPanel(true); }});
         }},
        {"ai-answer-error", [] {
             return aiAnswerSheet(QStringLiteral("AI answer: an HTTP error's card; the shortcut assistant's welcome"), {errorPanel, welcomePanel});
         }},
        {"ai-answer-refused", [] {
             return aiAnswerSheet(QStringLiteral("AI answer: the shortcut assistant refused with AI off; an answer opened while paused"),
                                  {refusedAssistantPanel, pausedExistingPanel});
         }},
        {"ai-answer-markdown", [] { return aiAnswerSheet(QStringLiteral("AI answer: long Markdown"), {markdownPanel}, 960); }},
        {"ai-answer-shortened", [] {
             return aiAnswerSheet(QStringLiteral("AI answer: an answer past the shown length, streaming and finished"),
                                  {[] { return longAnswerPanel(false); }, [] { return longAnswerPanel(true); }});
         }},
        {"ai-small-panels", aiSmallPanelsSheet}
    });
}

} // namespace gallery
