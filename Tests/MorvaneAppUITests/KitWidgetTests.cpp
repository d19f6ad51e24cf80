// The kit's widgets built for real offscreen, found by their identifiers, driven with mouse and
// key events, and checked with pixel probes on their renders at scale 1 and 2.
#include "KitTestSupport.hpp"

#include "MorvaneApp/AppState/AIAnswer/CursorCapsuleRequests.hpp"
#include "MorvaneApp/AppState/Editor/RuleEditorModel.hpp"
#include "MorvaneApp/AppState/Settings/SettingsNavigation.hpp"
#include "MorvaneApp/AppState/Settings/SettingsSearchCatalogue.hpp"
#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/HUDChrome.hpp"
#include "MorvaneApp/UI/Common/HelpInfoButton.hpp"
#include "MorvaneApp/UI/Common/KitFocusRing.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/KitOpacityEffect.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/ModernBrandIcon.hpp"
#include "MorvaneApp/UI/Common/ShortcutRecorderField.hpp"
#include "MorvaneApp/UI/Common/SymbolRegistry.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"

#include "MorvaneCore/AppMenus/CloseScopeUI.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Actions/ShortcutParser.hpp"
#include "Support/TestSupport.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPixmapCache>
#include <QScrollArea>
#include <QTextLayout>
#include <QScrollBar>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace morvane::app {
namespace {

using testing::near;
using testing::over;
using testing::pixelAt;
using testing::renderWidget;

const Appearance kLight{false, false};
const Appearance kDark{true, false};

// A window holding the widgets of one test, shown offscreen, with the appearance pinned.
struct Host {
    QWidget window;
    explicit Host(Appearance appearance = kLight, QSize size = QSize(480, 240)) {
        window.resize(size);
        KitAppearance::setOverride(&window, appearance);
    }
    void show() {
        window.show();
        window.activateWindow();
        QApplication::processEvents();
    }
    template <typename T> T* find(const char* name) { return window.findChild<T*>(QString::fromLatin1(name)); }
};

TEST(KitWidgets, AccentSwitchTogglesByClickAndDrawsItsKnob) {
    Host host;
    auto* sw = new ModernAccentSwitch(&host.window);
    sw->setObjectName("demo.switch");
    sw->move(10, 10);
    int toggles = 0;
    QObject::connect(sw, &QAbstractButton::toggled, [&](bool) { ++toggles; });
    host.show();
    auto* found = host.find<ModernAccentSwitch>("demo.switch");
    ASSERT_EQ(found, sw);
    EXPECT_EQ(sw->size(), QSize(44, 22));
    QTest::mouseClick(found, Qt::LeftButton, {}, QPoint(22, 11));
    EXPECT_TRUE(sw->isChecked());
    EXPECT_EQ(toggles, 1);
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const QImage on = renderWidget(sw, scale);
        EXPECT_TRUE(near(pixelAt(on, QPointF(30, 11)), Qt::white, 8));                                       // knob centre: x = 21 + 9
        EXPECT_TRUE(near(pixelAt(on, QPointF(9, 11)), ModernTheme::accentBlue().resolve(kLight), 8));        // the track, left of the knob
    }
    sw->setChecked(false);
    const QImage off = renderWidget(sw, 2);
    EXPECT_TRUE(near(pixelAt(off, QPointF(14, 11)), Qt::white, 8)); // knob at x = 5
    EXPECT_TRUE(near(pixelAt(off, QPointF(34, 11)), over(QColor::fromRgbF(0, 0, 0, 0.14f), Qt::white), 8));
    // Space toggles too, as on any switch.
    sw->setFocus();
    QTest::keyClick(sw, Qt::Key_Space);
    EXPECT_TRUE(sw->isChecked());
    // Disabled and on: the accent at alpha 0.45.
    sw->setEnabled(false);
    EXPECT_TRUE(near(pixelAt(renderWidget(sw, 1), QPointF(9, 11)), over(ModernTheme::accentBlue().withAlpha(0.45).resolve(kLight), Qt::white), 8));
}

TEST(KitWidgets, GlassButtonKindsAndTheDisabledLook) {
    for (Appearance ap : {kLight, kDark}) {
        Host host(ap);
        auto* button = new ModernGlassButton(QStringLiteral("Save"), ModernGlassButtonKind::primary, &host.window);
        button->setObjectName("demo.save");
        button->setGeometry(10, 10, 120, 30);
        int clicks = 0;
        QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
        host.show();
        QTest::mouseClick(host.find<ModernGlassButton>("demo.save"), Qt::LeftButton);
        EXPECT_EQ(clicks, 1);
        const QColor backdrop = ap.dark ? QColor(30, 30, 30) : Qt::white;
        const QImage image = renderWidget(button, 2, backdrop);
        EXPECT_TRUE(near(pixelAt(image, QPointF(6, 14)), ModernTheme::accentBlue().resolve(ap), 10));
        button->setEnabled(false);
        const QImage dim = renderWidget(button, 1, backdrop);
        EXPECT_TRUE(near(pixelAt(dim, QPointF(6, 14)), over(ModernTheme::accentBlue().withAlpha(0.45).resolve(ap), backdrop), 10));
        button->setEnabled(true);
        button->setKind(ModernGlassButtonKind::destructive);
        const QColor red = over(ModernTheme::accentRed().withAlpha(ap.dark ? 0.15 : 0.09).resolve(ap), backdrop);
        EXPECT_TRUE(near(pixelAt(renderWidget(button, 1, backdrop), QPointF(6, 14)), red, 10));
    }
}

