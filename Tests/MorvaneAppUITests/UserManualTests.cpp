// The About page's User Manual on a desktop with no browser and no program for Markdown, through
// the program's own ways of opening links and files, and the guide's window itself.
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/StatusBar/AboutPage.hpp"
#include "MorvaneApp/UI/StatusBar/MakerSitePages.hpp"
#include "MorvaneApp/UI/StatusBar/UserGuideWindow.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/ProcessRunner.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace morvane::app {
namespace {

using morvane::testing::TemporaryDirectory;

// The desktop's lists and entries, and a browser named by the environment, replaced for a test.
class BareDesktop {
public:
    BareDesktop() {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS", "BROWSER"}) {
            if (const char* value = std::getenv(name)) saved_[name] = value;
            else saved_[name] = std::nullopt;
        }
        for (const char* name : {"config", "config-dirs", "data", "data-dirs"}) std::filesystem::create_directories(dir_ / name);
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (dir_ / "config-dirs").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (dir_ / "data-dirs").c_str(), 1);
        unsetenv("BROWSER");
    }
    ~BareDesktop() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    const TemporaryDirectory& dir() const { return dir_; }

private:
    TemporaryDirectory dir_;
    std::map<std::string, std::optional<std::string>> saved_;
};

// The desktop's opener, stood in for: an `xdg-open` first on the PATH that notes each address it
// is given, shows nothing, and exits with `webStatus` for a web address and 0 for anything else.
class StandInOpener {
public:
    StandInOpener(const std::filesystem::path& folder, int webStatus) : log_(folder / "opened") {
        std::filesystem::create_directories(folder / "bin");
        const auto script = folder / "bin" / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log_.string() << "'\n"
                              << "case \"$1\" in https:*) exit " << webStatus << ";; esac\nexit 0\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        setenv("PATH", ((folder / "bin").string() + ":" + savedPath_).c_str(), 1);
    }
    ~StandInOpener() { setenv("PATH", savedPath_.c_str(), 1); }
    StandInOpener(const StandInOpener&) = delete;
    StandInOpener& operator=(const StandInOpener&) = delete;
    std::vector<std::string> opened() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    std::filesystem::path log_;
    std::string savedPath_;
};

// The test process's desktop, but with addresses handed to the `xdg-open` on the PATH as the X11
// desktop hands them, its exit status read: the virtual desktop opens nothing itself.
class OpenerWorkspace final : public platform::Workspace {
public:
    explicit OpenerWorkspace(std::shared_ptr<platform::Workspace> inner) : inner_(std::move(inner)) {}
    platform::ProcessID currentProcessID() const override { return inner_->currentProcessID(); }
    std::vector<platform::RunningApplication> runningApplications() const override { return inner_->runningApplications(); }
    std::optional<platform::RunningApplication> application(platform::ProcessID pid) const override { return inner_->application(pid); }
    std::vector<platform::RunningApplication> applications(const std::string& id) const override { return inner_->applications(id); }
    std::optional<platform::RunningApplication> frontmostApplication() const override { return inner_->frontmostApplication(); }
    bool activate(platform::ProcessID pid) override { return inner_->activate(pid); }
    bool hide(platform::ProcessID pid) override { return inner_->hide(pid); }
    bool unhide(platform::ProcessID pid) override { return inner_->unhide(pid); }
    std::optional<std::string> urlForApplication(const std::string& id) const override { return inner_->urlForApplication(id); }
    void openApplication(const std::string& path, bool activates, OpenCompletion completion) override {
        inner_->openApplication(path, activates, std::move(completion));
    }
    bool openURL(const std::string& url) override { return platform::launchDetached({"xdg-open", url}).has_value(); }
    void openURLAndAnswer(const std::string& url, std::function<void(bool)> answer) override {
        const auto started = platform::launchDetached({"xdg-open", url}, [answer](std::optional<int> status) {
            platform::MainLoop::shared().post([answer, status] { answer(status == 0); });
        });
        if (!started) platform::MainLoop::shared().post([answer] { answer(false); });
    }
    platform::ObserverID observe(NotificationHandler handler) override { return inner_->observe(std::move(handler)); }
    platform::ObserverID observeDistributed(std::optional<std::string> name, std::optional<std::string> object,
                                            DistributedHandler handler) override {
        return inner_->observeDistributed(std::move(name), std::move(object), std::move(handler));
    }
    using platform::Workspace::postDistributed;
    void postDistributed(const std::string& name, std::optional<std::string> object, nlohmann::json userInfo) override {
        inner_->postDistributed(name, std::move(object), std::move(userInfo));
    }
    void removeObserver(platform::ObserverID id) override { inner_->removeObserver(id); }

private:
    std::shared_ptr<platform::Workspace> inner_;
};

