#include "store/line_table.h"

#include "store/cp932.h"

#include <QFile>

#include <algorithm>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Maps a character to its ASCII number form, full-width forms included.
inline char16_t number_char(char16_t c)
{
    if (c >= u'\uFF10' && c <= u'\uFF19')
        return char16_t(u'0' + (c - u'\uFF10'));
    switch (c) {
    case u'\uFF0B': return u'+';
    case u'\uFF0D': return u'-';
    case u'\uFF0E': return u'.';
    default: return c;
    }
}

inline bool skipped(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; }
inline bool digit(char16_t c) { return c >= u'0' && c <= u'9'; }

} // namespace

double leading_value(QStringView text)
{
    // Most lines begin with kana, kanji or a letter: answer those at once.
    if (text.isEmpty())
        return 0.0;
    const char16_t first = number_char(text.front().unicode());
    if (!digit(first) && !skipped(first) && first != u'+' && first != u'-' && first != u'.')
        return 0.0;

    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const end = p + text.size();
    auto next = [&]() -> char16_t {
        while (p < end && skipped(*p))
            ++p;
        return p < end ? number_char(*p) : u'\0';
    };

    std::string num; // ASCII form of what was read; short strings stay inline
    char16_t c = next();
    if (c == u'+' || c == u'-') {
        if (c == u'-')
            num += '-';
        ++p;
        c = next();
    }
    bool any_digit = false;
    bool point = false;
    for (;; ++p, c = next()) {
        if (digit(c)) {
            num += char(c);
            any_digit = true;
        } else if (c == u'.' && !point) {
            point = true;
            num += '.';
        } else {
            break;
        }
    }
    if (!any_digit)
        return 0.0;
    if (c == u'E' || c == u'e') {
        // An exponent counts only when digits follow it.
        const size_t mantissa = num.size();
        ++p;
        char16_t e = next();
        num += 'e';
        if (e == u'+' || e == u'-') {
            num += char(e);
            ++p;
            e = next();
        }
        bool exp_digit = false;
        for (; digit(e); ++p, e = next()) {
            num += char(e);
            exp_digit = true;
        }
        if (!exp_digit)
            num.resize(mantissa);
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(num.data(), num.data() + num.size(), value);
    if (ec == std::errc::result_out_of_range)
        return std::strtod(num.c_str(), nullptr); // gives ±HUGE_VAL or 0 like a plain reader
    return value;
}

namespace {

// Length of the common start of a and b; memcmp block by block is far
// faster than comparing byte by byte.
qsizetype common_prefix(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = qMin(a.size(), b.size());
    constexpr qsizetype kBlock = 4096;
    qsizetype i = 0;
    while (i + kBlock <= n && std::memcmp(a.data() + i, b.data() + i, kBlock) == 0)
        i += kBlock;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

} // namespace

qsizetype LineTable::find_line(QStringView text, qsizetype from) const
{
    const qsizetype n = line_count();
    if (from < 0)
        from = 0;
    if (from > n)
        return -1;
    const qsizetype len = text.size();
    const qsizetype* starts = text_starts_.data();
    const QChar* chars = text_.constData();
    qsizetype pos = from < qsizetype(text_starts_.size()) ? starts[from] : 0;
    for (qsizetype k = from; k < n; ++k) {
        const qsizetype next = starts[k + 1];
        if (next - pos == len
            && (len == 0 || (chars[pos] == text.front() && QStringView(chars + pos, len) == text)))
            return k;
        pos = next;
    }
    return len == 0 ? n : -1; // line n reads as the empty text
}

QByteArrayView LineTable::raw_line(qsizetype k) const
{
    if (k < 0 || k >= line_count())
        return {};
    const qsizetype pos = byte_starts_[size_t(k)];
    qsizetype end = byte_starts_[size_t(k) + 1];
    // Leave out the line end, CR LF or a lone CR; the last line may have none.
    const char* b = bytes_.constData();
    if (end - pos >= 2 && b[end - 1] == '\n' && b[end - 2] == '\r')
        end -= 2;
    else if (end > pos && b[end - 1] == '\r')
        end -= 1;
    return QByteArrayView(b + pos, end - pos);
}

void LineTable::swap_in(QByteArray& bytes)
{
    if (text_starts_.empty()) { // moved from
        byte_starts_.assign(1, 0);
        text_starts_.assign(1, 0);
    }
    // A line's text depends on its own bytes only, so the lines that lie
    // wholly inside the part the new bytes share with the old ones are kept
    // as they are; only the rest is decoded. A save reloads a file that is
    // unchanged, then one that differs only at its end.
    const qsizetype same = common_prefix(bytes_, bytes);
    // Line k is kept when the next line starts inside the shared part, so
    // that its line end (CR or CR LF) is certainly the same too.
    size_t keep = 0;
    for (size_t hi = size_t(line_count()); keep < hi;) {
        const size_t mid = (keep + hi) / 2;
        if (byte_starts_[mid + 1] < same)
            keep = mid + 1;
        else
            hi = mid;
    }
    const qsizetype byte_from = byte_starts_[keep];
    const qsizetype text_from = text_starts_[keep];
    bytes_.swap(bytes);
    // The buffers keep their capacity: every save loads the file twice.
    text_.resize(text_from);
    byte_starts_.resize(keep);
    text_starts_.resize(keep);
    values_.resize(keep);
    tags_.resize(keep);
    for (std::vector<qsizetype>& at : label_lines_)
        at.erase(std::lower_bound(at.begin(), at.end(), qsizetype(keep)), at.end());
    const auto kept_names = std::lower_bound(name_lines_.begin(), name_lines_.end(), qsizetype(keep));
    name_lines_.erase(kept_names, name_lines_.end());
    names_.resize(name_lines_.size());
    const char* b = bytes_.constData();
    const size_t room = keep + size_t(std::count(b + byte_from, b + bytes_.size(), '\r')) + 2;
    byte_starts_.reserve(room);
    text_starts_.reserve(room);
    values_.reserve(room);
    tags_.reserve(room);
    cp932_decode_lines(bytes_, text_, byte_starts_, text_starts_, byte_from);
    values_.resize(size_t(line_count()));
    tags_.resize(size_t(line_count()));
    for (size_t k = keep; k < values_.size(); ++k) {
        const QStringView line = rec_lines(qsizetype(k));
        values_[k] = leading_value(line);
        tags_[k] = classify_line(line);
        if (tags_[k] != LineTag::Other && tags_[k] < LineTag::FirstWord)
            label_lines_[size_t(tags_[k])].push_back(qsizetype(k));
        if (k > 0 && tags_[k - 1] == LineTag::NameLabel)
            name_lines_.push_back(qsizetype(k));
    }
    // Names of kept lines keep their strings; new ones are made when first listed.
    names_.resize(name_lines_.size());
}

QStringList LineTable::copy_lines(std::span<const qsizetype> lines) const
{
    QStringList out;
    out.reserve(qsizetype(lines.size()));
    // Listings ask in table order, so the search for a name line resumes
    // where the last one ended.
    auto from = name_lines_.begin();
    qsizetype last = -1;
    for (const qsizetype k : lines) {
        if (k < last)
            from = name_lines_.begin();
        last = k;
        from = std::lower_bound(from, name_lines_.end(), k);
        if (from != name_lines_.end() && *from == k) {
            QString& name = names_[size_t(from - name_lines_.begin())];
            if (name.isNull())
                name = rec_lines(k).toString();
            out.append(name);
        }
        else
            out.append(rec_lines(k).toString());
    }
    return out;
}

const std::vector<QStringView>& category_words()
{
    static const std::vector<QStringView> words = {
        u"和食", u"洋食", u"中華", u"その他", u"全ジャンル",
        u"ご飯類", u"魚貝料理", u"肉料理", u"野菜料理", u"めん類", u"スープ類", u"たまご料理", u"デザート", u"全種別",
        u"炒める", u"焼く", u"煮る", u"揚げる", u"茹でる", u"蒸す", u"冷製", u"全調理法",
    };
    return words;
}

namespace {

struct TaggedText {
    QStringView text;
    LineTag tag;
};

// The tagged texts grouped by length, so a line is compared only with the
// few texts as long as itself. Every one is two to five characters long.
constexpr qsizetype kShortest = 2;
constexpr qsizetype kLongest = 5;

const std::vector<TaggedText>* tagged_by_length()
{
    static const auto table = [] {
        std::array<std::vector<TaggedText>, kLongest + 1> by_length;
        const TaggedText labels[] = {
            {u"料理名", LineTag::NameLabel},       {u"ジャンル", LineTag::GenreLabel},
            {u"種別", LineTag::KindLabel},         {u"調理法", LineTag::MethodLabel},
            {u"カロリー", LineTag::CaloriesLabel}, {u"EOF", LineTag::Eof},
        };
        for (const TaggedText& t : labels)
            by_length[size_t(t.text.size())].push_back(t);
        const auto& words = category_words();
        for (size_t i = 0; i < words.size(); ++i)
            by_length[size_t(words[i].size())].push_back({words[i], LineTag(int(LineTag::FirstWord) + int(i))});
        return by_length;
    }();
    return table.data();
}

} // namespace

LineTag classify_line(QStringView text)
{
    const qsizetype len = text.size();
    if (len < kShortest || len > kLongest)
        return LineTag::Other; // most lines
    for (const TaggedText& t : tagged_by_length()[len])
        if (t.text.front() == text.front() && t.text == text)
            return t.tag;
    return LineTag::Other;
}

QString describe_file_error(int err)
{
    switch (err) {
    case EACCES:
    case EPERM: return QStringLiteral("アクセスする許可がありません");
    case EISDIR: return QStringLiteral("ファイルではなくフォルダーです");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("ディスクに空きがありません");
    case EROFS: return QStringLiteral("読み取り専用の場所です");
    case EIO: return QStringLiteral("入出力エラーが起きました");
    case ENOENT: return QStringLiteral("ファイルがありません");
    default: return QString::fromLocal8Bit(std::strerror(err));
    }
}

QString describe_not_regular_file()
{
    return QStringLiteral("通常のファイルではありません（名前付きパイプやデバイスなど）");
}

LoadResult load_lines(LineTable& table, const QString& path)
{
    LoadResult result;
    const QByteArray native = QFile::encodeName(path);
    // Not blocking: a named pipe in the file's place must be refused, not
    // waited on (it would hold up start-up and every save for good).
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) {
            table.clear();
            result.status = LoadStatus::Missing;
        } else {
            result.status = LoadStatus::Unreadable;
            result.reason = describe_file_error(errno);
        }
        return result;
    }
    struct stat st {};
    const bool stat_ok = ::fstat(fd, &st) == 0;
    if (!stat_ok || !S_ISREG(st.st_mode)) {
        const int err = errno;
        ::close(fd);
        result.status = LoadStatus::Unreadable;
        result.reason = !stat_ok ? describe_file_error(err)
            : S_ISDIR(st.st_mode) ? describe_file_error(EISDIR)
                                  : describe_not_regular_file();
        return result;
    }
    // One buffer serves every load: the table hands back the bytes it held.
    static thread_local QByteArray spare;
    QByteArray& bytes = spare;
    bytes.resize(qsizetype(st.st_size) + 1); // room to see the end of the file
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size())
            bytes.resize(got + qMax<qsizetype>(got / 2, 65536)); // the file grew
        const ssize_t r = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            result.status = LoadStatus::Unreadable;
            result.reason = describe_file_error(err);
            return result;
        }
        if (r == 0)
            break;
        got += r;
    }
    ::close(fd);
    bytes.resize(got);
    table.swap_in(bytes);
    return result;
}
