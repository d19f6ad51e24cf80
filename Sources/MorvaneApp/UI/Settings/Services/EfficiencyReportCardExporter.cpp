/*
 * Paints the report card at fixed coordinates and delivers it as an image, PNG bytes, clipboard
 * content or a file. drawCard() does the painting, renderImage() gives it an image to paint on,
 * and renderPNGData() encodes the result. Copying and saving both start from those encoded bytes,
 * so a failed encoding ends them before the clipboard or a dialog is touched. Saving is
 * asynchronous: saveToFile() returns once the dialog is open, and the outcome arrives through the
 * completion.
 */
#include "MorvaneApp/UI/Settings/Services/EfficiencyReportCardExporter.hpp"

#include "MorvaneApp/UI/Common/ModernBrandIcon.hpp"
#include "MorvaneApp/UI/StatusBar/MakerSitePages.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/Files.hpp"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDate>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace morvane::app::EfficiencyReportCardExporter {
namespace {

constexpr double W = cardWidth;
constexpr double H = cardHeight;
// The content keeps 68 free on both sides. On a card 1200 wide, C is 1064 and the right edge R is
// at 1132.
constexpr double C = W - 136;
constexpr double R = W - 68;

QColor rgb(double r, double g, double b, double a = 1) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }
QColor white(double a) { return rgb(1, 1, 1, a); }
QColor grey(double g) { return rgb(g, g, g, 1); }

enum class Face { system, digits, mono };
enum class Weight { regular, medium, semibold, bold };

// One point is one pixel on the card: the image is at 72 dots per inch.
QFont font(double size, Weight weight, Face face = Face::system) {
    QFont f = face == Face::mono ? QFont(QStringLiteral("DejaVu Sans Mono")) : QApplication::font();
    // The hint lets Qt choose another fixed-width font when the named one is not installed.
    // Face::digits takes the same path as Face::system.
    if (face == Face::mono) f.setStyleHint(QFont::Monospace);
    f.setPointSizeF(size);
    switch (weight) {
    case Weight::regular: f.setWeight(QFont::Normal); break;
    case Weight::medium: f.setWeight(QFont::Medium); break;
    case Weight::semibold: f.setWeight(QFont::DemiBold); break;
    case Weight::bold: f.setWeight(QFont::Bold); break;
    }
    // The system font's digits are of one width already (the figures do not jump).
    return f;
}

// One line in the rectangle, cut at the tail with an ellipsis when it does not fit.
void text(QPainter& p, const QString& s, QRectF rect, const QFont& f, const QColor& color, Qt::Alignment align) {
    p.setFont(f);
    p.setPen(color);
    // Measured for the painter's own device: the image's resolution differs from a screen's, and
    // screen metrics would put the ellipsis in the wrong place.
    const QFontMetricsF metrics(f, p.device());
    const QString shown = metrics.elidedText(s, Qt::ElideRight, rect.width());
    // The text hangs from the top of the rectangle, so callers can pass a generous height such as
    // 64 without moving it.
    p.drawText(rect, int(align | Qt::AlignTop | Qt::TextSingleLine), shown);
}