// Installs an OpenerWorkspace over the installed desktop for the scope.
class OpenerDesktop {
public:
    OpenerDesktop() : saved_(*platform::services()) {
        platform::Services services = saved_;
        services.workspace = std::make_shared<OpenerWorkspace>(saved_.workspace);
        platform::install(std::move(services));
    }
    ~OpenerDesktop() { platform::install(saved_); }
    OpenerDesktop(const OpenerDesktop&) = delete;
    OpenerDesktop& operator=(const OpenerDesktop&) = delete;

private:
    platform::Services saved_;
};

QWidget* shownGuideWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QStringLiteral("userGuide.window") && w->isVisible()) return w;
    }
    return nullptr;
}

void closeGuideWindows() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QStringLiteral("userGuide.window")) w->close();
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The About page's surroundings on this desktop, in English, with `guide` installed, offline or not,
// and what it copies kept in `copied`.
AboutPage::Environment guideEnvironment(const std::filesystem::path& guide, bool offline, std::vector<std::string>& copied) {
    AboutPage::Environment env = AboutPage::Environment::live();
    env.installedUserGuide = [guide] { return std::optional<std::filesystem::path>(guide); };
    env.isOffline = [offline] { return offline; };
    env.copyText = [&copied](const std::string& text) { copied.push_back(text); };
    env.lprojName = [] { return std::string("en"); };
    return env;
}

