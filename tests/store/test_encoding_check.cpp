// SPDX-License-Identifier: GPL-3.0-or-later
// A data file that an editor converted out of code page 932 is recognised,
// told with the command that converts it back, and never saved into.
#include "store_test_util.h"

#include "store/encoding_check.h"
#include "store/recipe_file.h"

#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

using namespace store_test;

namespace {
// A one-record data file ending at EOF, with Japanese labels, written below in each encoding under
// test.
const QStringList kRecord = {QStringLiteral("ククリナ"), QStringLiteral("料理名"), QStringLiteral("肉じゃが"),
                             QStringLiteral("ジャンル"), QStringLiteral("和食"),   QStringLiteral("EOF")};

// The line end follows every line, the last one included.
QByteArray utf8_lines(const QString& end) { return kRecord.join(end).toUtf8() + end.toUtf8(); }

QByteArray utf16(const QString& text, QStringConverter::Encoding e, bool bom)
{
    // WriteBom puts a byte order mark in front; Default writes none.
    QStringEncoder enc(e, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return enc.encode(text);
}
} // namespace

class TestEncodingCheck : public QObject {
    Q_OBJECT
private slots:
    void recognised_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // An empty expected name means foreign_encoding returns nothing.
        QTest::addColumn<QString>("found"); // empty: taken for code page 932

        // All UTF-16 rows use CR LF line ends.
        const QString crlf = kRecord.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        // sjis_lines produces the code page 932 form that every conversion must reproduce.
        QTest::newRow("code page 932") << sjis_lines(kRecord) << QString();
        QTest::newRow("ASCII only") << QByteArray("header\r\nEOF\r\n") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
        // A stray NUL inside a line is kept by a save, not taken for UTF-16.
        QTest::newRow("cp932 with a stray NUL")
            << QByteArray(sjis_lines(kRecord) + QByteArray("a\0b\r\n", 5)) << QString();
        // Code page 932 bytes that happen to form valid UTF-8, with the label.
        QTest::newRow("cp932 labels in valid UTF-8 bytes")
            << QByteArray(sjis(QStringLiteral("料理名")) + "\r\n\xC3\xA9\r\n") << QString();
        QTest::newRow("UTF-8") << utf8_lines(QStringLiteral("\r\n")) << QStringLiteral("UTF-8");
        QTest::newRow("UTF-8, LF line ends") << utf8_lines(QStringLiteral("\n")) << QStringLiteral("UTF-8");
        // The name reports the BOM, since the conversion back has to drop it.
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF" + utf8_lines(QStringLiteral("\r\n")))
                                        << QStringLiteral("UTF-8（BOM 付き）");
        QTest::newRow("UTF-16LE with BOM")
            << utf16(crlf, QStringConverter::Utf16LE, true) << QStringLiteral("UTF-16LE");
        QTest::newRow("UTF-16BE with BOM")
            << utf16(crlf, QStringConverter::Utf16BE, true) << QStringLiteral("UTF-16BE");
        // UTF-16 is also recognised without a BOM in either byte order.
        QTest::newRow("UTF-16LE, no BOM")
            << utf16(crlf, QStringConverter::Utf16LE, false) << QStringLiteral("UTF-16LE");
        QTest::newRow("UTF-16BE, no BOM")
            << utf16(crlf, QStringConverter::Utf16BE, false) << QStringLiteral("UTF-16BE");
    }
    void recognised()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, found);
        const std::optional<ForeignEncoding> f = foreign_encoding(bytes);
        QCOMPARE(f ? f->name : QString(), found);
    }

    // The command the message gives really turns the file back into the
    // code page 932 bytes, CR LF line ends included.
    void command_converts_back_data() { recognised_data(); }
    // Uses the same rows as recognised; the code page 932 rows are skipped.
    void command_converts_back()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, found);
        if (found.isEmpty())
            QSKIP("not a foreign encoding");
        QTemporaryDir dir;
        write_bytes(dir.filePath(QStringLiteral("kukudat2.txt")), bytes);
        const ForeignEncoding f = *foreign_encoding(bytes);
        // The command is run through sh -c from inside the folder, with the file name relative,
        // and has to exit 0.
        QCOMPARE(
            QProcess::execute(
                QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("cd '%1' && %2").arg(dir.path(), f.convert_command(QStringLiteral("kukudat2.txt")))}),
            0);
        // Even the LF row has to come back with CR LF, so the command converts line ends as well
        // as characters.
        QCOMPARE(read_bytes(dir.filePath(QStringLiteral("kukudat2.txt"))), sjis_lines(kRecord));
        // The message for the user names the encoding that was found.
        QVERIFY(foreign_encoding_message(f, dir.filePath(QStringLiteral("kukudat2.txt"))).contains(f.name));
    }

    void save_refused_file_unchanged()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kukudat2.txt"));
        const QByteArray before = utf8_lines(QStringLiteral("\r\n"));
        write_bytes(path, before);
        LineTable table;
        // Loading a UTF-8 file still succeeds; only saving is refused.
        QVERIFY(load_lines(table, path).ok());
        const RecipeFields fields{QStringLiteral("親子丼"), QStringLiteral("和食"), QStringLiteral("ご飯類"),
                                  QStringLiteral("煮る"),   QStringLiteral("500"),  QStringLiteral("分量")};
        const SaveResult r = save_recipe(table, fields, path);
        // The save reports Unreadable, with a reason that names UTF-8.
        QCOMPARE(r.status, SaveStatus::Unreadable);
        QVERIFY2(r.reason.contains(QStringLiteral("UTF-8")), qPrintable(r.reason));
        QCOMPARE(read_bytes(path), before);
        // With Hidden included in the listing, no temporary or backup file may be left beside the
        // data file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kukudat2.txt")});
    }
};

// QTEST_APPLESS_MAIN creates no application object; none of these checks need one.
QTEST_APPLESS_MAIN(TestEncodingCheck)
#include "test_encoding_check.moc"
