// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/pdf_outline.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <optional>

namespace {
// An indirect object reference. A number of -1 marks a reference that was not found, and parse()
// and its callers test for it.
struct Ref {
    qint64 number = -1;
    int generation = 0;
};

// The parts of a classic PDF (a cross-reference table, no compressed
// object streams: what Qt writes) that an update needs.
class PdfFile {
public:
    // Holds the whole file in memory. parse() must run before dictionary(), pages() or the
    // accessors return anything useful.
    explicit PdfFile(QByteArray bytes) : bytes_(std::move(bytes)) { }

    // Reads the offset after the last "startxref", then each cross-reference section in turn
    // through /Prev, filling offsets_ and the trailer fields. It fails when any section cannot be
    // read, or when no /Root or positive /Size turned up.
    bool parse()
    {
        const qsizetype at = bytes_.lastIndexOf("startxref");
        if (at < 0)
            return false;
        // The match is anchored at the start of the 40-byte slice, so only digits after
        // "startxref" and whitespace count.
        static const QRegularExpression number(QStringLiteral("^startxref\\s+(\\d+)"));
        const auto m = number.match(QString::fromLatin1(bytes_.mid(at, 40)));
        if (!m.hasMatch())
            return false;
        xref_at_ = m.captured(1).toLongLong();
        // Follows the chain of sections back, the newest entry of an object winning.
        qint64 section = xref_at_;
        // A /Prev chain that leads back to itself stops after 64 sections instead of looping
        // forever.
        for (int hops = 0; section >= 0 && hops < 64; ++hops) {
            const std::optional<qint64> previous = read_section(section);
            if (!previous)
                return false;
            section = *previous;
        }
        return root_.number >= 0 && size_ > 0;
    }

    // The dictionary of an object, "<<" to the last ">>" before endobj.
    QByteArray dictionary(const Ref& ref) const
    {
        // Objects are looked up by number only, and the generation is not compared. An unknown
        // number gives an empty dictionary, which every caller treats as failure.
        const auto it = offsets_.find(ref.number);
        if (it == offsets_.end())
            return {};
        const qsizetype start = bytes_.indexOf("<<", it->second);
        const qsizetype end = bytes_.indexOf("endobj", it->second);
        if (start < 0 || end < 0 || start > end)
            return {};
        // Searching back from endobj finds the last ">>", so nested dictionaries inside the object
        // stay in the slice.
        const qsizetype close = bytes_.lastIndexOf(">>", end);
        if (close < start)
            return {};
        // The +2 keeps the closing ">>" in the result. add_pdf_outline relies on this when it
        // chops those two bytes.
        return bytes_.mid(start, close + 2 - start);
    }

    // Every page in the document's order, walking the page tree.
    bool pages(const Ref& node, QList<Ref>& out, int depth = 0) const
    {
        // The lookahead stops "/Pages" from matching a longer name. Any node without /Type /Pages
        // is taken as a page.
        static const QRegularExpression kids(QStringLiteral("/Kids\\s*\\[([^\\]]*)\\]"));
        static const QRegularExpression is_tree(QStringLiteral("/Type\\s*/Pages(?![A-Za-z])"));
        const QString dict = QString::fromLatin1(dictionary(node));
        // An unreadable node, or a tree deeper than 32 levels, fails the whole walk rather than
        // giving a partial page list.
        if (dict.isEmpty() || depth > 32)
            return false;
        if (!is_tree.match(dict).hasMatch()) {
            out.append(node);
            return true;
        }
        const auto m = kids.match(dict);
        if (!m.hasMatch())
            return false;
        // Kids are visited depth-first in /Kids order, which yields the pages in document order.
        for (const Ref& kid : refs(m.captured(1)))
            if (!pages(kid, out, depth + 1))
                return false;
        return true;
    }

    // Returns every "number generation R" triple in text, in order. For example, "3 0 R 7 0 R"
    // gives {3,0} and {7,0}.
    static QList<Ref> refs(const QString& text)
    {
        static const QRegularExpression ref(QStringLiteral("(\\d+)\\s+(\\d+)\\s+R"));
        QList<Ref> out;
        for (auto it = ref.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            out.append({m.captured(1).toLongLong(), m.captured(2).toInt()});
        }
        return out;
    }