// The disclosure pill shows the title of its state in that state's colours (grey on a faint fill
// while collapsed, accent blue on a blue tint while expanded), is never smaller than 120 × 26 and
// widens to fit a long title with 12 on each side.
TEST(KitWidgets, DisclosurePillTitlesAndColoursFollowItsExpandedFlagAboveItsFloor) {
    for (Appearance ap : {kLight, kDark}) {
        SCOPED_TRACE(ap.dark ? "dark" : "light");
        Host host(ap);
        auto* pill = new ModernDisclosurePillButton(QStringLiteral("More"), QStringLiteral("Less"), &host.window);
        host.show();
        const QColor backdrop = ap.dark ? QColor(30, 30, 30) : Qt::white;
        // The commonest colour away from the text is the fill; the one farthest from it, the text.
        const auto look = [&] {
            const QImage image = renderWidget(pill, 2, backdrop);
            const QColor fill = pixelAt(image, QPointF(5, 13));
            QColor text = fill;
            int farthest = 0;
            for (int y = 6; y < 20; ++y)
                for (int x = 20; x < pill->width() - 20; ++x) {
                    const QColor c = pixelAt(image, QPointF(x, y));
                    const int d = std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) + std::abs(c.blue() - fill.blue());
                    if (d > farthest) farthest = d, text = c;
                }
            return std::pair{fill, text};
        };
        EXPECT_EQ(pill->text(), QStringLiteral("More"));
        EXPECT_EQ(pill->size(), QSize(120, 26)) << "a short title keeps the floor";
        const auto [collapsedFill, collapsedText] = look();
        EXPECT_TRUE(near(collapsedFill, over(ap.dark ? QColor(255, 255, 255, 13) : QColor(0, 0, 0, 8), backdrop), 3));
        EXPECT_LT(std::abs(collapsedText.red() - collapsedText.blue()), 16) << "grey text while collapsed";

        pill->setExpandedState(true);
        EXPECT_EQ(pill->text(), QStringLiteral("Less"));
        EXPECT_EQ(pill->size(), QSize(120, 26));
        const auto [expandedFill, expandedText] = look();
        EXPECT_TRUE(near(expandedFill, over(ModernTheme::accentBlue().withAlpha(ap.dark ? 0.14 : 0.08).resolve(ap), backdrop), 3));
        EXPECT_GT(expandedText.blue() - expandedText.red(), 40) << "accent text while expanded";

        const QString longTitle = QStringLiteral("Show every advanced option of this section");
        pill->updateTitles(longTitle, QStringLiteral("Less"));
        EXPECT_EQ(pill->text(), QStringLiteral("Less")) << "still expanded";
        pill->setExpandedState(false);
        EXPECT_EQ(pill->text(), longTitle);
        const double needed = QFontMetricsF(SafeAttributedText::systemFont(12, FontWeight::medium)).horizontalAdvance(longTitle);
        EXPECT_GT(pill->width(), 120);
        EXPECT_GE(pill->width(), int(needed) + 23) << "the title and 12 on each side";
        EXPECT_EQ(pill->height(), 26);
    }
}

// The pop-up's chevron keeps 7 from the right edge but never comes closer than 4 to the left; its
// title keeps 24 free at the right and is never narrower than 12, however narrow the pop-up.
TEST(KitWidgets, PopupChevronAndTitleKeepTheirRoomAtEveryWidth) {
    Host host;
    auto* popup = new GlassPopupButton(&host.window);
    popup->addItem(QStringLiteral("Desktop Overview"));
    host.show();
    for (const int width : {16, 20, 23, 24, 40, 200}) {
        SCOPED_TRACE(width);
        popup->resize(width, 28);
        EXPECT_EQ(popup->chevronFrame(), QRectF(std::max(4, width - 19), 7, 12, 14));
        const QRectF title = popup->titleRect();
        EXPECT_EQ(title.x(), 8);
        EXPECT_EQ(title.width(), std::max(12, width - 32));
    }
    // The chevron is drawn inside its frame, and nothing of it right of the frame.
    popup->resize(200, 28);
    const QImage image = renderWidget(popup, 2);
    const QColor fill = pixelAt(image, QPointF(190, 4));
    bool inside = false, beyond = false;
    for (int y = 7; y < 21; ++y) {
        for (int x = 181; x < 193; ++x) inside = inside || !near(pixelAt(image, QPointF(x + 0.25, y + 0.25)), fill, 24);
        for (int x = 194; x < 198; ++x) beyond = beyond || !near(pixelAt(image, QPointF(x + 0.25, y + 0.25)), fill, 24);
    }
    EXPECT_TRUE(inside);
    EXPECT_FALSE(beyond);
}

