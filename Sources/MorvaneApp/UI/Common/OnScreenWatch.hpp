#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <functional>

namespace morvane::app {

// Whether a view can be seen: shown, its window neither minimised nor unmapped (QWindow exposure)
// and, on X11, not fully covered by other windows (the server's visibility notices, which Qt does
// not follow; with a compositing manager they always say "visible"). An animation runs its clock
// only while this holds; `changed` is called when it may have changed.
class OnScreenWatch final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    OnScreenWatch(QWidget* view, std::function<void()> changed);
    ~OnScreenWatch() override;

    bool onScreen() const;
    // Whether the X server last said the window is fully covered.
    bool fullyCovered() const { return covered_; }
    // A visibility notice for the X window `window` (tests and the native filter).
    void noteVisibility(std::uint32_t window, bool fullyCovered);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    void attach();
    QWidget* view_;
    std::function<void()> changed_;
    QPointer<QWidget> top_;
    QPointer<QWindow> handle_;
    std::uint32_t xWindow_ = 0;
    bool covered_ = false;
    bool filtering_ = false;
};

} // namespace morvane::app