// An empty fill or stroke skips that part. The stroke is centred on the outline, so half its width
// lies outside the rectangle.
void roundedRect(QPainter& p, QRectF r, double radius, std::optional<QColor> fill, std::optional<QColor> stroke, double lineWidth = 1) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    if (fill) p.fillPath(path, *fill);
    if (stroke) {
        p.setPen(QPen(*stroke, lineWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
}

QString tr(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }
template <typename... A>
QString tr(std::string_view key, A&&... args) {
    return QString::fromStdString(L10n::tr(key, std::forward<A>(args)...));
}

QString webDomain() {
    const QUrl url(QString::fromStdString(MakerSitePages::baseAddress()));
    // An address without a scheme is parsed as a path and has an empty host, so the fixed name is
    // used for it too.
    return url.host().isEmpty() ? QStringLiteral("fenro.app") : url.host();
}

// Later shapes cover earlier ones, so the order is background, glow, frame, and then the contents
// of each panel. Positions are fixed; only the rank pill, the bars and shortened texts follow the
// data.
void drawCard(QPainter& p, const EfficiencyReportData& data) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient background(0, 0, W, H);
    background.setColorAt(0, rgb(0.055, 0.067, 0.094));
    background.setColorAt(1, rgb(0.086, 0.102, 0.145));
    p.fillRect(QRectF(0, 0, W, H), background);
    // The glow fades to full transparency at radius 420, so filling the whole card with it leaves
    // the far parts as they were.
    QRadialGradient glow(QPointF(200, 120), 420, QPointF(200, 120), 10);
    glow.setColorAt(0, rgb(0.082, 0.349, 0.961, 0.22));
    glow.setColorAt(1, rgb(0.082, 0.349, 0.961, 0));
    p.fillRect(QRectF(0, 0, W, H), glow);
    roundedRect(p, {28, 28, W - 56, H - 56}, 22, white(0.03), white(0.11), 1.2);

    // Save and restore confine the clip to the icon; without the restore, everything drawn after
    // it would be cut to that 52 by 52 square.
    p.save();
    QPainterPath iconClip;
    iconClip.addRoundedRect(QRectF(68, 62, 52, 52), 12, 12);
    p.setClipPath(iconClip);
    p.drawImage(QRectF(68, 62, 52, 52), ModernBrandIcon::appIconImage(52, 2));
    p.restore();

    text(p, tr("report.brand_header"), {136, 64, 560, 64}, font(26, Weight::bold), Qt::white, Qt::AlignLeft);
    text(p, QString::fromStdString(data.periodLabel), {136, 97, 560, 64}, font(15, Weight::medium), grey(0.68), Qt::AlignLeft);

    const QString rank = QString::fromStdString(data.rankTitle);
    // The pill follows the measured rank title with 18 on either side: a text of 90.3 gives 91 +
    // 36 = 127. Its right edge stays at R, so a longer title grows to the left.
    const double pill = std::ceil(QFontMetricsF(font(15, Weight::semibold), p.device()).horizontalAdvance(rank)) + 36;
    roundedRect(p, {R - pill, 70, pill, 36}, 18, rgb(0.082, 0.349, 0.961, 0.24), rgb(0.35, 0.62, 1.0, 0.55));
    text(p, rank, {R - pill, 78, std::max(pill, 10.0), 64}, font(15, Weight::semibold), rgb(0.72, 0.86, 1.0), Qt::AlignHCenter);

    // Three tiles share the width with two gaps of 20: (1064 - 40) / 3 rounds down to 341, which
    // puts them at x 68, 429 and 790.
    const double T = std::floor((C - 40) / 3);
    // The count is passed twice, once to choose the key and once as the value to insert.
    const QString values[3] = {tr(L10n::countKey("home.stats.weekly.value_fmt", data.totalFenros), data.totalFenros),
                               QString::fromStdString(EfficiencyReport::formatSavedDuration(data.savedSeconds)),
                               tr("home.stats.mastery.value_fmt", data.masteredCount, data.totalGlobalRules)};
    const QString labels[3] = {tr("report.kpi.total_label"), tr("report.kpi.saved_label"), tr("report.kpi.mastery_label")};
    const QString notes[3] = {tr(L10n::countKey("report.kpi.weekly_fmt", data.weeklyFenros), data.weeklyFenros), tr("report.kpi.saved_sub"), tr("report.kpi.mastery_sub")};
    for (int i = 0; i < 3; ++i) {
        const double x = 68 + i * (T + 20);
        roundedRect(p, {x, 148, T, 148}, 16, white(0.055), white(0.1));
        const double w = std::max(T - 48, 10.0);
        text(p, labels[i], {x + 24, 168, w, 64}, font(15, Weight::medium), grey(0.66), Qt::AlignLeft);
        text(p, values[i], {x + 24, 200, w, 64}, font(40, Weight::bold, Face::digits), i == 1 ? rgb(0.45, 0.72, 1.0) : QColor(Qt::white),
             Qt::AlignLeft);
        text(p, notes[i], {x + 24, 256, w, 64}, font(13.5, Weight::regular), grey(0.56), Qt::AlignLeft);
    }

    roundedRect(p, {68, 326, C, 246}, 18, white(0.045), white(0.09));
    text(p, tr("report.top3.title"), {94, 346, std::max(C - 52, 10.0), 64}, font(16, Weight::semibold), grey(0.86), Qt::AlignLeft);
    // The right edge of the rows, 28 inside the panel: 68 + 1064 - 28 = 1104.
    const double E = 68 + C - 28;
    if (!data.topGestures.empty()) {
        std::int64_t M = 0;
        // The largest count over the whole list is the scale, not just over the three rows drawn.
        // The floor of 1 below avoids a division by zero when all counts are 0.
        for (const auto& g : data.topGestures) M = std::max(M, g.count);
        if (M <= 0) M = 1;
        // Shares out the row between name, bar and count. With E at 1104, 48 percent of 728 is
        // about 349, so the name is capped at 300; the bar then starts at 560 and is 420 long,
        // ending 14 before the count column.
        const double N = std::min((E - 242 - 110 - 24) * 0.48, 300.0);
        const double X = 242 + N + 18;
        const double B = std::max(E - 110 - 14 - X, 120.0);
        // Draws at most three rows, at y 390, 446 and 502, and fewer when the list is shorter; the
        // data's order is kept as the ranking.
        for (std::size_t i = 0; i < std::min<std::size_t>(data.topGestures.size(), 3); ++i) {
            const auto& g = data.topGestures[i];
            const double y = 390 + 56.0 * double(i);
            QPainterPath badge;
            badge.addEllipse(QRectF(94, y + 6, 28, 28));
            p.fillPath(badge, white(i == 0 ? 0.16 : 0.08));
            text(p, QString::number(i + 1), {94, y + 11, 28, 64}, font(14, Weight::bold, Face::digits), Qt::white, Qt::AlignHCenter);
            roundedRect(p, {136, y + 4, 88, 32}, 8, rgb(0.082, 0.349, 0.961, 0.24), std::nullopt);
            text(p, QString::fromStdString(g.patternArrows), {136, y + 10, 88, 64}, font(16, Weight::bold), rgb(0.65, 0.84, 1.0), Qt::AlignHCenter);
            text(p, QString::fromStdString(g.name), {242, y + 9, std::max(N, 10.0), 64}, font(16, Weight::medium), Qt::white, Qt::AlignLeft);
            roundedRect(p, {X, y + 15, B, 10}, 5, white(0.08), std::nullopt);
            // The length is in proportion to the largest count, but at least 14, so a tiny share
            // stays visible. With 420 available, 5 out of 20 gives 105, while 0 still gives 14.
            const double bar = std::max(double(g.count) / double(M) * B, 14.0);
            roundedRect(p, {X, y + 15, bar, 10}, 5, rgb(0.19, 0.49, 1.0, i == 0 ? 0.95 : 0.65), std::nullopt);
            text(p, tr(L10n::countKey("home.stats.weekly.value_fmt", g.count), g.count), {E - 110, y + 9, 110, 64}, font(16, Weight::semibold, Face::digits), grey(0.82),
                 Qt::AlignRight);
        }
    } else {
        text(p, tr("report.top3.empty"), {94, 430, std::max(C - 52, 10.0), 64}, font(17, Weight::medium), grey(0.62), Qt::AlignHCenter);
    }
    // The tagline is 824 wide and ends at 892, leaving 20 before the domain's column at 912.
    text(p, tr("report.footer.tagline"), {68, 598, std::max(C - 240, 10.0), 64}, font(14.5, Weight::medium), grey(0.56), Qt::AlignLeft);
    text(p, webDomain(), {R - 220, 597, 220, 64}, font(16, Weight::semibold, Face::mono), grey(0.82), Qt::AlignRight);
}

} // namespace

