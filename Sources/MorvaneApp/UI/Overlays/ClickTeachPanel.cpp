/*
 * Runs a floating panel with two faces: a click-through banner shown while a click is awaited, and
 * a card that takes the focus and binds the captured click to a stroke or a shortcut. Edits go
 * from the widgets into model_, and the refresh methods then copy its state back to them, so the
 * model decides what shows. The geometry functions only compute, with card frames measured from
 * the bottom edge and flipped for Qt when placed. presentBind borrows the keyboard focus and
 * dismiss returns it. Hooks and timers test a shared lifetime token before they touch the panel.
 */
#include "MorvaneApp/UI/Overlays/ClickTeachPanel.hpp"

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/FirstKeysHold.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/HUDChrome.hpp"
#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/OverlayWindow.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/ShortcutRecorderField.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Overlays/CloseScopePill.hpp"
#include "MorvaneApp/UI/Settings/Editor/EditorSegmentedControl.hpp"
#include "MorvaneApp/UI/Settings/Editor/StudioCanvasView.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/MainThread/MainActorSafety.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"

#include <QCheckBox>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <fmt/format.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace morvane::app {

namespace {

const FontSpec waitingTitleFont{13, FontWeight::semibold, false};
const FontSpec waitingHintFont{11, FontWeight::regular, false};
// This font and the next three both build their labels in buildContent and measure the text in
// layoutBindHeader. Replacing one by a literal at either place would make the measured height
// disagree with what is drawn.
const FontSpec titleFont{16, FontWeight::bold, false};
const FontSpec appFont{12, FontWeight::medium, false};
const FontSpec actionFont{12, FontWeight::regular, false};
const FontSpec detailFont{11.5, FontWeight::medium, false};
const FontSpec smallFont{11.5, FontWeight::regular, false};

// False only on X11 without a compositor. The container is then made opaque and orderIn cuts the
// window to the card's rounded outline, since translucent corners cannot be blended.
bool composited() { return !OverlayWindow::isX11() || OverlayWindow::compositorActive(); }

// Whether another client holds the keyboard (a menu that is open holds it and the pointer): a
// grab of our own is refused then. One that is granted is let go at once.
bool keyboardHeldElsewhere(xcb_connection_t* c, xcb_window_t root) {
    // Both modes are asynchronous, so the grab freezes neither the keyboard nor the pointer while
    // it is tested. A missing reply counts as not held, which makes the caller send nothing.
    auto* reply = xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    if (!reply) return false;
    const auto status = reply->status;
    std::free(reply);
    if (status == XCB_GRAB_STATUS_SUCCESS) {
        // The flush matters: without it the ungrab could wait in the output buffer while this
        // client goes on holding the keyboard.
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
    // Only this status means that another client has the grab. The other refusals, such as an
    // invalid time or a frozen keyboard, answer false.
    return status == XCB_GRAB_STATUS_ALREADY_GRABBED;
}

// Looks Escape up in the server's current keyboard mapping, as a faked key press needs a keycode,
// which depends on the layout. Gives nothing when the mapping cannot be read or no key carries
// Escape.
std::optional<xcb_keycode_t> escapeKeycode(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    // X keycodes start at 8 or above and end at 255, so the count is at most 248 and fits the one
    // byte the request has for it.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* map = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, std::uint8_t(count)), nullptr);
    if (!map) return std::nullopt;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    const int perKey = map->keysyms_per_keycode;
    std::optional<xcb_keycode_t> found;
    for (int k = 0; k < count && !found; ++k) {
        for (int i = 0; i < perKey; ++i) {
            // The table is flat, with perKey entries for each keycode. With a lowest keycode of 8
            // and 7 entries per key, index 7 is k = 1, i = 0, which answers keycode 9.
            if (syms[k * perKey + i] == 0xff1b) {
                found = xcb_keycode_t(setup->min_keycode + k);
                break;
            }
        }
    }
    // syms points into the reply, so the reply can be freed only after the search.
    std::free(map);
    return found;
}

// The menu the taught click opened keeps the pointer and the keyboard while it is open, so the
// card's pad would get nothing but the click that closes it: the menu is closed as its own
// Escape closes it, the key going to the menu that holds the keyboard. Nothing is sent unless
// the application the click went to shows a pop-up and another client holds the keyboard: a menu
// another program opens meanwhile is the person's own. Answers whether the key was sent.
bool closeMenuHoldingInput(platform::ProcessID clicked) {
    xcb_connection_t* c = OverlayWindow::x11Connection();
    if (!c) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Asked only while that application's pop-up is up: the question itself is a grab.
    if (!OverlayWindow::popupShownBy(clicked) || !keyboardHeldElsewhere(c, root)) return false;
    const auto escape = escapeKeycode(c);
    if (!escape) return false;
    // The server treats these as real key events, so they reach whoever holds the grab. The
    // release must follow the press, or the key would stay down. True then means that the keys
    // were sent, not that the menu has closed.
    xcb_test_fake_input(c, XCB_KEY_PRESS, *escape, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, *escape, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
    return true;
}

QString q(const std::string& s) { return QString::fromStdString(s); }
QString tr(std::string_view key) { return q(L10n::tr(key)); }

// The top-level window of the panel: Escape and the window's close both dismiss it.
class ClickTeachWindowView final : public QWidget {
public:
    std::function<void()> onCancel;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Qt offers a key to the focused child first, so Escape arrives here only when that child
        // ignored it. It stops here and is not passed on to the base class.
        if (event->key() == Qt::Key_Escape) {
            if (onCancel) onCancel();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (onCancel) onCancel();
        QWidget::closeEvent(event);
    }
};

// The validation message's plate: a tinted rounded fill with a hairline border.
class TintedPlate final : public QWidget {
public:
    using QWidget::QWidget;
    QColor fill, border;
    double borderWidth = 0.5;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(border, borderWidth));
        p.setBrush(fill);
        // The pen is centred on the outline, so half of it would fall outside the widget and be
        // clipped. A border of 0.5 moves the rectangle in by 0.25 on each side.
        const double inset = borderWidth / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 6, 6);
    }
};

} // namespace

