// SPDX-License-Identifier: GPL-3.0-or-later
#include "recipe_window/print_page.h"

#include "controls/fonts.h"
#include "store/file_errors.h"
#include "store/output_file.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>

#include <cerrno>
#include <unistd.h>

namespace {
constexpr double kTwipsPerInch = 1440.0;

struct Row {
    int x;
    int y;
    int font; // index into the laid-out fonts
    QString text;
};
} // namespace

double twips_x(const QPaintDevice* device, double twips) { return twips * device->logicalDpiX() / kTwipsPerInch; }

double twips_y(const QPaintDevice* device, double twips) { return twips * device->logicalDpiY() / kTwipsPerInch; }

QFont page_font(const QString& layout_family, double points, const QPaintDevice* device)
{
    // Point sizes are resolved against the device, so the text has its
    // size on paper whatever the printer's resolution.
    QFont f(installed_family(layout_family), -1, QFont::Normal);
    f.setPointSizeF(points);
    f.setBold(false);
    return QFont(f, device);
}

QString general_date_text(const QDateTime& when)
{
    // Japanese whatever the system's locale, like the rest of the interface.
    const QLocale locale(QLocale::Japanese, QLocale::Japan);
    // The long time of the general date format is the clock with seconds
    // ("H:mm:ss" in Japan). Qt's own long format adds the time zone and,
    // in Japanese, 時分秒, which runs off the page from the date's place;
    // so seconds are added to the short time with its own separator.
    QString time_format = locale.timeFormat(QLocale::ShortFormat);
    const qsizetype mm = time_format.indexOf(QLatin1String("mm"));
    if (!time_format.contains(QLatin1String("ss")) && mm > 0)
        time_format.insert(mm + 2, time_format.at(mm - 1) + QLatin1String("ss"));
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(when.time(), time_format);
}

void use_home_printer_margins(QPrinter& printer)
{
    // A PDF file has no printer to say what it can reach; margins that any
    // home printer can print keep the page's edges on paper.
    if (printer.outputFormat() == QPrinter::PdfFormat)
        printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

LaidOutPages lay_out_recipe(const QPaintDevice* device, const RecipeView& r, const QDateTime& printed_at,
                            double body_bottom)
{
    const QString gothic = QStringLiteral("ＭＳ Ｐゴシック");
    LaidOutPages out;
    out.fonts = {page_font(gothic, 12, device), page_font(gothic, 20, device), page_font(gothic, 16, device),
                 page_font(QStringLiteral("ＭＳ 明朝"), 11, device)};
    enum { Date, Title, Field, Body };
    out.pages.append(QList<PlacedText>());

    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const double page_width = device->width();
    // Lays text out in lines no wider than the page.
    const auto wrapped = [&](QTextLayout& layout) {
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine tl = layout.createLine(); tl.isValid(); tl = layout.createLine())
            tl.setLineWidth(page_width);
        layout.endLayout();
    };

    // The first row, an empty 20-point line, places nothing.
    {
        // Where the printable area is narrower than the row's place allows
        // (inside 10 mm margins on A4), the date ends at the right edge.
        const QString date = general_date_text(printed_at);
        const QFontMetricsF fm(out.fonts[Date], device);
        const double x = qMax(0.0, qMin(twips_x(device, 9000), page_width - fm.horizontalAdvance(date)));
        out.pages.last().append({QPointF(x, twips_y(device, 300) + fm.ascent()), Date, date});
    }
    // The title wraps inside the page, so its closing stars are printed
    // whatever the name's length; the rows below move down by the lines it
    // takes beyond its own.
    double below_title = 0;
    {
        const QString title = QStringLiteral("☆☆☆　") + r.name + QStringLiteral("　☆☆☆");
        const QFontMetricsF fm(out.fonts[Title], device);
        QTextLayout layout(title, out.fonts[Title], const_cast<QPaintDevice*>(device));
        wrapped(layout);
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine tl = layout.lineAt(i);
            out.pages.last().append({QPointF(0, twips_y(device, 800) + i * fm.lineSpacing() + fm.ascent()), Title,
                                     title.mid(tl.textStart(), tl.textLength())});
        }
        below_title = qMax(0, layout.lineCount() - 1) * fm.lineSpacing();
    }
    const Row rows[] = {
        {0, 1500, Field, QStringLiteral("種別　　：　") + r.kind},
        {0, 2000, Field, QStringLiteral("ジャンル　　：　") + r.genre},
        {0, 2500, Field, QStringLiteral("調理法　：　") + r.method},
        {0, 3000, Field, QStringLiteral("１人分のカロリー：　") + r.calories},
    };
    for (const Row& row : rows) {
        // A row's position is the top of its line.
        const QFontMetricsF fm(out.fonts[row.font], device);
        out.pages.last().append({QPointF(twips_x(device, row.x), twips_y(device, row.y) + below_title + fm.ascent()),
                                 row.font, row.text});
    }

    // The body: one line after the other from its row, wrapped at the
    // right edge, continued at the top of a new page when the page is full.
    const QFont& body_font = out.fonts[Body];
    const QFontMetricsF fm(body_font, device);
    const double line_height = fm.lineSpacing();
    const double ascent = fm.ascent();

    QString body = r.body_text;
    body.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    QStringList lines = body.split(QLatin1Char('\r'));
    // A text that ends with a line break has no further line after it.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    double y = twips_y(device, 4000) + below_title;
    auto next_line = [&] {
        if (y + line_height > body_bottom && y > 0) {
            out.pages.append(QList<PlacedText>());
            y = 0;
        }
    };
    for (const QString& line : lines) {
        if (line.isEmpty()) {
            next_line();
            y += line_height;
            continue;
        }
        QTextLayout layout(line, body_font, const_cast<QPaintDevice*>(device));
        wrapped(layout);
        for (int i = 0; i < layout.lineCount(); ++i) {
            next_line();
            const QTextLine tl = layout.lineAt(i);
            // Each visual line starts at the page's left edge.
            out.pages.last().append({QPointF(0, y + ascent), Body, line.mid(tl.textStart(), tl.textLength())});
            y += line_height;
        }
    }
    return out;
}

