#pragma once

#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QTextBrowser;
class QUrl;

namespace morvane::app {

class KitLabel;

// The user guide that came with the program, shown in a window of Fenro's own: Qt renders its
// Markdown, so the guide can be read on a desktop where no program takes the file's type and no
// browser takes the web manual. Links inside the guide ("#updates") scroll to their heading; a
// web link goes to the desktop, and when nothing takes it the window says what was copied instead.
class UserGuideWindow : public QWidget {
    Q_OBJECT
public:
    explicit UserGuideWindow(QWidget* parent = nullptr);

    // Reads the file (a regular file of at most 4 MiB) and shows its text; false, the window
    // unchanged, when it cannot be read.
    bool load(const std::filesystem::path& file);
    // Scrolls to the heading a link's fragment names (GitHub's form: "what-differs-on-linux");
    // false when no heading has that name.
    bool scrollToHeading(const QString& fragment);

    QTextBrowser* textView() const { return text_; }
    KitLabel* statusLabel() const { return status_; }
    const std::filesystem::path& file() const { return file_; }

    // The one window of the process: made on first use, loaded with the file, shown and raised;
    // false when the file cannot be read (no window is shown then).
    static bool present(const std::filesystem::path& file);
    // The window present() shows, when there is one.
    static UserGuideWindow* presented();

    // Where a link to another place goes (the desktop's link router in the program); answers the
    // text copied instead when nothing took it.
    std::function<std::optional<std::string>(const std::string&)> openLink;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyAppearance();
    void applyTexts();
    void layOut();
    void linkClicked(const QUrl& url);

    QTextBrowser* text_ = nullptr;
    KitLabel* status_ = nullptr;
    std::filesystem::path file_;
};

} // namespace morvane::app