// ---- Layout ------------------------------------------------------------------------------------------

namespace ClickTeachLayout {

QPointF waitingOrigin(const QRectF& visible) { return {visible.center().x() - waitingWidth / 2, visible.top() + 12}; }

// Puts the card 18 right of and 12 below the click, then keeps it 12 inside the work area. On a
// 1920 by 1080 area, a click at (1900, 300) with a card of 440 by 500 gives x = min(1918, 1468) =
// 1468 and y = 312. The two clamps nest differently: in an area too small for the card, the right
// margin wins across and the top margin wins down, so the header stays in view.
QPointF bindOrigin(QPointF click, QSizeF size, const QRectF& V) {
    const double x = std::min(std::max(click.x() + 18, V.left() + 12), V.right() - size.width() - 12);
    const double y = std::max(std::min(click.y() + 12, V.bottom() - size.height() - 12), V.top() + 12);
    return {x, y};
}

// Keeps the card where it is unless its new height breaks a 12 margin, and then moves it just far
// enough. Without a work area, which is the case while the card is not shown, the corner is
// returned unchanged.
QPointF resizedOrigin(QPointF topLeft, double height, const std::optional<QRectF>& V) {
    if (!V) return topLeft;
    const double x = std::min(std::max(topLeft.x(), V->left() + 12), V->right() - width - 12);
    const double y = std::max(std::min(topLeft.y(), V->bottom() - height - 12), V->top() + 12);
    return {x, y};
}

// Stacks the header upward from headerBase, with y growing toward the top of the card: badge and
// detail lowest, then the action, the application and the title. An input of 0 leaves its row out
// and the rows above move down. Here top() is therefore a frame's lower edge on screen and
// bottom() its upper one.
HeaderFrames header(const HeaderInput& in) {
    HeaderFrames out;
    double y = headerBase;
    if (in.badgeWidth > 0) {
        const double detailX = 18 + in.badgeWidth + 8;
        // The detail runs from 8 past the badge to the right edge at 422: a badge 60 wide starts
        // it at 86 and leaves 336. Below 120 the floor takes over, which happens once the badge is
        // wider than 276.
        const double dw = std::max(422 - detailX, 120.0);
        const double dh = in.detailHeight;
        QRectF badge(18, roundHalfAway((std::max(dh, 20.0) - 20) * 0.5 + headerBase), in.badgeWidth, 20);
        const double f = std::min(std::ceil(in.detailLineHeight), dh);
        // The detail's first line is centred on the badge.
        double detailY = roundHalfAway(badge.center().y() + f * 0.5) - dh;
        // The name field's upper edge is at 388 + 28 = 416, so 424 keeps the detail 8 clear of it.
        // With a badge centred at 441, a line of 14 and a detail of 28, detailY is 448 - 28 = 420,
        // so badge and detail both go up by 4 and stay aligned.
        if (detailY < 424) {
            badge.translate(0, 424 - detailY);
            detailY = 424;
        }
        out.badge = badge;
        out.detail = QRectF(detailX, detailY, dw, dh);
        y = std::max(badge.bottom(), out.detail->bottom()) + 6; // QRectF's bottom() is y + height
    }
    if (in.actionHeight > 0) {
        out.action = QRectF(18, y, 404, in.actionHeight);
        y = out.action->bottom() + 4;
    }
    if (in.appHeight > 0) {
        out.app = QRectF(18, y, 404, in.appHeight);
        y = out.app->bottom() + 6;
    }
    out.title = QRectF(46, y, 376, in.titleHeight);
    double iconY = 0;
    // A title at most 2 taller than one line still counts as a single line, and the 22 high icon
    // is centred on it. With y = 500 and a height of 20, iconY is 520 - 10 - 11 = 499, below the
    // row's start, so the title is raised by 1 and the icon sits at 500. Both are then centred at
    // 511.
    if (in.titleHeight <= in.titleLineHeight + 2) {
        iconY = roundHalfAway(out.title.bottom() - in.titleHeight * 0.5 - 11);
        if (iconY < y) {
            out.title.translate(0, y - iconY);
            iconY = y;
        }
    } else {
        // Several lines: the icon sits by the first line, not the middle of the block.
        iconY = roundHalfAway(out.title.bottom() - std::ceil(in.titleSampleHeight) * 0.5 - 11);
    }
    out.icon = QRectF(18, iconY, 22, 22);
    // This is the height of the whole card, not just the header's, because y is counted from the
    // card's bottom edge. An icon ending at 522 above a title ending at 521 gives 522 + 16 = 538.
    out.height = std::ceil(std::max(out.title.bottom(), out.icon.bottom()) + 16);
    return out;
}

} // namespace ClickTeachLayout

// ---- Construction ------------------------------------------------------------------------------------