// No browser and nothing named for Markdown (only plain text has a default, as on a plain Debian
// desktop): the guide that came with the program is shown in Fenro's own window, online or
// offline, and the clipboard keeps what the person had there.
TEST(UserManualOnABareDesktop, TheInstalledGuideIsShownInAWindowOfFenrosOwn) {
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    BareDesktop desktop;
    std::ofstream(desktop.dir() / "config" / "mimeapps.list") << "[Default Applications]\ntext/plain=mousepad.desktop\n";
    const auto guide = desktop.dir() / "USER-GUIDE.md";
    {
        std::ofstream out(guide);
        out << "# Fenro user guide\n\nContents: [Files](#files) · [What differs on Linux](#what-differs-on-linux)\n\n"
            << "See the [README](../README.md) and the [notes](NOTES.md#later).\n\n";
        for (int i = 0; i < 200; ++i) out << "A paragraph of the guide, number " << i << ".\n\n";
        out << "## Files\n\nWhere Fenro keeps its data.\n\n## What differs on Linux\n\nThe short list.\n";
    }
    std::ofstream(desktop.dir() / "NOTES.md") << "# Notes\n\nNotes kept beside the guide.\n\n## Later\n\nMore.\n";
    for (const bool offline : {true, false}) {
        SCOPED_TRACE(offline ? "offline" : "online");
        std::vector<std::string> copied;
        AboutPage page({}, guideEnvironment(guide, offline, copied));
        page.resize(670, 900);
        page.show();
        QWidget* manual = page.findChild<QWidget*>(QStringLiteral("about.guide.manual"));
        ASSERT_TRUE(manual);
        QTest::mouseClick(manual, Qt::LeftButton);
        QApplication::processEvents();

        QWidget* window = shownGuideWindow();
        ASSERT_TRUE(window) << "the guide is shown";
        auto* text = window->findChild<QTextBrowser*>(QStringLiteral("userGuide.text"));
        ASSERT_TRUE(text);
        EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("Where Fenro keeps its data.")));
        EXPECT_FALSE(text->toPlainText().contains(QStringLiteral("## Files"))) << "rendered, not shown as source";
        EXPECT_EQ(window->windowTitle(), QString::fromStdString(L10n::tr("about.guide.manual_window_title")));
        EXPECT_TRUE(copied.empty());
        auto* status = page.findChild<QWidget*>(QStringLiteral("about.feedback.status"));
        EXPECT_TRUE(!status || status->isHidden());

        // The contents' links go to their headings.
        EXPECT_EQ(text->verticalScrollBar()->value(), 0);
        emit text->anchorClicked(QUrl(QStringLiteral("#what-differs-on-linux")));
        EXPECT_GT(text->verticalScrollBar()->value(), 0);
        EXPECT_EQ(text->textCursor().block().text(), QStringLiteral("What differs on Linux"));

        // A document of the source tree that did not come with the guide is said to be missing,
        // with nothing copied; one that came with it is shown in the same window.
        auto* guideWindow = qobject_cast<UserGuideWindow*>(window);
        ASSERT_TRUE(guideWindow);
        guideWindow->openLink = [](const std::string& url) -> std::optional<std::string> {
            ADD_FAILURE() << "handed to the desktop: " << url;
            return url;
        };
        emit text->anchorClicked(QUrl(QStringLiteral("../README.md")));
        EXPECT_FALSE(guideWindow->statusLabel()->isHidden());
        EXPECT_EQ(guideWindow->statusLabel()->text(), QString::fromStdString(L10n::tr("about.guide.document_not_installed", "README.md")));
        emit text->anchorClicked(QUrl(QStringLiteral("NOTES.md#later")));
        EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("Notes kept beside the guide.")));
        EXPECT_EQ(guideWindow->file(), desktop.dir() / "NOTES.md");
        EXPECT_TRUE(guideWindow->statusLabel()->isHidden());
        closeGuideWindows();
    }
    LocalizationManager::shared().setLanguage(AppLanguage::system);
}