    const QByteArray& bytes() const { return bytes_; }
    qint64 xref_at() const { return xref_at_; }
    qint64 size() const { return size_; }
    Ref root() const { return root_; }
    Ref info() const { return info_; }
    const QString& id() const { return id_; }

private:
    // One cross-reference section and its trailer; the /Prev offset, -1
    // at the first section, nothing when the section cannot be read.
    std::optional<qint64> read_section(qint64 at)
    {
        // The offset must point at an "xref" keyword. An offset out of range, or one pointing at a
        // cross-reference stream, gives nothing.
        if (at < 0 || at >= bytes_.size() || !bytes_.mid(at, 4).startsWith("xref"))
            return std::nullopt;
        const qsizetype trailer = bytes_.indexOf("trailer", at);
        if (trailer < 0)
            return std::nullopt;
        // The text between "xref" and "trailer", with whitespace collapsed, is a series of
        // subsections: a "first count" pair, then count triples of offset, generation and n or f.
        // For example, "0 3 0000000000 65535 f 0000000015 00000 n 0000000080 00000 n" records
        // object 1 at 15 and object 2 at 80, and skips free object 0.
        const QList<QByteArray> tokens = bytes_.mid(at + 4, trailer - at - 4).simplified().split(' ');
        qsizetype i = 0;
        while (i + 1 < tokens.size()) {
            bool ok1 = false, ok2 = false;
            const qint64 first = tokens[i].toLongLong(&ok1);
            const qint64 count = tokens[i + 1].toLongLong(&ok2);
            // Rejecting a count that runs past the tokens keeps the reads of tokens[i],
            // tokens[i+2] and so on inside the list.
            if (!ok1 || !ok2 || i + 2 + 3 * count > tokens.size())
                return std::nullopt;
            i += 2;
            for (qint64 k = 0; k < count; ++k, i += 3) {
                // Older sections come later: an entry already known stays.
                if (tokens[i + 2] == "n")
                    offsets_.emplace(first + k, tokens[i].toLongLong());
            }
        }
        const qsizetype end = bytes_.indexOf("startxref", trailer);
        // The trailer dictionary is read up to the following startxref, or at most 4096 bytes when
        // there is none.
        const QString dict = QString::fromLatin1(bytes_.mid(trailer, end < 0 ? 4096 : end - trailer));
        static const QRegularExpression size(QStringLiteral("/Size\\s+(\\d+)"));
        static const QRegularExpression root(QStringLiteral("/Root\\s+(\\d+\\s+\\d+\\s+R)"));
        static const QRegularExpression info(QStringLiteral("/Info\\s+(\\d+\\s+\\d+\\s+R)"));
        static const QRegularExpression id(QStringLiteral("/ID\\s*(\\[[^\\]]*\\])"));
        static const QRegularExpression prev(QStringLiteral("/Prev\\s+(\\d+)"));
        // Sections are read newest first, so each trailer field keeps the value from the newest
        // section that has it.
        if (size_ < 0)
            if (const auto m = size.match(dict); m.hasMatch())
                size_ = m.captured(1).toLongLong();
        if (root_.number < 0)
            if (const auto m = root.match(dict); m.hasMatch())
                root_ = refs(m.captured(1)).value(0);
        if (info_.number < 0)
            if (const auto m = info.match(dict); m.hasMatch())
                info_ = refs(m.captured(1)).value(0);
        if (id_.isEmpty())
            if (const auto m = id.match(dict); m.hasMatch())
                id_ = m.captured(1);
        // The /Prev offset leads parse() to the next older section. A return of -1 ends its loop.
        if (const auto m = prev.match(dict); m.hasMatch())
            return m.captured(1).toLongLong();
        return -1;
    }