QtClickTeachHUDWindow::QtClickTeachHUDWindow(std::shared_ptr<PresentationLog> log)
    : ClickTeachPanel(std::move(log)), model_([] {
          ClickTeachModel::Environment environment;
          environment.shortcutText = [](const ShortcutAction& s) { return desktopShortcutText(s).toStdString(); };
          return environment;
      }()) {
    // The window-system calls go through replaceable members. Each is tested before it is called,
    // so an empty one leaves out its step, and without pointerLocation the banner is placed by the
    // point (0, 0).
    currentFocus = [] { return OverlayWindow::inputFocusWindow(); };
    takeFocus = [](QWidget* window) { OverlayWindow::takeInputFocus(window); };
    restoreFocus = [](std::uint32_t previous) { OverlayWindow::restoreInputFocus(previous); };
    lowerCoveringPopups = [](QWidget* window) { return OverlayWindow::lowerCoveringPopups(window); };
    closeOpenedMenu = [](platform::ProcessID clicked) { return closeMenuHoldingInput(clicked); };
    pointerLocation = [] { return QPointF(QCursor::pos()); };
    auto view = std::make_unique<ClickTeachWindowView>();
    view->onCancel = [this, alive = std::weak_ptr<int>(lifetime_)] {
        // applying_ is set while presentBind fills the fields, and a cancel that arrives in the
        // middle of that is ignored. Otherwise Escape, the window's close and the cancel button
        // end in the same dismiss.
        if (!alive.expired() && !applying_) dismiss(true);
    };
    view_ = std::move(view);
    view_->setObjectName(QStringLiteral("clickTeach"));
    view_->resize(int(ClickTeachLayout::width), 528);
    firstKeys_ = new FirstKeysHold(view_.get());
    buildContent();
    // Has to follow buildContent, since configure uses the shortcut field at once. A later
    // configure call replaces both the reader and the notification centre given here.
    configure([] { return ConfigManager::shared().config(); }, &platform::NotificationCenter::defaultCenter());
}

QtClickTeachHUDWindow::~QtClickTeachHUDWindow() {
    // The observer captures this panel, so it is taken off the centre here. A notification already
    // on its way is stopped by the lifetime token instead.
    if (center_ && configurationObserver_) center_->removeObserver(configurationObserver_);
}

