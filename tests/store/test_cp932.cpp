// SPDX-License-Identifier: GPL-3.0-or-later
// The table decoder reads every byte sequence exactly as glibc iconv does.
#include "store/cp932.h"

#include <QRandomGenerator>
#include <QTest>

#include <cerrno>
#include <iconv.h>

namespace {

// The plain way: iconv over the whole input, one U+FFFD per byte it refuses,
// and byte 5C as the yen sign (a backslash in iconv's output can only come
// from that single byte: no double-byte character decodes to one).
QString iconv_reference(QByteArrayView bytes)
{
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    QString out(bytes.size(), Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = size_t(bytes.size());
    char* op = reinterpret_cast<char*>(out.data());
    size_t out_left = size_t(out.size()) * 2;
    while (in_left > 0) {
        if (iconv(cd, &in, &in_left, &op, &out_left) != size_t(-1))
            break;
        *reinterpret_cast<char16_t*>(op) = u'\uFFFD';
        op += 2;
        out_left -= 2;
        ++in;
        --in_left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    out.resize((op - reinterpret_cast<char*>(out.data())) / 2);
    return out.replace(u'\\', u'\u00A5');
}

} // namespace

class TestCp932 : public QObject {
    Q_OBJECT
private slots:
    void every_byte_pair_decodes_as_iconv()
    {
        int mismatches = 0;
        for (int a = 0; a < 256; ++a) {
            const char one[1] = {char(a)};
            if (cp932_decode(QByteArrayView(one, 1)) != iconv_reference(QByteArrayView(one, 1)))
                ++mismatches;
            for (int b = 0; b < 256; ++b) {
                const char two[2] = {char(a), char(b)};
                if (cp932_decode(QByteArrayView(two, 2)) != iconv_reference(QByteArrayView(two, 2))) {
                    if (++mismatches < 5)
                        qWarning("mismatch at %02x %02x", a, b);
                }
            }
        }
        QCOMPARE(mismatches, 0);
    }

    void random_runs_decode_as_iconv()
    {
        QRandomGenerator rng(932);
        for (int run = 0; run < 2000; ++run) {
            QByteArray bytes(64, Qt::Uninitialized);
            for (char& c : bytes) // mostly lead-byte territory, some ASCII and line ends
                c = char(rng.bounded(8) == 0 ? "\r\nA\\~"[rng.bounded(5)] : 0x80 + rng.bounded(128));
            QCOMPARE(cp932_decode(bytes), iconv_reference(bytes));
        }
    }
};

QTEST_GUILESS_MAIN(TestCp932)
#include "test_cp932.moc"