QImage renderImage(const EfficiencyReportData& data) {
    QImage image(cardWidth, cardHeight, QImage::Format_ARGB32_Premultiplied);
    // 72 dots per inch: a point of the drawing is a pixel of the card.
    image.setDotsPerMeterX(2835);
    // 72 / 0.0254 is about 2834.6, rounded to 2835. Set it before the painter opens, since point
    // sizes are turned into pixels by the image's resolution.
    image.setDotsPerMeterY(2835);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawCard(painter, data);
    // Ends the painting before the image is handed out, so no painter is still active on it.
    painter.end();
    return image;
}

// Answers nothing when the image could not be created or the PNG encoding failed.
std::optional<QByteArray> renderPNGData(const EfficiencyReportData& data) {
    const QImage image = renderImage(data);
    if (image.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return std::nullopt;
    return bytes;
}

bool copyToPasteboard(const EfficiencyReportData& data) {
    const auto png = renderPNGData(data);
    if (!png) return false;
    QImage decoded;
    // Decoding the bytes again gives the clipboard an image that matches the PNG beside it; if
    // that fails, the clipboard keeps its old content.
    if (!decoded.loadFromData(*png, "PNG")) return false;
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/png"), *png);
    mime->setImageData(decoded);
    // The clipboard takes ownership of the mime data, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(mime);
    return true;
}

QString defaultFileName() {
    return QStringLiteral("Fenro_Report_%1.png").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
}

void saveToFile(const EfficiencyReportData& data, QWidget* window, std::function<void(bool)> completion) {
    // Rendered before the dialog opens, so the file shows the data as it was at the call, however
    // long the user takes to choose.
    const auto png = renderPNGData(data);
    if (!png) {
        if (completion) completion(false);
        return;
    }
    auto* dialog = new QFileDialog(window);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("PNG (*.png)"));
    dialog->setDefaultSuffix(QStringLiteral("png"));
    dialog->selectFile(defaultFileName());
    dialog->setOption(QFileDialog::DontUseNativeDialog, false);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // The dialog frees itself after closing, since nothing here keeps a pointer to it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Runs after saveToFile() has returned, so the bytes and the completion are captured by value.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, png = *png, completion](int result) {
        const QStringList files = dialog->selectedFiles();
        // Cancelling reports false, the same as a failed write, but logs nothing.
        if (result != QDialog::Accepted || files.isEmpty()) {
            if (completion) completion(false);
            return;
        }
        // The size is passed explicitly because PNG data contains zero bytes, at which a plain C
        // string would end.
        const auto written = platform::Files::replaceAtomically(files.front().toStdString(), std::string_view(png.constData(), std::size_t(png.size())));
        if (!written) FenroLog::warning("ReportCard", "Failed to save PNG report: " + written.error().description());
        if (completion) completion(static_cast<bool>(written));
    });
    dialog->open();
}

} // namespace morvane::app::EfficiencyReportCardExporter