void QtClickTeachHUDWindow::buildContent() {
    container_ = new HUDRoundedGlassContainerView(QRectF(0, 0, ClickTeachLayout::width, 528), 14, HUDRoundedGlassContainerView::Material::hudWindow,
                                                  std::nullopt, 0.18, 0.12, false, view_.get());
    container_->setOpaque(!composited());
    std::weak_ptr<int> alive = lifetime_;
    container_->setOnEffectiveAppearanceChanged([this, alive] {
        if (!alive.expired()) applyAppearanceColors();
    });

    // Both faces are built once and stay in the container. showWaiting and presentBind switch
    // between them by visibility, so fields keep their contents until presentBind refills them.
    waitingHost_ = new QWidget;
    waitingHost_->setObjectName(QStringLiteral("clickTeach.waiting"));
    container_->addContent(waitingHost_);
    waitingIcon_ = ModernUI::makeSymbolImageView(QStringLiteral("hand.tap"), 15, ModernTheme::secondaryLabel(), 20, waitingHost_);
    waitingIcon_->setGeometry(14, 16, 20, 20);
    waitingTitle_ = createCleanLabel({}, waitingTitleFont.size, waitingTitleFont.weight, ModernTheme::label(), Qt::AlignLeft, waitingHost_);
    waitingTitle_->setObjectName(QStringLiteral("clickTeach.waitingTitle"));
    waitingTitle_->setGeometry(42, 10, 362, 18);
    waitingHint_ = createCleanLabel({}, waitingHintFont.size, waitingHintFont.weight, ModernTheme::secondaryLabel(), Qt::AlignLeft, waitingHost_);
    waitingHint_->setObjectName(QStringLiteral("clickTeach.waitingHint"));
    waitingHint_->setGeometry(42, 28, 362, 16);

    bindHost_ = new QWidget;
    bindHost_->setObjectName(QStringLiteral("clickTeach.bind"));
    bindHost_->hide();
    container_->addContent(bindHost_);
    bindIcon_ = ModernUI::makeSymbolImageView(QStringLiteral("plus.viewfinder"), 16, ModernTheme::secondaryLabel(), 22, bindHost_);
    titleLabel_ = ModernUI::makeWrappingLabel({}, titleFont.size, titleFont.weight, ModernTheme::label(), Qt::AlignLeft, bindHost_);
    titleLabel_->setObjectName(QStringLiteral("clickTeach.title"));
    scopeBadge_ = new CloseScopePillView(bindHost_);
    scopeBadge_->setObjectName(QStringLiteral("clickTeach.scopeBadge"));
    appLabel_ = ModernUI::makeWrappingLabel({}, appFont.size, appFont.weight, ModernTheme::secondaryLabel(), Qt::AlignLeft, bindHost_);
    appLabel_->setObjectName(QStringLiteral("clickTeach.app"));
    actionHint_ = ModernUI::makeWrappingLabel({}, actionFont.size, actionFont.weight, ModernTheme::accentCyanText(), Qt::AlignLeft, bindHost_);
    actionHint_->setObjectName(QStringLiteral("clickTeach.action"));
    scopeDetailLabel_ = ModernUI::makeWrappingLabel({}, detailFont.size, detailFont.weight, ModernTheme::secondaryLabel(), Qt::AlignLeft, bindHost_);
    scopeDetailLabel_->setObjectName(QStringLiteral("clickTeach.scopeDetail"));
    scopeDetailLabel_->hide();

    nameField_ = new GlassTextField(bindHost_);
    nameField_->setObjectName(QStringLiteral("clickTeach.name"));
    shortcutField_ = new ShortcutRecorderField(bindHost_);
    shortcutField_->setObjectName(QStringLiteral("clickTeach.shortcut"));
    scopeControl_ = new EditorSegmentedControl({tr("click_teach.scope.app"), tr("click_teach.scope.global")}, false, bindHost_);
    scopeControl_->setObjectName(QStringLiteral("clickTeach.scope"));
    activationToggle_ = new QCheckBox(bindHost_);
    activationToggle_->setObjectName(QStringLiteral("clickTeach.activateProfile"));
    activationToggle_->setFont(SafeAttributedText::systemFont(11.5, FontWeight::regular));
    activationToggle_->hide();
    canvasView_ = new StudioCanvasView(bindHost_);
    canvasView_->setObjectName(QStringLiteral("clickTeach.canvas"));
    canvasView_->customGuidePromptKey = "click_teach.canvas.guide";
    patternPill_ = new ModernStrokePill(QStringLiteral("--"), QRectF(0, 0, 96, 28), bindHost_);
    patternPill_->setObjectName(QStringLiteral("clickTeach.pattern"));
    suggestionLabel_ = createCleanLabel({}, smallFont.size, smallFont.weight, ModernTheme::secondaryLabel(), Qt::AlignLeft, bindHost_);
    suggestionLabel_->setObjectName(QStringLiteral("clickTeach.suggestion"));
    conflictPlate_ = new TintedPlate(bindHost_);
    conflictPlate_->setObjectName(QStringLiteral("clickTeach.validation"));
    conflictPlate_->hide();
    conflictLabel_ = ModernUI::makeWrappingLabel({}, smallFont.size, smallFont.weight, ModernTheme::accentOrangeText(), Qt::AlignLeft, conflictPlate_);
    conflictLabel_->setObjectName(QStringLiteral("clickTeach.validationText"));
    cancelButton_ = new ModernGlassButton(tr("click_teach.cancel"), ModernGlassButtonKind::secondary, bindHost_);
    cancelButton_->setObjectName(QStringLiteral("clickTeach.cancel"));
    saveButton_ = new ModernGlassButton(tr("click_teach.save"), ModernGlassButtonKind::primary, bindHost_);
    saveButton_->setObjectName(QStringLiteral("clickTeach.save"));

    // Every hook holds the panel through its lifetime token and does nothing once it is gone.
    shortcutField_->setConflictValidator([this, alive](const ShortcutAction& shortcut) -> std::optional<QString> {
        if (alive.expired()) return std::nullopt;
        // The configuration is read at each check through the model, so the warning follows
        // whatever reader configure installed last. No value means no conflict.
        const auto warning = windowHotkeyConflictWarning(shortcut, [this] { return model_.readConfiguration(); });
        return warning ? std::optional<QString>(q(*warning)) : std::nullopt;
    });
    shortcutField_->onShortcutChanged = [this, alive](const std::optional<ShortcutAction>& shortcut) {
        // applying_ keeps the shortcut that presentBind puts in the field from coming back as an
        // edit by the user. After a real edit the model changes first, then the header, which may
        // resize the card, and last the bind state, which places the save button by the card's
        // height.
        if (alive.expired() || applying_) return;
        model_.shortcutChanged(shortcut);
        refreshActionPresentation(true);
        refreshBindState();
    };
    shortcutField_->onConflictChanged = [this, alive](const std::optional<QString>& message) {
        if (alive.expired() || applying_) return;
        model_.shortcutConflictChanged(message ? std::optional<std::string>(message->toStdString()) : std::nullopt);
        refreshBindState();
    };
    // textEdited is sent for typing but not for setText, so filling in the name in presentBind
    // does not come back through here and no applying_ test is needed.
    QObject::connect(nameField_, &QLineEdit::textEdited, view_.get(), [this, alive](const QString& text) {
        if (alive.expired()) return;
        model_.nameChanged(text.toStdString());
        refreshActionPresentation(true);
        refreshBindState();
    });
    scopeControl_->onSegmentPressed = [this, alive](int segment) {
        if (!alive.expired()) scopeChanged(segment);
    };
    // clicked is not sent when the box is ticked by code. With toggled, the setChecked in
    // refreshBindState would come back as a change by the user.
    QObject::connect(activationToggle_, &QCheckBox::clicked, view_.get(), [this, alive](bool ticked) {
        if (!alive.expired()) activationChanged(ticked);
    });
    canvasView_->onStrokeUpdated = [this, alive](const std::vector<platform::Point>& points) {
        if (!alive.expired()) strokeDidUpdate(points);
    };
    QObject::connect(cancelButton_, &QAbstractButton::clicked, view_.get(), [this, alive] {
        if (!alive.expired()) dismiss(true);
    });
    QObject::connect(saveButton_, &QAbstractButton::clicked, view_.get(), [this, alive] {
        if (!alive.expired()) saveClicked();
    });
    layoutLowerControls(528);
    applyAppearanceColors();
}

void QtClickTeachHUDWindow::configure(std::function<AppConfig()> readConfiguration, platform::NotificationCenter* center) {
    record("configure");
    // The reader is set before the warning is refreshed, because the shortcut field's validator
    // asks the model for the configuration. In the other order it would judge the shortcut by the
    // old one.
    model_.setReadConfiguration(std::move(readConfiguration));
    shortcutField_->refreshConflictWarning();
    observeConfiguration(center);
    if (model_.mode() == ClickTeachModel::Mode::bind) refreshBindState();
}