    QByteArray bytes_;
    // The offset of the newest section, which the appended trailer names as its /Prev.
    qint64 xref_at_ = -1;
    qint64 size_ = -1;
    Ref root_;
    Ref info_;
    QString id_;
    // Object number to byte offset, for in-use entries only.
    std::map<qint64, qint64> offsets_;
};

// A text string as PDF keeps any Unicode: UTF-16BE with its byte-order mark, in hex.
QByteArray pdf_text(const QString& text)
{
    // The bytes are a byte-order mark, then each UTF-16 unit high byte first. A character beyond
    // the BMP therefore goes out as its two surrogate units. For example, "A" becomes <FEFF0041>.
    QByteArray utf16("\xFE\xFF", 2);
    for (const QChar c : text) {
        utf16.append(char(c.unicode() >> 8));
        utf16.append(char(c.unicode() & 0xFF));
    }
    return '<' + utf16.toHex().toUpper() + '>';
}

// An indirect reference as text, for example "12 0 R".
QByteArray ref_text(qint64 number, int generation = 0)
{
    return QByteArray::number(number) + ' ' + QByteArray::number(generation) + " R";
}
} // namespace

// Reads and parses the file, lists its pages, and checks every entry's page before anything is
// written. It then builds a new catalog, a new Info and the outline objects, and appends them at
// the end of the file with a section whose /Prev points at the old one.
QString add_pdf_outline(const QString& path, const QString& title, const QList<OutlineEntry>& entries)
{
    const QString unreadable = QStringLiteral("PDFファイルを読み直せませんでした。");
    QFile file(path);
    // The file is opened read-write so that the same handle reads the file and then appends to it.
    if (!file.open(QIODevice::ReadWrite))
        return unreadable + QLatin1Char('\n') + file.errorString();
    PdfFile pdf(file.readAll());
    if (file.error() != QFileDevice::NoError || !pdf.parse())
        return unreadable;
    const Ref root = pdf.root();
    QByteArray catalog = pdf.dictionary(root);
    QList<Ref> pages;
    static const QRegularExpression pages_entry(QStringLiteral("/Pages\\s+(\\d+\\s+\\d+\\s+R)"));
    const auto pages_match = pages_entry.match(QString::fromLatin1(catalog));
    if (catalog.isEmpty() || !pages_match.hasMatch()
        || !pdf.pages(PdfFile::refs(pages_match.captured(1)).value(0), pages))
        return unreadable;
    // One entry with an out-of-range page refuses the whole update.
    for (const OutlineEntry& e : entries)
        if (e.page < 0 || e.page >= pages.size())
            return unreadable;

    // The catalog again, with the outline and the reader told to show it.
    static const QRegularExpression old_entries(
        QStringLiteral("/(Outlines\\s+\\d+\\s+\\d+\\s+R|PageMode\\s*/[A-Za-z]+)"));
    // Any existing /Outlines reference and /PageMode are removed so the rewritten catalog holds no
    // duplicate keys. The chop then removes the ">>" that dictionary() always ends with.
    catalog = QString::fromLatin1(catalog).remove(old_entries).toLatin1();
    catalog.chop(2); // its closing ">>"

    // New objects take numbers from the old /Size upward. For example, with /Size 20 and three
    // entries: Info is 20, the outline root is 21, the items are 22 to 24, and next ends at 25,
    // which becomes the new /Size.
    qint64 next = pdf.size();
    const qint64 info = next++;
    // With no entries there is no outline object, and the catalog gets neither /Outlines nor
    // /PageMode. Only the title is updated.
    const qint64 outlines = entries.isEmpty() ? -1 : next;
    if (!entries.isEmpty())
        next += 1 + entries.size();
    if (outlines >= 0)
        catalog += "/Outlines " + ref_text(outlines) + "\n/PageMode /UseOutlines\n";
    catalog += ">>";

    // The Info is a fresh object, and only a /CreationDate of the matched form is carried over
    // from the old one.
    QByteArray info_dict = "<<\n/Title " + pdf_text(title) + "\n/Creator " + pdf_text(QStringLiteral("ククリナ"));
    static const QRegularExpression created(QStringLiteral("/CreationDate\\s*(\\(D:[0-9Z+\\-']*\\))"));
    if (const auto m = created.match(QString::fromLatin1(pdf.dictionary(pdf.info()))); m.hasMatch())
        info_dict += "\n/CreationDate " + m.captured(1).toLatin1();
    info_dict += "\n>>";

    // The new objects, each at an offset the new section records.
    const qint64 base = pdf.bytes().size();
    // A newline goes in front of the first new object when the file lacks a trailing one. Offsets
    // are counted from base, so they include that newline.
    QByteArray update = pdf.bytes().endsWith('\n') ? QByteArray() : QByteArray("\n");
    std::map<qint64, std::pair<qint64, int>> written; // number -> offset, generation
    auto add_object = [&](qint64 number, int generation, const QByteArray& body) {
        // The offset is taken before the object's text is appended, so it points at the "N G obj"
        // line.
        written[number] = {base + update.size(), generation};
        update += QByteArray::number(number) + ' ' + QByteArray::number(generation) + " obj\n" + body + "\nendobj\n";
    };
    // The catalog keeps the root's number and generation, so the new section's entry supersedes
    // the old catalog.
    add_object(root.number, root.generation, catalog);
    add_object(info, 0, info_dict);
    if (outlines >= 0) {
        const qint64 first = outlines + 1;
        const qint64 last = outlines + entries.size();
        add_object(outlines, 0,
                   "<<\n/Type /Outlines\n/First " + ref_text(first) + "\n/Last " + ref_text(last) + "\n/Count "
                       + QByteArray::number(entries.size()) + "\n>>");
        // The items form one flat list: each names the outline root as parent, links to its
        // neighbours, and the first has no /Prev and the last no /Next.
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const qint64 n = first + i;
            const Ref page = pages[entries[i].page];
            QByteArray item = "<<\n/Title " + pdf_text(entries[i].title) + "\n/Parent " + ref_text(outlines);
            if (n > first)
                item += "\n/Prev " + ref_text(n - 1);
            if (n < last)
                item += "\n/Next " + ref_text(n + 1);
            // Under the PDF standard, /XYZ with null left, top and zoom keeps the reader's current
            // position and zoom.
            item += "\n/Dest [" + ref_text(page.number, page.generation) + " /XYZ null null null]\n>>";
            add_object(n, 0, item);
        }
    }

    // The cross-reference section: one subsection for each run of numbers.
    const qint64 xref_at = base + update.size();
    update += "xref\n";
    // written is sorted by number, and each run of consecutive numbers becomes one subsection. For
    // example, root 1 with 20 to 24 gives "1 1" then "20 5".
    for (auto it = written.begin(); it != written.end();) {
        auto run_end = it;
        qint64 count = 0;
        while (run_end != written.end() && run_end->first == it->first + count) {
            ++run_end;
            ++count;
        }
        update += QByteArray::number(it->first) + ' ' + QByteArray::number(count) + '\n';
        for (; it != run_end; ++it)
            update += QByteArray::number(it->second.first).rightJustified(10, '0') + ' '
                + QByteArray::number(it->second.second).rightJustified(5, '0') + " n\r\n";
    }
    // The old /ID is copied so the updated file keeps the same identifier.
    update += "trailer\n<<\n/Size " + QByteArray::number(next) + "\n/Root " + ref_text(root.number, root.generation)
        + "\n/Info " + ref_text(info) + "\n/Prev " + QByteArray::number(pdf.xref_at());
    if (!pdf.id().isEmpty())
        update += "\n/ID " + pdf.id().toLatin1();
    update += "\n>>\nstartxref\n" + QByteArray::number(xref_at) + "\n%%EOF\n";

    // The update is written at base, which is the end of the bytes that were read.
    if (!file.seek(base) || file.write(update) != update.size() || !file.flush()) {
        const QString reason = file.errorString();
        // The file ends as Qt wrote it, still a whole PDF without the outline.
        file.resize(base);
        return QStringLiteral("PDFファイルに目次（しおり）を書き込めませんでした。\n") + reason;
    }
    // Closing flushes the file, and an error raised by the close is still reported.
    file.close();
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("PDFファイルに目次（しおり）を書き込めませんでした。\n") + file.errorString();
    return {};
}