void draw_laid_out_page(QPainter& painter, const LaidOutPages& laid_out, qsizetype page)
{
    painter.setPen(Qt::black);
    int current = -1;
    for (const PlacedText& t : laid_out.pages.at(page)) {
        if (t.font != current) {
            painter.setFont(laid_out.fonts.at(t.font));
            current = t.font;
        }
        painter.drawText(t.baseline, t.text);
    }
}

bool draw_recipe_page(QPainter& painter, const RecipeView& r, const QDateTime& printed_at)
{
    QPaintDevice* device = painter.device();
    const LaidOutPages laid_out = lay_out_recipe(device, r, printed_at, device->height());
    auto* paged = dynamic_cast<QPagedPaintDevice*>(device);
    for (qsizetype page = 0; page < laid_out.pages.size(); ++page) {
        if (page > 0) {
            // A device without pages (a picture) gets the first page only.
            if (!paged)
                break;
            if (!paged->newPage())
                return false;
        }
        draw_laid_out_page(painter, laid_out, page);
    }
    return true;
}

QString print_start_failure(const QPrinter& printer)
{
    const QString file = printer.outputFileName();
    if (file.isEmpty())
        return QStringLiteral("プリンタ「%1」を使えません。").arg(printer.printerName());
    const QFileInfo info(file);
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("フォルダ「%1」がありません。").arg(QDir::toNativeSeparators(folder.filePath()));
    if (!folder.isWritable())
        return QStringLiteral("フォルダ「%1」に書き込めません。").arg(QDir::toNativeSeparators(folder.filePath()));
    return QStringLiteral("ファイル「%1」に書き込めません。").arg(QDir::toNativeSeparators(info.absoluteFilePath()));
}

PdfTarget::PdfTarget(QPrinter& printer) : printer_(printer)
{
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty())
        return;
    file_name_ = printer.outputFileName();
    out_ = std::make_unique<OutputFile>(file_name_);
    if (out_->ok())
        printer.setOutputFileName(out_->write_path());
}

PdfTarget::~PdfTarget()
{
    if (to_pdf())
        printer_.setOutputFileName(file_name_);
}

bool PdfTarget::ok() const { return !to_pdf() || out_->ok(); }

QString PdfTarget::failure() const
{
    if (!to_pdf() || out_->ok())
        return {};
    // A folder that is not there or not writable is named as it is.
    const DataFileLocation& loc = out_->location();
    if (out_->not_reached() && loc.error() != 0)
        return print_start_failure(printer_);
    return QStringLiteral("ファイル「%1」に書き込めません（%2）。")
        .arg(QDir::toNativeSeparators(QFileInfo(file_name_).absoluteFilePath()), out_->reason());
}

QString PdfTarget::working_path() const { return to_pdf() ? out_->write_path() : QString(); }

namespace {

// A PDF ends with its end-of-file marker: a writer that met a full disk
// may have gone on without a word and left less.
bool pdf_whole(int fd)
{
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end <= 0)
        return false;
    char tail[64];
    const off_t from = end > off_t(sizeof tail) ? end - off_t(sizeof tail) : 0;
    const ssize_t n = ::pread(fd, tail, size_t(end - from), from);
    return n > 0 && QByteArrayView(tail, n).contains("%%EOF");
}

} // namespace

QString PdfTarget::finish()
{
    if (!to_pdf())
        return {};
    if (!out_->ok())
        return failure();
    if (!pdf_whole(out_->fd()))
        return stopped(QStringLiteral("PDFファイルを最後まで書けませんでした。"));
    const WriteResult written = out_->commit();
    if (!written.ok)
        return QStringLiteral("ファイル「%1」に書き込めません（%2）。")
            .arg(QDir::toNativeSeparators(file_name_), written.reason);
    return {};
}

QString PdfTarget::stopped(const QString& printer_reason) const
{
    if (to_pdf() && out_->out_of_room())
        return QStringLiteral("ファイル「%1」を書けませんでした（%2）。元のファイルはそのままです。")
            .arg(QDir::toNativeSeparators(file_name_), describe_file_error(ENOSPC));
    return printer_reason;
}

QString print_recipe(QPrinter& printer, const RecipeView& recipe, const QDateTime& printed_at)
{
    const QString failed = QStringLiteral("印刷できませんでした。\n");
    PdfTarget target(printer);
    if (!target.ok())
        return failed + target.failure();
    QPainter painter;
    if (!painter.begin(&printer))
        return failed + target.stopped(print_start_failure(printer));
    if (!draw_recipe_page(painter, recipe, printed_at)) {
        printer.abort();
        return failed + target.stopped(QStringLiteral("プリンタが次のページを始められませんでした。"));
    }
    if (!painter.end())
        return failed + target.stopped(QStringLiteral("印刷の終わりでプリンタがエラーを返しました。"));
    if (const QString why = target.finish(); !why.isEmpty())
        return failed + why;
    return {};
}