void QtClickTeachHUDWindow::observeConfiguration(platform::NotificationCenter* center) {
    // The old observer is removed from the centre it was added to, before center_ changes. Calling
    // this twice therefore leaves one observer, and a null centre ends the observing.
    if (center_ && configurationObserver_) center_->removeObserver(configurationObserver_);
    configurationObserver_ = {};
    center_ = center;
    if (!center_) return;
    std::weak_ptr<int> alive = lifetime_;
    configurationObserver_ = center_->addObserver(std::string(ConfigManager::configChangedNotification), std::nullopt,
                                                  [this, alive](const platform::Notification&) {
                                                      MainActorSafety::perform([this, alive] {
                                                          // The token is tested inside the inner closure, so
                                                          // the test also holds if that closure runs later
                                                          // than the notification. refreshBindState comes last
                                                          // to show what the two calls before it changed.
                                                          if (alive.expired()) return;
                                                          shortcutField_->refreshConflictWarning();
                                                          model_.configurationChanged();
                                                          refreshBindState();
                                                      });
                                                  });
}

// Runs at the start of each presentation, so a changed language shows from the next one on. The
// save title set here is a placeholder on the card, where refreshBindState replaces it with the
// model's.
void QtClickTeachHUDWindow::applyLocalizedTexts() {
    nameField_->setPlaceholderText(tr("click_teach.name_placeholder"));
    nameField_->setAccessibleName(tr("click_teach.name_placeholder"));
    shortcutField_->setPlaceholderString(tr("gestures.modal.shortcut_recorder.placeholder"));
    shortcutField_->setToolTip(tr("gestures.modal.shortcut_recorder.help"));
    shortcutField_->setAccessibleDescription(tr("gestures.modal.shortcut_recorder.help"));
    shortcutField_->setAccessibleName(tr("gestures.cat.shortcut"));
    scopeControl_->segmentButton(0)->setText(tr("click_teach.scope.app"));
    scopeControl_->segmentButton(1)->setText(tr("click_teach.scope.global"));
    cancelButton_->setText(tr("click_teach.cancel"));
    saveButton_->setText(tr("click_teach.save"));
}

// ---- Faces ------------------------------------------------------------------------------------------

QRectF QtClickTeachHUDWindow::workAreaUnder(QPointF point) const {
    // An empty screens list means the live areas, which are read anew on each call, so a changed
    // monitor setup counts the next time the panel is placed.
    auto areas = screens;
    if (areas.empty()) areas = HUDAnchorGeometry::liveScreenAreas();
    return HUDAnchorGeometry::workAreaUnder(point, areas, QRectF(0, 0, 800, 600));
}

void QtClickTeachHUDWindow::orderIn(bool takesClicks) {
    // Taking clicks (and the focus) is part of the window's policy: a change re-creates its flags.
    const auto policy = takesClicks ? OverlayWindowPolicy::keyPanel(HUDWindowLevel::interactive)
                                    : OverlayWindowPolicy::overlay(HUDWindowLevel::interactive);
    // Going from the banner to the card or back hides the window, prepares it under the other
    // policy and lets the next block show it again. With orderedIn_ left true, that block would be
    // skipped and the window would stay hidden.
    if (!prepared_ || takesClicks_ != takesClicks) {
        if (orderedIn_) view_->hide();
        orderedIn_ = false;
        takesClicks_ = takesClicks;
        OverlayWindow::prepare(view_.get(), policy);
        prepared_ = true;
    }
    if (!orderedIn_) {
        orderedIn_ = true;
        OverlayWindow::show(view_.get(), policy);
    }
    // Without a compositor the window is shaped to the card; set after showing, since preparing
    // the window empties its shape.
    if (!composited() && OverlayWindow::isX11()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(view_->size())), 14, 14);
        OverlayWindow::setVisibleRegion(view_.get(), QRegion(path.toFillPolygon().toPolygon()));
    }
    view_->raise();
}

void QtClickTeachHUDWindow::showWaiting() {
    record("showWaiting");
    if (auto* focused = view_->focusWidget()) focused->clearFocus();
    applyLocalizedTexts();
    model_.showWaiting();
    waitingHost_->show();
    bindHost_->hide();
    waitingTitle_->setText(tr("click_teach.waiting.title"));
    waitingHint_->setText(tr("click_teach.waiting.hint"));
    // The banner has no click to go by yet, so it goes to the top of the screen the pointer is on.
    const QRectF visible = workAreaUnder(pointerLocation ? pointerLocation() : QPointF());
    const QPointF origin = ClickTeachLayout::waitingOrigin(visible);
    view_->setGeometry(QRect(origin.toPoint(), QSize(int(ClickTeachLayout::waitingWidth), int(ClickTeachLayout::waitingHeight))));
    container_->setGeometry(QRect(0, 0, int(ClickTeachLayout::waitingWidth), int(ClickTeachLayout::waitingHeight)));
    // A click-through banner that never takes the focus: the click goes to the application below.
    orderIn(false);
    const QRect g = view_->geometry();
    FenroLog::info("ClickTeach", fmt::format("click-teach banner shown x={} y={} w={} h={}", g.x(), g.y(), g.width(), g.height()));
}

