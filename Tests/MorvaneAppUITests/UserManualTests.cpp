// The About page's User Manual on a desktop with no browser and no program for Markdown, through
// the program's own ways of opening links and files, and the guide's window itself.
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/StatusBar/AboutPage.hpp"
#include "MorvaneApp/UI/StatusBar/UserGuideWindow.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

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
        AboutPage::Environment env = AboutPage::Environment::live();
        env.installedUserGuide = [&] { return std::optional<std::filesystem::path>(guide); };
        env.isOffline = [offline] { return offline; };
        env.copyText = [&](const std::string& text) { copied.push_back(text); };
        env.lprojName = [] { return std::string("en"); };
        AboutPage page({}, env);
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