// The guide's window is read with the keyboard: its text is named for a screen reader, in each
// language, and Escape closes the window wherever the focus is in it.
TEST(UserManualOnABareDesktop, TheGuidesWindowIsNamedAndClosesOnEscape) {
    morvane::testing::TemporaryDirectory folder;
    const auto guide = folder / "USER-GUIDE.md";
    std::ofstream(guide) << "# Fenro user guide\n\nA paragraph.\n";
    for (AppLanguage language : {AppLanguage::en, AppLanguage::zhHans, AppLanguage::zhHant, AppLanguage::ja}) {
        LocalizationManager::shared().setLanguage(language);
        ASSERT_TRUE(UserGuideWindow::present(guide));
        UserGuideWindow* window = UserGuideWindow::presented();
        ASSERT_TRUE(window);
        auto* text = window->findChild<QTextBrowser*>(QStringLiteral("userGuide.text"));
        ASSERT_TRUE(text);
        EXPECT_EQ(text->accessibleName(), QString::fromStdString(L10n::tr("about.guide.manual_window_title")));
        text->setFocus();
        QTest::keyClick(text, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(window->isVisible());
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(UserGuideWindow::presented()) << "closed windows are made anew";
    }
    LocalizationManager::shared().setLanguage(AppLanguage::system);
}

// Programs named for Markdown and for web links, and an opener that answers success for the
// guide's file while showing nothing: the guide is shown in Fenro's own window, offline and where
// the opener fails for the web manual (exit 4, as for a handler whose program is missing), and the
// guide's file is never handed out.
TEST(UserManualOnABareDesktop, AnOpenerThatShowsNothingLeavesTheGuideToFenrosWindow) {
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    BareDesktop desktop;
    OpenerDesktop openerDesktop;
    StandInOpener opener(desktop.dir() / "opener", 4);
    std::ofstream(desktop.dir() / "config" / "mimeapps.list")
        << "[Default Applications]\ntext/markdown=viewer.desktop\nx-scheme-handler/https=browser.desktop\n";
    // The system's MIME database, so that the guide's file is known as Markdown.
    if (std::filesystem::exists("/usr/share/mime")) std::filesystem::create_directory_symlink("/usr/share/mime", desktop.dir() / "data-dirs" / "mime");
    std::filesystem::create_directories(desktop.dir() / "data" / "applications");
    std::ofstream(desktop.dir() / "data" / "applications" / "viewer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %f\nMimeType=text/markdown;\n";
    std::ofstream(desktop.dir() / "data" / "applications" / "browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Browser\nExec=false %u\nMimeType=x-scheme-handler/https;\n";
    const auto guide = desktop.dir() / "USER-GUIDE.md";
    std::ofstream(guide) << "# Fenro user guide\n\n## Files\n\nWhere Fenro keeps its data.\n";
    const std::string address = MakerSitePages::userManual(MakerSitePages::baseAddress(), "en");
    for (const bool offline : {true, false}) {
        SCOPED_TRACE(offline ? "offline" : "online, the opener fails");
        std::vector<std::string> copied;
        AboutPage page({}, guideEnvironment(guide, offline, copied));
        page.resize(670, 900);
        page.show();
        QTest::mouseClick(page.findChild<QWidget*>(QStringLiteral("about.guide.manual")), Qt::LeftButton);
        // The opener's answer comes from the thread that reaps it, through the main loop.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!shownGuideWindow() && std::chrono::steady_clock::now() < deadline) {
            platform::MainLoop::shared().runUntilIdle();
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        QWidget* window = shownGuideWindow();
        ASSERT_TRUE(window) << "the guide is not shown";
        auto* text = window->findChild<QTextBrowser*>(QStringLiteral("userGuide.text"));
        ASSERT_TRUE(text);
        EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("Where Fenro keeps its data.")));
        EXPECT_TRUE(copied.empty());
        const auto opened = opener.opened();
        EXPECT_EQ(opened, offline ? std::vector<std::string>{} : std::vector<std::string>{address}) << "only the web address is handed out";
        std::filesystem::remove(desktop.dir() / "opener" / "opened");
        closeGuideWindows();
    }
    LocalizationManager::shared().setLanguage(AppLanguage::system);
}

// A guide that cannot be read (here not a regular file) shows no window; the page says where the
// guide is, and that its place was copied.
TEST(UserManualOnABareDesktop, AGuideThatCannotBeReadIsSaidWithItsPlace) {
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    BareDesktop desktop;
    const auto guide = desktop.dir() / "USER-GUIDE.md";
    ASSERT_EQ(mkfifo(guide.c_str(), 0600), 0);
    std::vector<std::string> copied;
    AboutPage::Environment env = AboutPage::Environment::live();
    env.installedUserGuide = [&] { return std::optional<std::filesystem::path>(guide); };
    env.isOffline = [] { return true; };
    env.copyText = [&](const std::string& text) { copied.push_back(text); };
    AboutPage page({}, env);
    page.resize(670, 900);
    page.show();
    QTest::mouseClick(page.findChild<QWidget*>(QStringLiteral("about.guide.manual")), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(shownGuideWindow());
    EXPECT_EQ(copied, std::vector<std::string>{guide.string()});
    auto* status = page.findChild<KitLabel*>(QStringLiteral("about.feedback.status"));
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->isHidden());
    EXPECT_TRUE(status->text().contains(QString::fromStdString(guide.string()))) << status->text().toStdString();
    closeGuideWindows();
    LocalizationManager::shared().setLanguage(AppLanguage::system);
}

} // namespace
} // namespace morvane::app