// Fills the card from the captured action and shows it by the click. The model comes first, as all
// the texts and heights below are read from it. The window is sized and placed before orderIn, so
// that it appears at its final place.
void QtClickTeachHUDWindow::presentBind(const CapturedClickAction& action, platform::Point near) {
    record("presentBind", action.title);
    if (auto* focused = view_->focusWidget()) focused->clearFocus();
    applyLocalizedTexts();
    model_.presentBind(action);
    waitingHost_->hide();
    bindHost_->show();
    canvasView_->points.clear();
    canvasView_->update();
    patternPill_->update(q(model_.pillText()), std::numeric_limits<double>::max());
    // Setting the shortcut may call the field's hooks, which do nothing while this flag is up. The
    // conflict hook is silenced with them, so the field's message is copied into the model by hand
    // before the flag drops.
    applying_ = true;
    nameField_->setText(q(model_.nameText()));
    shortcutField_->setRecordedShortcut(model_.recordedShortcut());
    model_.shortcutConflictChanged(shortcutField_->conflictMessage() ? std::optional(shortcutField_->conflictMessage()->toStdString())
                                                                     : std::nullopt);
    applying_ = false;
    refreshActionPresentation(false);
    // With false the header is laid out but the window is left alone: its place depends on the
    // click and on this height, and is set once below.
    const double height = layoutBindHeader(false);
    refreshBindState();
    const QPointF origin =
        ClickTeachLayout::bindOrigin(QPointF(near.x, near.y), QSizeF(ClickTeachLayout::width, height), workAreaUnder(QPointF(near.x, near.y)));
    view_->setGeometry(QRect(origin.toPoint(), QSize(int(ClickTeachLayout::width), int(height))));
    container_->setGeometry(QRect(0, 0, int(ClickTeachLayout::width), int(height)));
    // Must follow refreshBindState, which has just placed the save button by the window's previous
    // height. This puts all the lower controls right for the new one.
    layoutLowerControls(height);
    // The focus is borrowed from whoever had it, once per stay of the card, and asked before the
    // card shows: the window manager may give it the focus as it maps it.
    const bool wasKeyPanel = orderedIn_ && takesClicks_;
    if (!wasKeyPanel && currentFocus) {
        const auto previous = currentFocus();
        // Zero stands for nothing borrowed, in dismiss as well. The card's own window is not
        // recorded either, as returning the focus to a card being hidden would leave the earlier
        // window without it.
        if (previous != 0 && previous != static_cast<std::uint32_t>(view_->winId())) previousFocus_ = previous;
        // The card takes the name typed right after the click, though the focus it asks for
        // comes a little after it shows.
        firstKeys_->begin();
    }
    orderIn(true);
    if (takeFocus) takeFocus(view_.get());
    view_->activateWindow();
    nameField_->setFocus(Qt::OtherFocusReason);
    const QRect g = view_->geometry();
    FenroLog::info("ClickTeach", fmt::format("click-teach card shown x={} y={} w={} h={} borrowed={} app=\"{}\"", g.x(), g.y(), g.width(),
                                             g.height(), previousFocus_ != 0 ? "yes" : "no", model_.header().appLine));
    // Comes last because its first attempt runs at once and gives up unless the card is ordered in
    // and in bind mode.
    keepAbovePopups();
}

void QtClickTeachHUDWindow::keepAbovePopups() {
    // The click that was taught may have opened a menu, which maps a moment before or after the
    // card: the card is put back on top now and a few times in the next second. A menu's title
    // opened a menu that holds the pointer and the keyboard: that menu is closed instead, once,
    // and the card takes the keyboard back.
    const auto& captured = model_.captured();
    // Stays 0 unless the captured click opens a menu and its process is known. No Escape is sent
    // then, and the attempts only lower pop-ups that cover the card.
    const platform::ProcessID clicked = captured && captured->opensMenu ? captured->processID.value_or(0) : 0;
    // run is copied into each timer, so the flag is shared between the copies. A plain bool would
    // be copied too, and a later attempt could send Escape again after the menu had closed.
    auto menuClosed = std::make_shared<bool>(false);
    const auto run = [this, clicked, menuClosed](int attempt) {
        if (!orderedIn_ || model_.mode() != ClickTeachModel::Mode::bind) return;
        if (clicked > 0 && !*menuClosed && closeOpenedMenu && closeOpenedMenu(clicked)) {
            *menuClosed = true;
            FenroLog::info("ClickTeach", fmt::format("click-teach closed the menu the click opened attempt={}", attempt));
            // The wait gives the menu time to handle Escape and let go of the keyboard before the
            // card asks for the focus. The state is tested again, since the card may have been
            // dismissed in those 60 ms.
            QTimer::singleShot(60, view_.get(), [this, alive = std::weak_ptr<int>(lifetime_)] {
                if (alive.expired() || !orderedIn_ || model_.mode() != ClickTeachModel::Mode::bind) return;
                if (takeFocus) takeFocus(view_.get());
                view_->activateWindow();
            });
            return;
        }
        if (!lowerCoveringPopups) return;
        if (const int moved = lowerCoveringPopups(view_.get()); moved > 0) {
            FenroLog::info("ClickTeach", fmt::format("click-teach card kept above {} pop-up window(s) attempt={}", moved, attempt));
        }
    };
    run(0);
    std::weak_ptr<int> alive = lifetime_;
    // Ties the timers to this presentation. If a second click is presented 300 ms after this one,
    // the attempts due at 400 and 1000 ms find another identifier and leave the new card to its
    // own timers.
    const UUID presentation = model_.presentationID();
    int attempt = 0;
    for (const int delay : {150, 400, 1000}) {
        ++attempt;
        // With the immediate run this makes four attempts, numbered 0 to 3. The view is the
        // timers' context, so Qt drops those still pending when it is destroyed.
        QTimer::singleShot(delay, view_.get(), [this, alive, presentation, run, attempt] {
            if (!alive.expired() && model_.presentationID() == presentation) run(attempt);
        });
    }
}