TEST(KitWidgets, BadgePillCallsItsClickOnlyForAReleaseInside) {
    Host host;
    int clicks = 0;
    auto* pill = new ModernBadgePill(QStringLiteral("Pro"), ModernTheme::accentPurple(), 11, 19, 34, 14, [&] { ++clicks; }, &host.window);
    pill->setObjectName("demo.badge");
    pill->move(20, 20);
    host.show();
    QTest::mouseClick(pill, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    QTest::mousePress(pill, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(pill, Qt::LeftButton, {}, QPoint(pill->width() + 20, 5));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(pill->cursor().shape(), Qt::PointingHandCursor);
    const QColor fill = over(ModernTheme::accentPurple().withAlpha(0.12).resolve(kLight), Qt::white);
    EXPECT_TRUE(near(pixelAt(renderWidget(pill, 2), QPointF(pill->width() / 2.0, 2.5)), fill, 10));
}

TEST(KitWidgets, HUDContainerBorderFollowsTheAppearanceAndNeverTakesClicks) {
    for (Appearance ap : {kLight, kDark, Appearance{true, true}}) {
        Host host(ap, QSize(300, 200));
        auto* container = new HUDRoundedGlassContainerView(QRectF(0, 0, 300, 200), 14, HUDRoundedGlassContainerView::Material::hudWindow,
                                                           std::nullopt, 0.18, 0.10, true, &host.window);
        auto* inside = new QPushButton(QStringLiteral("Go"));
        inside->setObjectName("demo.inside");
        container->addContent(inside);
        inside->setGeometry(0, 0, 300, 200); // under the border everywhere
        int clicks = 0;
        QObject::connect(inside, &QPushButton::clicked, [&] { ++clicks; });
        host.show();
        EXPECT_EQ(inside->parentWidget(), container->contentHostView());
        QTest::mouseClick(host.find<QPushButton>("demo.inside"), Qt::LeftButton, {}, QPoint(1, 100));
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(container->borderWidth(), ap.increasedContrast ? 1.0 : 0.5);
        EXPECT_EQ(container->borderColor(), ap.dark ? QColor::fromRgbF(1, 1, 1, 0.18f) : QColor::fromRgbF(0, 0, 0, 0.10f));
        EXPECT_EQ(container->appliedCornerRadius(), 14);
    }
}

TEST(KitWidgets, SegmentBarReportsTheChosenSegment) {
    Host host;
    auto* bar = new ModernFilterSegmentBar({QStringLiteral("All"), QStringLiteral("Enabled"), QStringLiteral("Disabled")}, &host.window);
    bar->setObjectName("demo.filter");
    bar->setGeometry(10, 10, 300, 40);
    std::vector<int> chosen;
    bar->onSelectionChanged = [&](int i) { chosen.push_back(i); };
    host.show();
    EXPECT_EQ(bar->controlFrame(), QRectF(0, 8, 300, 24));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->segmentFrame(2).center().toPoint());
    EXPECT_EQ(chosen, std::vector<int>{2});
    bar->select(-1);
    bar->select(3);
    EXPECT_EQ(bar->selectedIndex(), 2);
    bar->select(0);
    EXPECT_EQ(chosen.size(), 1u);
}

TEST(KitWidgets, ToggleRowSwitchCallsBackOnlyForTheUser) {
    Host host;
    auto* row = new ModernToggleRow(QRectF(0, 0, 420, 50), QStringLiteral("hand.draw"), QStringLiteral("Show the trail"),
                                    QStringLiteral("While a stroke is drawn"), false, true, &host.window);
    row->setObjectName("general.showTrail");
    std::vector<bool> calls;
    row->onToggle = [&](bool on) { calls.push_back(on); };
    row->setTrailingBadge(QStringLiteral("New"), ModernTheme::accentGreen());
    row->setInfoPopover(QStringLiteral("Trail"), QStringLiteral("The line drawn while you hold the button."));
    host.show();
    row->setOn(true);
    EXPECT_TRUE(calls.empty());
    QTest::mouseClick(row->toggleSwitch(), Qt::LeftButton, {}, QPoint(22, 11));
    EXPECT_EQ(calls, std::vector<bool>{false});
    EXPECT_EQ(row->toggleSwitch()->geometry(), QRect(420 - 57, 14, 44, 22));
    // The badge is 8 left of the switch; the help button right after the title, inside the row.
    EXPECT_EQ(row->trailingBadge()->geometry().right() + 1, 420 - 57 - 8);
    EXPECT_EQ(row->infoButton()->geometry().left(), row->titleLabel()->geometry().right() + 1 + 6);
    EXPECT_GE(row->infoButton()->geometry().top(), 0);
    EXPECT_GE(row->fittingHeight(420), 50);
    row->setInfoPopover(QString(), QString());
    EXPECT_EQ(row->infoButton(), nullptr);
    row->setEnabled(false);
    EXPECT_FALSE(row->toggleSwitch()->isEnabled());
    EXPECT_EQ(row->contentAlpha(), 0.45);
}

// A one-line title stays on one line when the help button after it limits it to its natural
// width, so title and switch share one middle, as in a row without the button.
TEST(KitWidgets, ToggleRowTitleBeforeAHelpButtonStaysOnOneLineBesideTheSwitch) {
    for (const QString& title : {QStringLiteral("Keep Fenro in the Taskbar"), QStringLiteral("Smooth Mouse Wheel Scrolling"),
                                 QStringLiteral("Show the trail"), QStringLiteral("在任务栏中保留 Fenro")}) {
        Host host(kLight, QSize(528, 80));
        auto* row = new ModernToggleRow(QRectF(0, 0, 528, 60), QString(), title, std::nullopt, true, true, &host.window);
        row->setInfoPopover(QStringLiteral("Trail"), QStringLiteral("The line drawn while you hold the button."));
        row->setGeometry(0, 0, 528, int(row->fittingHeight(528)));
        host.show();
        const QRect t = row->titleLabel()->geometry();
        const double oneLine = ModernUI::measuredWrappedHeight(TextMeasurer::qt(), title, row->titleLabel()->font(), 400);
        EXPECT_LE(t.height(), std::ceil(oneLine) + 1) << title.toStdString();
        EXPECT_LE(std::abs(t.center().y() - row->toggleSwitch()->geometry().center().y()), 1) << title.toStdString();
        EXPECT_EQ(row->fittingHeight(528), 50) << title.toStdString();
    }
}

TEST(KitWidgets, GlassTextFieldsPasteAndTheSecretOneNeverCopies) {
    Host host;
    auto* plain = new GlassTextField(&host.window);
    plain->setObjectName("demo.plain");
    plain->setGeometry(10, 10, 200, 30);
    auto* secret = new GlassSecureTextField(&host.window);
    secret->setObjectName("demo.secret");
    secret->setGeometry(10, 50, 200, 30);
    host.show();
    QApplication::clipboard()->setText(QStringLiteral("  key-123 \n"));
    secret->setFocus();
    QTest::keyClick(secret, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(secret->text(), QStringLiteral("key-123"));
    QApplication::clipboard()->setText(QStringLiteral("untouched"));
    QTest::keyClick(secret, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(secret, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(secret, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("untouched"));
    EXPECT_EQ(secret->text(), QStringLiteral("key-123"));
    plain->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("  spaced \n"));
    QTest::keyClick(plain, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(plain->text().startsWith(QStringLiteral("  spaced "))); // unchanged, spaces kept
    // Ctrl+Shift+V is not the field's paste.
    plain->clear();
    QTest::keyClick(plain, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(plain->text().isEmpty());
    plain->setEnabled(false);
    plain->pasteString(QStringLiteral("no"));
    EXPECT_TRUE(plain->text().isEmpty());
    // A 30-point field draws its text in a centred band 10 in from each side.
    const QRectF band = plain->textRect();
    EXPECT_EQ(band.left(), 10);
    EXPECT_EQ(band.width(), 180);
    EXPECT_NEAR(band.center().y(), 15, 1);
}

struct FakeEngine {
    std::atomic<bool> flag{false};
    std::function<bool()> bypass;
    ShortcutRecorderField::Engine engine() {
        ShortcutRecorderField::Engine e;
        e.setRecorderActive = [this](bool on) { flag = on; };
        e.isRecorderActive = [this] { return flag.load(); };
        e.installBypass = [this](std::function<bool()> hook) { bypass = std::move(hook); };
        return e;
    }
};

TEST(KitWidgets, TextFieldsInsideTheOverlayScrollViewKeepTheirGlassLayer) {
    // A page puts its fields in the kit's scroll view as they are; nothing of the scroll view's
    // own look may reach them (an opaque panel over the layer, light in the dark).
    for (Appearance ap : {kLight, kDark}) {
        SCOPED_TRACE(ap.dark ? "dark" : "light");
        Host host(ap, QSize(320, 200));
        auto* scroll = ModernUI::makeOverlayScrollView(&host.window);
        scroll->setGeometry(0, 0, 320, 200);
        auto* document = new QWidget;
        document->resize(320, 600);
        auto* field = new GlassTextField(document);
        field->setGeometry(20, 20, 200, 30);
        auto* stock = new QLineEdit(document);
        stock->setFrame(false);
        stock->setGeometry(20, 70, 200, 30);
        scroll->setWidget(document);
        document->setAutoFillBackground(false);
        host.show();
        const QColor backdrop = ap.dark ? QColor(30, 30, 30) : Qt::white;
        const QImage image = renderWidget(&host.window, 1, backdrop);
        EXPECT_TRUE(near(pixelAt(image, QPointF(180, 35)), over(field->layerFill(), backdrop), 6)) << pixelAt(image, QPointF(180, 35)).name().toStdString();
        // The scroll view and its viewport stay see-through around the fields, and its bar is the kit's.
        EXPECT_TRUE(near(pixelAt(image, QPointF(260, 120)), backdrop, 2));
        EXPECT_EQ(scroll->verticalScrollBar()->sizeHint().width(), 8);
    }
}

// A page lays its document out at the origin after a click low on it: the document stays where
// the bars say it is scrolled (the picture and the bar agree, and the wheel still moves it).
TEST(KitWidgets, OverlayScrollViewKeepsItsDocumentWhereItIsScrolledAcrossRelayouts) {
    Host host(kLight, QSize(320, 200));
    auto* scroll = ModernUI::makeOverlayScrollView(&host.window);
    scroll->setGeometry(0, 0, 320, 200);
    QWidget* document = ModernUI::makeScrolledDocument(scroll, QStringLiteral("doc"), QSize(320, 900));
    host.show();
    QScrollBar* bar = scroll->verticalScrollBar();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    const int bottom = bar->value();
    ASSERT_GT(bottom, 0);
    ASSERT_EQ(document->y(), -bottom);
    // The same size again, as a relayout after a click does.
    document->setGeometry(0, 0, 320, 900);
    EXPECT_EQ(document->y(), -bottom) << "the page did not jump to its top";
    EXPECT_EQ(bar->value(), bottom);
    // Taller, then shorter than where it is scrolled to: the bar and the picture still agree.
    document->setGeometry(0, 0, 320, 1000);
    QApplication::processEvents();
    EXPECT_EQ(document->y(), -bar->value());
    EXPECT_EQ(bar->value(), bottom);
    document->setGeometry(0, 0, 320, 500);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(document->y(), -bar->value());
    // Scrolling still moves it.
    bar->setValue(0);
    EXPECT_EQ(document->y(), 0);
}

// The arrow keys open a pop-up button's list instead of storing the next item, and the wheel
// scrolls the page under it instead of changing it.
TEST(KitWidgets, PopUpButtonChangesOnlyThroughItsList) {
    Host host;
    auto* popUp = new GlassPopupButton(&host.window);
    popUp->addItems({QStringLiteral("Hold Right Button"), QStringLiteral("Hold Middle Mouse Button"), QStringLiteral("Side Button")});
    popUp->setGeometry(10, 10, 220, 28);
    int activated = 0;
    QObject::connect(popUp, QOverload<int>::of(&QComboBox::activated), [&](int) { ++activated; });
    host.show();
    popUp->setFocus();
    for (const int key : {int(Qt::Key_Down), int(Qt::Key_Up), int(Qt::Key_End), int(Qt::Key_PageDown)}) {
        QTest::keyClick(popUp, Qt::Key(key));
        EXPECT_EQ(popUp->currentIndex(), 0) << "key " << key;
        EXPECT_TRUE(popUp->view()->isVisible()) << "the list opened for key " << key;
        popUp->hidePopup();
    }
    QWheelEvent wheel(QPointF(20, 14), popUp->mapToGlobal(QPointF(20, 14)), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(popUp, &wheel);
    EXPECT_EQ(popUp->currentIndex(), 0);
    EXPECT_FALSE(wheel.isAccepted()) << "the page scrolls instead";
    EXPECT_EQ(activated, 0);
}

TEST(KitWidgets, ShortcutRecorderRecordsAChordWhileTheEngineLetsKeysThrough) {
    FakeEngine engine;
    Host host;
    auto* field = new ShortcutRecorderField(&host.window, engine.engine());
    field->setGeometry(10, 10, 220, 30);
    auto* after = new GlassTextField(&host.window);
    after->setObjectName("demo.after");
    after->setGeometry(10, 60, 100, 30);
    std::vector<std::string> calls;
    field->onShortcutChanged = [&](const std::optional<ShortcutAction>& s) { calls.push_back(s ? "changed" : "cleared"); };
    field->onShortcutRecorded = [&](const ShortcutAction&) { calls.push_back("recorded"); };
    host.show();
    auto* found = host.find<ShortcutRecorderField>("shortcutRecorder");
    ASSERT_EQ(found, field);
    after->setFocus(); // the window gave its first focusable child the focus
    EXPECT_FALSE(engine.flag);
    EXPECT_EQ(field->placeholderString(), QStringLiteral("Click to record shortcut"));
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(50, 15));
    ASSERT_TRUE(field->isRecording());
    EXPECT_TRUE(engine.flag);
    ASSERT_TRUE(engine.bypass);
    EXPECT_TRUE(engine.bypass());
    EXPECT_EQ(field->placeholderString(), QStringLiteral("Press shortcut keys"));
    EXPECT_EQ(field->borderWidth(), 1.5);

    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(field->recordedShortcut());
    EXPECT_EQ(field->recordedShortcut()->modifiers, (std::vector<KeyModifier>{KeyModifier::command, KeyModifier::shift}));
    EXPECT_EQ(field->recordedShortcut()->keyCode, 40);
    EXPECT_EQ(field->stringValue(), QStringLiteral("Ctrl+Shift+K"));
    EXPECT_EQ(calls, (std::vector<std::string>{"changed", "recorded"}));
    // A lone modifier records nothing; a plain letter is a shortcut; Ctrl+Tab is recorded.
    QTest::keyClick(field, Qt::Key_Shift);
    QTest::keyClick(field, Qt::Key_F5);
    EXPECT_EQ(field->stringValue(), QStringLiteral("F5"));
    EXPECT_TRUE(field->recordedShortcut()->modifiers.empty());
    QTest::keyClick(field, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(field->stringValue(), QStringLiteral("Ctrl+Tab"));
    EXPECT_TRUE(field->isRecording());
    // Backspace alone clears (no recorded call).
    calls.clear();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_FALSE(field->recordedShortcut());
    EXPECT_EQ(calls, std::vector<std::string>{"cleared"});
    // Tab moves the focus on: recording ends and the engine's keys work again.
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    EXPECT_FALSE(engine.flag);
    EXPECT_FALSE(engine.bypass());
}

TEST(KitWidgets, ShortcutRecorderBypassEndsWhenItsWindowLosesTheFocus) {
    FakeEngine engine;
    Host host;
    auto* field = new ShortcutRecorderField(&host.window, engine.engine());
    field->setGeometry(10, 10, 220, 30);
    host.show();
    field->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(engine.flag);
    // Another window of the application takes the activation (a switch away).
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    QApplication::processEvents();
    EXPECT_FALSE(engine.flag);
    EXPECT_FALSE(engine.bypass());
    // Back in the field's window, it records again.
    host.window.activateWindow();
    QApplication::processEvents();
    if (field->hasFocus()) { EXPECT_TRUE(engine.flag); }
    // Hiding it ends recording too.
    field->hide();
    EXPECT_FALSE(engine.flag);
}

TEST(KitWidgets, ShortcutRecorderConflictWarning) {
    FakeEngine engine;
    Host host;
    auto* field = new ShortcutRecorderField(&host.window, engine.engine());
    field->setGeometry(10, 10, 220, 30);
    host.show();
    std::vector<std::optional<QString>> changes;
    field->onConflictChanged = [&](const std::optional<QString>& m) { changes.push_back(m); };
    field->setConflictValidator([](const ShortcutAction& s) -> std::optional<QString> {
        if (s.keyCode == 40) return QStringLiteral("Taken");
        return std::nullopt;
    });
    field->setRecordedShortcut(ShortcutParser::shortcutAction(40, {KeyModifier::command}));
    EXPECT_EQ(field->conflictMessage(), QStringLiteral("Taken"));
    EXPECT_TRUE(field->conflictIcon()->isVisible());
    EXPECT_EQ(field->displayField()->width(), 220 - 24);
    EXPECT_EQ(field->conflictIcon()->geometry(), QRect(220 - 20, 7, 16, 16));
    field->refreshConflictWarning();
    EXPECT_EQ(changes.size(), 1u); // not again for the same message
    EXPECT_TRUE(field->toolTip().endsWith(QStringLiteral("\n\nTaken")));
    field->hide();
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_FALSE(changes.back());
}

TEST(KitWidgets, EverySymbolTheTablesNameIsDrawn) {
    // A name without its image draws the fallback square: the sidebar and the home page's cards
    // showed rows of them.
    std::vector<std::string> names;
    for (const auto& row : sidebarRowSpecs()) names.emplace_back(row.symbolName);
    names.emplace_back(moreButtonSymbol);
    for (const auto page : allSettingsSearchPages) names.emplace_back(symbolName(page));
    for (const auto scope : {CloseTargetScope::tabOrEditor, CloseTargetScope::windowOrWorkspace, CloseTargetScope::allWindows})
        names.push_back(CloseScopeUI::symbolName(scope));
    for (const auto& preset : quickActionPresets()) names.push_back(preset.iconName);
    for (const auto& pill : CursorCapsuleRequests::pills()) names.emplace_back(pill.symbol);
    std::vector<std::string> missing;
    for (const auto& name : names) {
        if (!SymbolRegistry::contains(QString::fromStdString(name))) missing.push_back(name);
    }
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

TEST(KitWidgets, TabShowsTheFocusRingOnEveryControlThatTakesTheFocus) {
    KitFocusRing::install();
    for (Appearance ap : {kLight, kDark}) {
        SCOPED_TRACE(ap.dark ? "dark" : "light");
        Host host(ap, QSize(520, 260));
        auto* button = new ModernGlassButton(QStringLiteral("Save"), ModernGlassButtonKind::secondary, &host.window);
        button->setGeometry(20, 20, 120, 30);
        auto* label = new QLabel(QStringLiteral("Not focusable"), &host.window);
        label->setGeometry(160, 20, 120, 30);
        auto* field = new GlassTextField(&host.window);
        field->setGeometry(20, 70, 200, 30);
        auto* sw = new ModernAccentSwitch(&host.window);
        sw->move(240, 74);
        auto* stock = new QLineEdit(&host.window);
        stock->setGeometry(20, 120, 200, 30);
        // A control inside a scrolled container: the ring moves with the content.
        // A button that fills its tile, as the card's tiles have: the ring stays inside the tile.
        auto* tile = new QWidget(&host.window);
        tile->setGeometry(300, 20, 150, 66);
        auto* filling = new ModernGlassButton(QStringLiteral("Tile"), ModernGlassButtonKind::secondary, tile);
        filling->setGeometry(tile->rect());
        auto* area = new QScrollArea(&host.window);
        area->setGeometry(300, 110, 200, 120);
        auto* content = new QWidget;
        content->resize(180, 400);
        auto* inner = new ModernGlassButton(QStringLiteral("Inner"), ModernGlassButtonKind::secondary, content);
        inner->setGeometry(20, 40, 100, 30);
        area->setWidget(content);
        area->setFocusPolicy(Qt::NoFocus);
        host.show();

        button->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        struct Step {
            QWidget* focused;
            bool ring;
        };
        const Step steps[] = {{button, true}, {field, true}, {sw, false}, {stock, true}, {filling, true}, {inner, true}};
        for (const Step& step : steps) {
            ASSERT_EQ(QApplication::focusWidget(), step.focused) << step.focused->metaObject()->className();
            QWidget* ring = KitFocusRing::currentRing();
            if (!step.ring) {
                EXPECT_EQ(ring, nullptr) << "the switch draws its own";
            } else {
                ASSERT_NE(ring, nullptr) << step.focused->metaObject()->className();
                EXPECT_EQ(ring->parentWidget(), step.focused->parentWidget());
                EXPECT_EQ(ring->geometry(), KitFocusRing::ringFrame(step.focused->geometry(), step.focused->parentWidget()->rect()));
                // Left of the control's middle (just inside a control that fills its parent) the window
                // shows the ring's colour, not its grey.
                const bool fills = step.focused->geometry() == step.focused->parentWidget()->rect();
                const QPoint probe = step.focused->mapTo(&host.window, QPoint(fills ? 1 : -2, step.focused->height() / 2));
                const QColor seen = pixelAt(host.window.grab().toImage(), QPointF(probe));
                EXPECT_GT(std::abs(seen.blue() - seen.red()) + std::abs(seen.green() - seen.red()), 40)
                    << "probe " << probe.x() << "," << probe.y() << " reads " << seen.name().toStdString();
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QApplication::processEvents();
        }
        // Scrolling the container carries the ring with the control.
        inner->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        area->verticalScrollBar()->setValue(30);
        QApplication::processEvents();
        ASSERT_NE(KitFocusRing::currentRing(), nullptr);
        EXPECT_EQ(KitFocusRing::currentRing()->mapTo(&host.window, QPoint(3, 3)), inner->mapTo(&host.window, QPoint(0, 0)));
        // The focus leaving every control takes the ring away.
        inner->clearFocus();
        QApplication::processEvents();
        EXPECT_EQ(KitFocusRing::currentRing(), nullptr);
    }
}

TEST(KitWidgets, ButtonGridColumnsTakeTheirTitlesWidthsAndShareTheRest) {
    struct Case {
        std::vector<double> needed;
        double total;
        std::vector<double> widths;
    };
    const Case cases[] = {
        {{60, 90, 70, 80}, 400, {85, 115, 95, 105}},   // 100 spare: 25 each
        {{60, 90, 70, 80.2}, 402, {85, 115, 95, 107}}, // titles rounded up, the last takes the rest
        {{100, 100, 100, 120}, 400, {100, 100, 100, 100}}, // more needed than there is: equal
        {{}, 400, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(columnWidthsForTitles(c.needed, c.total), c.widths) << c.total;
}

TEST(KitWidgets, SymbolsAreTintedAndUnknownNamesDrawTheFallback) {
    const QImage info = SymbolRegistry::image(QStringLiteral("info.circle"), QSizeF(24, 24), QColor(255, 0, 0), 2);
    EXPECT_EQ(info.size(), QSize(48, 48));
    // The ring is red wherever it is drawn; the centre of the i's dot is red too.
    EXPECT_EQ(info.pixelColor(24, 15).red(), 255);
    EXPECT_EQ(info.pixelColor(24, 15).green(), 0);
    EXPECT_TRUE(SymbolRegistry::contains(QStringLiteral("exclamationmark.triangle.fill")));
    EXPECT_FALSE(SymbolRegistry::contains(QStringLiteral("no.such.symbol")));
    const QImage fallback = SymbolRegistry::image(QStringLiteral("no.such.symbol"), QSizeF(20, 20), Qt::blue, 1);
    int drawn = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) drawn += qAlpha(fallback.pixel(x, y)) > 0;
    EXPECT_GT(drawn, 20);
    // The brand icon is the drawn mark (nothing is read from the working directory).
    const QImage icon = ModernBrandIcon::appIconImage(64, 1);
    EXPECT_EQ(icon.size(), QSize(64, 64));
    EXPECT_GT(qAlpha(icon.pixel(32, 32)), 200);
    EXPECT_EQ(qAlpha(icon.pixel(1, 1)), 0);
}

// A dimmed row or tile: the same pixels as Qt's own opacity effect, at scale 1 and 2, light and
// dark; unlike Qt's, nothing is left in the application's pixmap cache, whose trimming timer would
// otherwise wake the idle program every 10-30 s while an entry remains.
TEST(KitWidgets, OpacityEffectDrawsAsQtsAndFilesNothingInThePixmapCache) {
    enum class Effect { qt, kit };
    struct Built {
        std::unique_ptr<Host> host;
        QWidget* dimmed = nullptr;
    };
    auto build = [](Effect effect, Appearance ap) {
        Built b{std::make_unique<Host>(ap), nullptr};
        b.dimmed = new QWidget(&b.host->window);
        b.dimmed->setGeometry(10, 10, 120, 40);
        b.dimmed->setAutoFillBackground(true);
        QPalette palette = b.dimmed->palette();
        palette.setColor(QPalette::Window, QColor(20, 120, 220));
        b.dimmed->setPalette(palette);
        auto* child = new ModernGlassButton(QStringLiteral("Save"), ModernGlassButtonKind::primary, b.dimmed);
        child->setGeometry(8, 6, 80, 28);
        // Whichever window is active last would show its focus ring.
        child->setFocusPolicy(Qt::NoFocus);
        if (effect == Effect::kit) {
            new KitOpacityEffect(b.dimmed, 0.48);
        } else {
            auto* qt = new QGraphicsOpacityEffect(b.dimmed);
            qt->setOpacity(0.48);
            b.dimmed->setGraphicsEffect(qt);
        }
        b.host->show();
        return b;
    };
    for (Appearance ap : {kLight, kDark}) {
        for (double scale : {1.0, 2.0}) {
            const Built qt = build(Effect::qt, ap), kit = build(Effect::kit, ap);
            EXPECT_EQ(renderWidget(&qt.host->window, scale), renderWidget(&kit.host->window, scale)) << "scale " << scale << " dark " << ap.dark;
        }
    }

    // A probe that fills most of a small cache is pushed out by any pixmap a paint files there.
    const int defaultLimit = QPixmapCache::cacheLimit();
    auto probeSurvivesAPaint = [&](Effect effect) {
        const Built b = build(effect, kLight);
        (void)renderWidget(&b.host->window, 1); // whatever a first paint sets up
        QPixmapCache::clear();
        QPixmapCache::setCacheLimit(64); // KB; the probe takes 56 of them, a paint of the dimmed widget 19
        QPixmap probe(120, 120);
        probe.fill(Qt::red);
        EXPECT_TRUE(QPixmapCache::insert(QStringLiteral("probe"), probe));
        (void)renderWidget(&b.host->window, 1);
        QPixmap found;
        const bool survived = QPixmapCache::find(QStringLiteral("probe"), &found);
        QPixmapCache::clear();
        QPixmapCache::setCacheLimit(defaultLimit);
        return survived;
    };
    EXPECT_FALSE(probeSurvivesAPaint(Effect::qt)) << "the probe must notice a pixmap filed by a paint";
    EXPECT_TRUE(probeSurvivesAPaint(Effect::kit));
}

// Help popovers run on the main loop's virtual clock.
class HelpPopoverTest : public morvane::testing::VirtualTimeTest {
protected:
    void enter(QWidget* w) {
        QEnterEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), w->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(w, &e);
    }
    void leave(QWidget* w) {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }
};

TEST_F(HelpPopoverTest, HoverOpensAfterTheDelayClickPinsAndOnlyOneIsOpen) {
    Host host(kLight, QSize(400, 300));
    auto* help = new HelpInfoButton(QStringLiteral("Trail"), QStringLiteral("The line drawn while you hold the button."), std::nullopt,
                                    HelpInfoButton::Edge::maxY, &host.window);
    help->setObjectName("helpInfo.demo");
    help->move(200, 200);
    auto* second = HelpInfoButton::topic(QStringLiteral("info_popover.smooth_scroll"), QStringLiteral("Smooth scrolling"),
                                         HelpInfoButton::Edge::maxY, &host.window);
    second->move(260, 200);
    host.show();
    EXPECT_EQ(second->objectName(), QStringLiteral("helpInfo.info_popover.smooth_scroll"));
    EXPECT_EQ(second->accessibleName(), QStringLiteral("Smooth scrolling — More information"));

    enter(help);
    loop().runFor(0.2);
    leave(help);
    loop().runFor(1);
    EXPECT_FALSE(help->isPopoverShown());

    enter(help);
    loop().runFor(0.3);
    ASSERT_TRUE(help->isPopoverShown());
    EXPECT_FALSE(help->isLockedByClick());
    ASSERT_TRUE(help->popoverWindow());
    // At the maxY edge: above the button.
    EXPECT_LE(help->popoverWindow()->geometry().bottom(), help->mapToGlobal(QPoint(0, 0)).y());
    EXPECT_EQ(help->popoverWindow()->width(), 284);

    QTest::mouseClick(help, Qt::LeftButton);
    EXPECT_TRUE(help->isLockedByClick());
    leave(help);
    loop().runFor(1);
    EXPECT_TRUE(help->isPopoverShown());
    QTest::mouseClick(help, Qt::LeftButton);
    EXPECT_FALSE(help->isPopoverShown());

    // Return pins it from closed; the other button's popover then closes this one.
    help->setFocus();
    QTest::keyClick(help, Qt::Key_Return);
    EXPECT_TRUE(help->isPopoverShown());
    EXPECT_TRUE(help->isLockedByClick());
    second->setFocus();
    QTest::keyClick(second, Qt::Key_Space);
    EXPECT_TRUE(second->isPopoverShown());
    EXPECT_FALSE(help->isPopoverShown());
    EXPECT_EQ(HelpInfoButton::activePopoverOwner(), second);
    QTest::keyClick(second, Qt::Key_Escape);
    EXPECT_FALSE(second->isPopoverShown());
    EXPECT_EQ(HelpInfoButton::activePopoverOwner(), nullptr);

    // Into the popover within the grace time: it stays; out of both: it closes 0.18 s later.
    enter(help);
    loop().runFor(0.3);
    leave(help);
    loop().runFor(0.1);
    help->popoverPointerEntered();
    loop().runFor(1);
    EXPECT_TRUE(help->isPopoverShown());
    help->popoverPointerExited();
    loop().runFor(0.1);
    EXPECT_TRUE(help->isPopoverShown());
    loop().runFor(0.1);
    EXPECT_FALSE(help->isPopoverShown());

    // A disabled button does not open on hover.
    help->setEnabled(false);
    enter(help);
    loop().runFor(1);
    EXPECT_FALSE(help->isPopoverShown());
}

// The popover stands above every window: it must not stay behind when the person turns to another
// application or drags the window away.
TEST_F(HelpPopoverTest, APinnedPopoverClosesWhenTheWindowLosesTheFocusOrMoves) {
    Host host(kLight, QSize(400, 300));
    auto* help = new HelpInfoButton(QStringLiteral("Trail"), QStringLiteral("The line drawn while you hold the button."), std::nullopt,
                                    HelpInfoButton::Edge::maxY, &host.window);
    help->move(200, 200);
    host.show();
    const auto pinned = [&] {
        QTest::mouseClick(help, Qt::LeftButton);
        return help->isPopoverShown() && help->isLockedByClick() && help->popoverWindow();
    };
    ASSERT_TRUE(pinned());
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&host.window, &deactivate);
    EXPECT_FALSE(help->isPopoverShown());
    EXPECT_FALSE(help->popoverWindow());
    EXPECT_EQ(HelpInfoButton::activePopoverOwner(), nullptr);

    ASSERT_TRUE(pinned());
    host.window.move(host.window.pos() + QPoint(40, 30));
    QApplication::processEvents();
    EXPECT_FALSE(help->isPopoverShown());
    EXPECT_FALSE(help->popoverWindow());
}

// The body's frame is as tall as the lines its label draws at the frame's width (with the 3-point
// spacing between them), so no popover ends in an empty line.
TEST(HelpPopoverContent, TheBodyEndsWithItsLastDrawnLine) {
    for (const char* topic : {"window_switcher", "switcher_privacy", "snap_presets", "side_buttons", "smooth_scroll", "ddc_brightness",
                              "trackpad_tiptap", "backup_migration", "secure_input"}) {
        const std::string prefix = std::string("info_popover.") + topic;
        HelpPopoverContentView content(QString::fromStdString(morvane::L10n::tr(prefix + ".title")),
                                       QString::fromStdString(morvane::L10n::tr(prefix + ".body")), nullptr, 284);
        const KitLabel* body = content.bodyLabel();
        // The lines as the label lays them out: 2 points in from each side, from 1 point down.
        QString text = body->text();
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(text, SafeAttributedText::qtFont(body->font()));
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        double drawn = 1;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(body->width() - 4);
            drawn += line.height() + 3;
        }
        layout.endLayout();
        drawn -= 3;
        EXPECT_GE(body->height(), drawn) << topic;
        EXPECT_LE(body->height(), drawn + 4) << topic;
        EXPECT_EQ(content.height(), body->geometry().bottom() + 1 + 12) << topic;
    }
}

TEST_F(HelpPopoverTest, WithoutAVisibleWindowItOpensInLogicOnly) {
    QWidget unshown;
    auto* help = new HelpInfoButton(QString(), QStringLiteral("Body only"), std::nullopt, HelpInfoButton::Edge::maxY, &unshown);
    help->presentPopover(true);
    EXPECT_TRUE(help->isPopoverShown());
    EXPECT_TRUE(help->isHeadlessOpen());
    EXPECT_EQ(help->popoverWindow(), nullptr);
    help->dismissPopover();
    EXPECT_FALSE(help->isPopoverShown());
    // A body-only popover starts its body 12 from the top.
    HelpPopoverContentView content(QString(), QStringLiteral("Body only"), nullptr, 284);
    EXPECT_EQ(content.bodyLabel()->geometry().top(), 12);
    EXPECT_EQ(content.bodyLabel()->width(), 260);
}

} // namespace
} // namespace morvane::app
