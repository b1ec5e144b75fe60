#include "store/line_table.h"

#include "store/cp932.h"

#include <QFile>
#include <QFileInfo>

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

void LineTable::assign(QByteArray bytes)
{
    bytes_ = std::move(bytes);
    // Keep the buffers' capacity: every save loads the file twice in a row.
    text_.resize(0);
    spans_.clear();
    values_.clear();
    spans_.reserve(size_t(bytes_.size() / 24 + 1));
    cp932_decode_lines(bytes_, text_, spans_);
    const QStringView text(text_);
    values_.resize(spans_.size());
    for (size_t k = 0; k < spans_.size(); ++k)
        values_[k] = leading_value(text.mid(spans_[k].text_pos, spans_[k].text_len));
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

LoadResult load_lines(LineTable& table, const QString& path)
{
    LoadResult result;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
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
        const int err = !stat_ok ? errno : S_ISDIR(st.st_mode) ? EISDIR : EIO;
        ::close(fd);
        result.status = LoadStatus::Unreadable;
        result.reason = describe_file_error(err);
        return result;
    }
    QByteArray bytes;
    bytes.resize(qsizetype(st.st_size));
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
    table.assign(std::move(bytes));
    return result;
}