// Closes either face. When the model answers that there was nothing to dismiss, all else is
// skipped, so a second close neither restores the focus again nor repeats onDismiss.
void QtClickTeachHUDWindow::dismiss(bool notify) {
    if (!model_.dismiss()) return;
    record("dismiss", notify ? "notify" : "");
    firstKeys_->end();
    if (orderedIn_) view_->hide();
    orderedIn_ = false;
    if (previousFocus_ != 0) {
        const auto previous = previousFocus_;
        // Cleared before the call, so that a dismiss or a new presentation set off by the focus
        // change does not find the old window still recorded.
        previousFocus_ = 0;
        if (restoreFocus) restoreFocus(previous);
    }
    FenroLog::info("ClickTeach", std::string("click-teach panel closed") + (notify ? " notify" : ""));
    // Runs after the window is hidden and the focus returned, so whatever the handler presents is
    // not undone by the rest of this method.
    if (notify && onDismiss) onDismiss();
}

// ---- Inputs --------------------------------------------------------------------------------------------

void QtClickTeachHUDWindow::strokeDidUpdate(const std::vector<platform::Point>& points) {
    // Points that differ from the canvas's are copied in and painted; equal ones need no repaint.
    // The model is told in both cases.
    if (canvasView_->points != points) {
        canvasView_->points = points;
        canvasView_->update();
    }
    model_.strokeUpdated(points);
    refreshBindState();
}

void QtClickTeachHUDWindow::scopeChanged(int segment) {
    // The refresh that follows writes the model's segment back to the control, so it shows what
    // the model settled on and not just what was pressed.
    model_.scopeSelected(segment);
    refreshBindState();
}

void QtClickTeachHUDWindow::activationChanged(bool ticked) {
    model_.toggleChanged(ticked);
    refreshBindState();
}

void QtClickTeachHUDWindow::saveClicked() {
    // Handed over at each save, so a handler assigned after construction is the one used. A saved
    // binding closes the card and notifies, a dropped attempt changes nothing on screen, and other
    // outcomes redraw the state so that the card can show why it stays open.
    model_.onSave = onSave;
    const auto outcome = model_.save();
    if (outcome == ClickTeachModel::SaveOutcome::saved) {
        dismiss(true);
        return;
    }
    if (outcome != ClickTeachModel::SaveOutcome::dropped) refreshBindState();
}

// ---- Presentation ----------------------------------------------------------------------------------------

void QtClickTeachHUDWindow::refreshActionPresentation(bool relayout) {
    const auto& header = model_.header();
    titleLabel_->setText(q(header.title));
    titleLabel_->setToolTip(q(header.title));
    appLabel_->setText(q(header.appLine));
    appLabel_->setToolTip(q(header.appLine));
    actionHint_->setText(q(header.actionHint));
    actionHint_->setToolTip(q(header.actionHint));
    scopeDetailLabel_->setText(q(header.scopeDetail));
    scopeDetailLabel_->setToolTip(q(header.scopeDetail));
    // The detail's colour follows the header's scope, which may just have changed along with the
    // texts. presentBind passes false for relayout because it sizes the window itself.
    applyAppearanceColors();
    if (relayout) layoutBindHeader(true);
}

// Measures the header's texts, has ClickTeachLayout::header compute the frames and places the
// widgets. The card's full height H must be known before any widget is placed, since flipping a
// frame depends on it. Returns H whether or not the window was resized.
double QtClickTeachHUDWindow::layoutBindHeader(bool resizeWindow) {
    const auto& m = TextMeasurer::qt();
    const auto& header = model_.header();
    ClickTeachLayout::HeaderInput in;
    in.badgeWidth = scopeBadge_->configure(header.scope, 20);
    if (in.badgeWidth > 0) {
        // The same sum as in ClickTeachLayout::header. The two must stay equal, or the detail
        // would be measured at one width and shown at another, and its wrapped lines would not fit
        // the frame.
        const double dw = std::max(422 - (18 + in.badgeWidth + 8), 120.0);
        in.detailHeight = ModernUI::measuredWrappedHeight(m, q(header.scopeDetail), detailFont, dw);
        in.detailLineHeight = m.lineSize(QStringLiteral("Ag"), detailFont).height();
    }
    if (!header.actionHint.empty()) in.actionHeight = ModernUI::measuredWrappedHeight(m, q(header.actionHint), actionFont, 404);
    if (!header.appLine.empty()) in.appHeight = ModernUI::measuredWrappedHeight(m, q(header.appLine), appFont, 404);
    in.titleHeight = ModernUI::measuredWrappedHeight(m, q(header.title), titleFont, 376);
    in.titleLineHeight = ModernUI::cjkSafeSingleLineHeight(m, titleFont);
    // The sample mixes Han and Latin letters, so the first line's height allows for both scripts
    // when the icon is set beside a title of several lines.
    in.titleSampleHeight = m.lineSize(QStringLiteral("汉字Ag"), titleFont).height();
    const auto frames = ClickTeachLayout::header(in);
    const double H = frames.height;
    const auto place = [H](QWidget* widget, const std::optional<QRectF>& frame) {
        // A row without a frame is hidden, so text from an earlier action cannot linger. The title
        // and the icon have a frame in every layout.
        widget->setVisible(frame.has_value());
        if (frame) widget->setGeometry(flippedToQt(*frame, H).toRect());
    };
    place(scopeBadge_, frames.badge);
    place(scopeDetailLabel_, frames.detail);
    place(actionHint_, frames.action);
    place(appLabel_, frames.app);
    place(titleLabel_, frames.title);
    place(bindIcon_, frames.icon);
    // H is a whole number after ceil, so a difference above 0.5 is a real change of height. The
    // mode test keeps a header update from resizing the waiting banner.
    if (resizeWindow && model_.mode() == ClickTeachModel::Mode::bind && std::abs(view_->height() - H) > 0.5) {
        std::optional<QRectF> visible;
        if (orderedIn_) visible = workAreaUnder(QPointF(view_->geometry().center()));
        // The top edge stays where it is; the card grows or shrinks downward on screen.
        const QPointF origin = ClickTeachLayout::resizedOrigin(QPointF(view_->geometry().topLeft()), H, visible);
        view_->setGeometry(QRect(origin.toPoint(), QSize(int(ClickTeachLayout::width), int(H))));
        container_->setGeometry(QRect(0, 0, int(ClickTeachLayout::width), int(H)));
        layoutLowerControls(H);
        // The policy is the same as before, so this does not show the window anew: it raises it
        // and, without a compositor, cuts its shape to the new height.
        if (orderedIn_) orderIn(true);
    }
    return H;
}

// The frames count from the card's bottom edge, so the controls keep their distance from it while
// the header above them grows. The name field at 388, 28 high, lands 112 below the top when H is
// 528 and 132 below it when H is 548.
void QtClickTeachHUDWindow::layoutLowerControls(double H) {
    const auto place = [H](QWidget* widget, QRectF frame) { widget->setGeometry(flippedToQt(frame, H).toRect()); };
    waitingHost_->setGeometry(0, 0, int(ClickTeachLayout::width), int(H));
    bindHost_->setGeometry(0, 0, int(ClickTeachLayout::width), int(H));
    place(nameField_, {18, 388, 196, 28});
    place(shortcutField_, {222, 388, 200, 28});
    place(scopeControl_, {18, 350, 404, 26});
    place(activationToggle_, {18, 310, 404, 32});
    place(canvasView_, {18, 112, 404, 188});
    place(suggestionLabel_, {18, 94, 404, 16});
    place(patternPill_, {18, 50, 96, 28});
    // Starts 10 after the pill, which ends at 18 + 96 = 114, and ends at 124 + 298 = 422, the same
    // right edge as the fields above.
    place(conflictPlate_, {124, 46, 298, 46});
    conflictLabel_->setGeometry(6, 3, 298 - 12, 46 - 6);
    const double cancelWidth = fitWidthToTitle(cancelButton_, 90, 24);
    place(cancelButton_, {18, 14, cancelWidth, 30});
    const double saveWidth = fitWidthToTitle(saveButton_, 108, 24);
    // The save button keeps its right edge at 422 whatever its title's length.
    place(saveButton_, {422 - saveWidth, 14, saveWidth, 30});
}

// Copies the model's state to the lower controls and returns at once while the banner shows.
// Handlers call it after each change to the model, so no control has to keep state of its own.
void QtClickTeachHUDWindow::refreshBindState() {
    if (model_.mode() != ClickTeachModel::Mode::bind) return;
    const auto& state = model_.bindState();
    scopeControl_->segmentButton(0)->setEnabled(state.appSegmentEnabled);
    scopeControl_->setSelectedSegment(state.selectedSegment);
    activationToggle_->setVisible(state.toggleVisible);
    activationToggle_->setText(q(state.toggleTitle));
    activationToggle_->setChecked(state.toggleTicked);
    suggestionLabel_->setText(q(state.suggestion));
    suggestionLabel_->setToolTip(q(state.suggestion));
    suggestionLabel_->setColor(state.suggestionIsExistingMatch ? ModernTheme::accentCyanText() : ModernTheme::secondaryLabel());
    // A conflict, else what the save button still waits for.
    const QString message = q(state.conflict.empty() ? state.saveWaitsFor : state.conflict);
    conflictLabel_->setText(message);
    conflictLabel_->setToolTip(message);
    conflictPlate_->setVisible(!message.isEmpty());
    // The pill has the row to itself while no message shows; beside one it keeps to its column
    // (a longer stroke then ends in an ellipsis).
    patternPill_->update(q(model_.pillText()), message.isEmpty() ? 404 : 100);
    saveButton_->setText(q(state.saveTitle));
    saveButton_->setEnabled(state.saveEnabled);
    saveButton_->setToolTip(q(state.saveTooltip));
    // The title may have just changed, so the width is fitted again with the same 108 and 24 as in
    // layoutLowerControls; the two places must agree. A button 130 wide starts at 422 - 130 = 292.
    const double saveWidth = fitWidthToTitle(saveButton_, 108, 24);
    const double H = view_->height();
    saveButton_->setGeometry(flippedToQt(QRectF(422 - saveWidth, 14, saveWidth, 30), H).toRect());
}

void QtClickTeachHUDWindow::applyAppearanceColors() {
    const auto appearance = KitAppearance::of(container_);
    const bool dark = appearance.dark;
    // Without a scope the detail keeps its last colour, since layoutBindHeader gives it a frame
    // only beside a badge.
    if (const auto scope = model_.header().scope) {
        scopeDetailLabel_->setColor(ModernTheme::highContrastTextColor(CloseScopeColors::tint(*scope), dark));
    }
    QColor fill = ModernTheme::accentOrange().resolve(appearance);
    fill.setAlphaF(dark ? 0.14f : 0.09f);
    QColor border = ModernTheme::accentOrange().resolve(appearance);
    border.setAlphaF(dark ? 0.28f : 0.20f);
    // The cast holds because buildContent creates this widget as a TintedPlate. Its colours are
    // plain fields that do not repaint by themselves, hence the update at the end.
    auto* plate = static_cast<TintedPlate*>(conflictPlate_);
    plate->fill = fill;
    plate->border = border;
    plate->borderWidth = appearance.increasedContrast ? 1.0 : 0.5;
    plate->update();
}

} // namespace morvane::app
