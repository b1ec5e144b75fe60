// SPDX-License-Identifier: GPL-3.0-or-later
// Saving a recipe: encoding, the rewrite of the data file, failed writes and
// two copies of the program saving at once.
#include "store/recipe_file.h"
#include "store/record.h"
#include "store_test_util.h"
#include "tests/common/two_copies.h"
#include "tests/common/fault.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <thread>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace store_test;

namespace {

RecipeFields fields(const QString& name, const QString& body = QStringLiteral("分量"))
{
    return {name, "和食", "肉料理", "煮る", "350", body};
}

// The record's bytes as the file must hold them.
QByteArray record_bytes(const RecipeFields& f)
{
    return sjis_lines(
               {"料理名", f.name, "ジャンル", f.genre, "種別", f.kind, "調理法", f.method, "カロリー", f.calories})
        + sjis(f.body) + "\r\n";
}

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// Undoes what a test did to a folder (permissions, mounts) even when it fails.
struct FolderGuard {
    QString path;
    bool mounted = false;
    bool chmodded = false;
    ~FolderGuard()
    {
        // The mount is detached before any mode change, so a later chmod reaches the folder itself
        // and not the tmpfs laid over it. MNT_DETACH lets the unmount go through even while
        // something still has the mount open.
        if (mounted)
            ::umount2(native(path).constData(), MNT_DETACH);
        if (chmodded)
            ::chmod(native(path).constData(), 0755);
    }
    // Sets mounted only when mount() returns 0. A failed mount therefore leaves nothing for the
    // destructor to undo.
    bool mount_tmpfs(const char* options)
    {
        mounted = ::mount("tmpfs", native(path).constData(), "tmpfs", 0, options) == 0;
        return mounted;
    }
    // Turns the tmpfs already mounted on path read-only. mounted stays true, so the destructor
    // still detaches it.
    bool remount_read_only()
    {
        return ::mount("tmpfs", native(path).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
};

// Helper modes of this test program, run as separate processes.
int helper_main(int argc, char** argv)
{
    // Argument 1 is the mode and argument 2 is the data file path; QStringList::value gives an
    // empty string for a missing argument. Exit code 0 means success, 1 means a save or lock step
    // failed, and 2 means an unknown mode.
    QCoreApplication app(argc, argv);
    const QString mode = app.arguments().value(1);
    const QString path = app.arguments().value(2);
    if (mode == "--save-many") {
        // Saves count recipes named prefix1, prefix2, ...
        const QString prefix = app.arguments().value(3);
        const int count = app.arguments().value(4).toInt();
        // One table is reused across the loop, so each save starts from what the previous save
        // left in it. With count 15, the names run from prefix1 to prefix15, and the first save
        // that is not Saved ends the process with 1.
        LineTable t;
        for (int i = 1; i <= count; ++i)
            if (save_recipe(t, fields(prefix + QString::number(i)), path).status != SaveStatus::Saved)
                return 1;
        return 0;
    }
    if (mode == "--die-holding-lock") {
        // The lock is taken on the resolved data file, as any other save would take it. acquire(0)
        // does not wait, so a lock already held elsewhere gives exit code 1.
        SaveLock lock(resolve_data_file(path));
        if (lock.acquire(0) != SaveLock::State::Held)
            return 1;
        std::_Exit(0); // no destructor: the lock file stays behind
    }
    return 2;
}

} // namespace

// Each private slot is a Qt Test case. A slot ending in _data fills rows of columns, and the slot
// of the same name without the suffix runs once per row, reading the row through QFETCH.
class TestRecipeFile : public QObject {
    Q_OBJECT
private slots:
    void rewrite_data()
    {
        // Rows cover where the old file's lines end up. Every line reading EOF is dropped wherever
        // it stands, lone CR ends become CR LF, and an old file with no lines left gets one empty
        // header line. For example, "H\r\nA\r\nEOF\r\nB\r\nEOF\r\n" keeps "H\r\nA\r\nB\r\n".
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("old");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QByteArray>("kept"); // what comes before the record
        QTest::newRow("header and EOF") << true << QByteArray("H\r\nEOF\r\n") << "分量" << QByteArray("H\r\n");
        QTest::newRow("no final line end") << true << QByteArray("H\r\nEOF") << "分量" << QByteArray("H\r\n");
        QTest::newRow("EOF lines in the middle dropped")
            << true << QByteArray("H\r\nA\r\nEOF\r\nB\r\nEOF\r\n") << "分量" << QByteArray("H\r\nA\r\nB\r\n");
        QTest::newRow("empty header kept") << true << QByteArray("\r\nEOF\r\n") << "分量" << QByteArray("\r\n");
        QTest::newRow("header reading EOF dropped")
            << true << QByteArray("EOF\r\nX\r\nEOF\r\n") << "分量" << QByteArray("X\r\n");
        QTest::newRow("empty last line kept") << true << QByteArray("H\r\n\r\n") << "分量" << QByteArray("H\r\n\r\n");
        QTest::newRow("lone CR ends become CR LF")
            << true << QByteArray("H\rA\rEOF\r") << "分量" << QByteArray("H\r\nA\r\n");
        // A missing file and a zero-byte file are both treated like a file whose only line was
        // EOF: the new file starts with an empty line before the record.
        QTest::newRow("missing file: empty header first") << false << QByteArray() << "分量" << QByteArray("\r\n");
        QTest::newRow("zero-byte file: empty header first") << true << QByteArray() << "分量" << QByteArray("\r\n");
        QTest::newRow("only EOF: empty header first") << true << QByteArray("EOF\r\n") << "分量" << QByteArray("\r\n");
        // The body rows change only the record. kept stays "H\r\n" because record_bytes builds the
        // record from the same body, including a body line reading EOF and a lone LF.
        QTest::newRow("empty body: one empty line") << true << QByteArray("H\r\nEOF\r\n") << "" << QByteArray("H\r\n");
        QTest::newRow("body ending in CR LF: empty last line") << true << QByteArray("H\r\nEOF\r\n") << "分量\r\n"
                                                               << QByteArray("H\r\n");
        QTest::newRow("body line EOF written as typed")
            << true << QByteArray("H\r\nEOF\r\n") << "x\r\nEOF\r\ny" << QByteArray("H\r\n");
        QTest::newRow("lone LF in body stays inside its line")
            << true << QByteArray("H\r\nEOF\r\n") << "x\ny" << QByteArray("H\r\n");
    }
    void rewrite()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, old);
        QFETCH(QString, body);
        QFETCH(QByteArray, kept);
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        if (exists)
            write_bytes(path, old);
        const RecipeFields f = fields("肉じゃが", body);
        LineTable t;
        // The table starts empty, so save_recipe itself has to read the file from disk before
        // composing the new one.
        QCOMPARE(save_recipe(t, f, path).status, SaveStatus::Saved);
        const QByteArray expected = kept + record_bytes(f) + "EOF\r\n";
        QCOMPARE(read_bytes(path), expected);
        // The table holds the new file, and the record starts where the
        // kept lines end.
        LineTable fresh;
        // A table loaded from the expected bytes is the reference. The table updated by the save
        // must split into the same lines as this fresh parse.
        fresh.assign(expected);
        QCOMPARE(table_lines(t), table_lines(fresh));
        QCOMPARE(::find_name_line(t, f.name), kept.count("\r\n") + 1);
        // Only the data file remains in the folder, so no temporary file or lock file is left
        // behind.
        QCOMPARE(folder_entries(dir.path()), QStringList{"kukudat2.txt"});
    }

    // Whatever the old line ends, the new file is every non-"EOF" line as
    // read, each ended by CR LF, then the record and "EOF".
    void compose_matches_line_by_line()
    {
        // The pieces are the label bytes, "EOF", the three line-end forms, a single byte, a letter
        // and an empty piece. Random joins form EOF lines split across pieces, CR LF built from
        // "\r" followed by "\n", and lines without any end.
        const QByteArray pieces[] = {sjis("料理名"), "EOF", "\r\n", "\r", "\n", "\x81", "a", ""};
        // The fixed seed makes every run produce the same 3000 files, so a failure can be
        // reproduced. bounded(30) gives 0 to 29 pieces, and zero pieces gives an empty old file.
        QRandomGenerator rng(7);
        for (int run = 0; run < 3000; ++run) {
            QByteArray old;
            for (int i = rng.bounded(30); i > 0; --i)
                old += pieces[rng.bounded(int(std::size(pieces)))];
            LineTable t;
            t.assign(old);
            QByteArray expected;
            // The expected bytes come from the table's own line split (raw_line and rec_lines).
            // The check is compose_file against the table, not the splitter against a second
            // splitter.
            for (qsizetype k = 0; k < t.line_count(); ++k)
                if (t.rec_lines(k) != u"EOF")
                    expected += t.raw_line(k).toByteArray() + "\r\n";
            // When every line was an EOF line, or there were no lines, the file still gets one
            // empty header line before the record.
            if (expected.isEmpty())
                expected = "\r\n";
            // The record bytes passed in are copied as given, and a single "EOF\r\n" closes the
            // file.
            QCOMPARE(compose_file(t, "R\r\n"), expected + "R\r\nEOF\r\n");
        }
    }

    // The same on long files, mostly of CR LF lines as a real file is, with
    // the odd line that needs its own handling anywhere among them, and on
    // a file longer than one write.
    void compose_matches_line_by_line_long()
    {
        // Each line of a long file has a 1 in 25 chance of being one of these. They include EOF
        // with and without line ends, a lone CR, a lone LF, a bare EOF and lines that share a
        // first letter or digits with real content.
        const QByteArray odd[] = {"EOF\r\n", "EOF\r", "Eab\r\n", "350\r\n", "x\r", "\r", "\n\r\n", "EOF", "\n"};
        auto expected_of = [](const LineTable& t) {
            QByteArray expected;
            for (qsizetype k = 0; k < t.line_count(); ++k)
                if (t.rec_lines(k) != u"EOF")
                    expected += t.raw_line(k).toByteArray() + "\r\n";
            // This computes the same rule as in the shorter test: every non-EOF line with CR LF,
            // or a single empty line when nothing is left.
            return expected.isEmpty() ? QByteArray("\r\n") : expected;
        };
        QRandomGenerator rng(11);
        // This table lives across all 400 runs, so each run's assign starts from the table's
        // previous content.
        LineTable reused;
        for (int run = 0; run < 400; ++run) {
            QByteArray old;
            for (int i = rng.bounded(120); i > 0; --i)
                old += rng.bounded(25) == 0 ? odd[rng.bounded(int(std::size(odd)))]
                                            : sjis("料理名") + QByteArray(rng.bounded(3), 'a') + "\r\n";
            LineTable t;
            t.assign(old);
            QCOMPARE(compose_file(t, "R\r\n"), expected_of(t) + "R\r\nEOF\r\n");
            // A table that held a file sharing a first part with this one
            // keeps those lines and decodes the rest; the new file must not
            // tell it apart from a fresh load.
            const qsizetype shared = old.isEmpty() ? 0 : rng.bounded(int(old.size()));
            // The first assign loads a different file that starts with the same bytes. The second
            // assign loads old over it, and compose_file must give exactly what a fresh table t
            // gives.
            reused.assign(old.left(shared) + QByteArray("tail\r\n").repeated(rng.bounded(30))
                          + odd[rng.bounded(int(std::size(odd)))] + "tail\r\n");
            reused.assign(old);
            QCOMPARE(compose_file(reused, "R\r\n"), expected_of(t) + "R\r\nEOF\r\n");
        }
        QByteArray big;
        for (int i = 0; i < 300000; ++i)
            big += i % 70001 == 5 ? QByteArray("EOF\r\n") : i % 90001 == 7 ? QByteArray("y\r") : QByteArray("abcd\r\n");
        LineTable t;
        t.assign(big);
        QCOMPARE(compose_file(t, "R\r\n"), expected_of(t) + "R\r\nEOF\r\n");
    }

    // The one-recipe example file: 22 lines, and a second recipe starts
    // where its "EOF" stood.
    void example_file()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        // The starting file has two lines, a header and EOF.
        write_bytes(path, sjis_lines({"ククリナ　レシピ", "EOF"}));
        // Split on CR LF, this body has 10 lines, four of them empty. So the saved file has 1
        // header, 10 label and value lines, 10 body lines and EOF, which makes 22.
        const QString template_body = "分量\r\n＜　人分＞\r\n\r\n材料\r\n\r\n作り方\r\n\r\nメモ\r\n\r\n注意";
        LineTable t;
        QCOMPARE(save_recipe(t, {"豚の生姜焼き", "和食", "肉料理", "焼く", "350", template_body}, path).status,
                 SaveStatus::Saved);
        const QStringList example = {"ククリナ　レシピ",
                                     "料理名",
                                     "豚の生姜焼き",
                                     "ジャンル",
                                     "和食",
                                     "種別",
                                     "肉料理",
                                     "調理法",
                                     "焼く",
                                     "カロリー",
                                     "350",
                                     "分量",
                                     "＜　人分＞",
                                     "",
                                     "材料",
                                     "",
                                     "作り方",
                                     "",
                                     "メモ",
                                     "",
                                     "注意",
                                     "EOF"};
        QCOMPARE(table_lines(t), example);
        QCOMPARE(t.rec_values(10), 350.0);
        const qsizetype n = ::find_name_line(t, u"豚の生姜焼き");
        QCOMPARE(n, qsizetype(2));
        // As the expected string shows, each empty body line comes back as two extra line ends in
        // the assembled text, and the text ends with CR LF.
        QCOMPARE(assemble_recipe_text(extract_body(t, n)),
                 QString("分量\r\n＜　人分＞\r\n\r\n\r\n材料\r\n\r\n\r\n作り方\r\n\r\n\r\nメモ\r\n\r\n\r\n注意\r\n"));

        QCOMPARE(save_recipe(t, fields("肉じゃが"), path).status, SaveStatus::Saved);
        // The second save keeps the 21 lines before the old EOF, adds the 11 lines of a
        // one-line-body record and ends with a new EOF, for 33 lines. The new label sits at index
        // 21, where the EOF was.
        QCOMPARE(t.line_count(), qsizetype(21 + 11 + 1));
        QCOMPARE(t.rec_lines(21), u"料理名");
        QCOMPARE(table_lines(t).mid(0, 21), example.mid(0, 21));
        QCOMPARE(table_lines(t).count("EOF"), 1);
        QCOMPARE(t.rec_lines(t.line_count() - 1), u"EOF");
    }

    // Old lines go back byte for byte: bytes that are not code page 932,
    // the NEC and IBM codes of the same characters, NUL and lone LF.
    void lossless_round_trip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        const QByteArray lines[] = {
            QByteArray("head \x80\xA0\xFD\xFE\xFF"), // single bytes outside the code page
            sjis("料理名"),
            QByteArray("\x87\x90|\x81\xE0"), // the same sign, NEC and JIS codes
            QByteArray("\xED\x40|\xFA\x5C"), // the same kanji, NEC-selected and IBM codes
            QByteArray("a\nb\0c", 5), // lone LF and NUL inside a line
            QByteArray("\x81"), // lead byte without its trail byte
            QByteArray("\xF0\x40"), // user-defined area
        };
        QByteArray old;
        for (const QByteArray& l : lines)
            old += l + "\r\n";
        // The EOF line in the middle is dropped on save. The last line, which has no line end, is
        // kept with CR LF added.
        old += "EOF\r\ntail\x82"; // "EOF" in the middle; broken last line without line end
        write_bytes(path, old);

        LineTable t;
        // The file is loaded first, so the save composes from a table that already holds these raw
        // bytes.
        QCOMPARE(load_lines(t, path).status, LoadStatus::Loaded);
        // On screen the twin codes look alike, and broken bytes show as U+FFFD.
        QCOMPARE(t.rec_lines(2), u"≒|≒");
        QCOMPARE(t.rec_lines(3), u"纊|纊");
        QVERIFY(t.rec_lines(0).contains(u'\uFFFD'));

        const RecipeFields f = fields("肉じゃが");
        QCOMPARE(save_recipe(t, f, path).status, SaveStatus::Saved);
        QByteArray expected;
        for (const QByteArray& l : lines)
            expected += l + "\r\n";
        // The seven old lines come back exactly as written, followed by the last line with its
        // added CR LF, the record and EOF.
        expected += "tail\x82\r\n" + record_bytes(f) + "EOF\r\n";
        QCOMPARE(read_bytes(path), expected);
        // and again: nothing drifts from save to save
        QCOMPARE(save_recipe(t, fields("親子丼"), path).status, SaveStatus::Saved);
        // Removing 5 bytes strips the final "EOF\r\n". Everything before it must survive a second
        // save unchanged, with only the new record added after it.
        QVERIFY(read_bytes(path).startsWith(expected.left(expected.size() - 5)));
    }

    void save_past_30001_lines()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        // The file has 1 header line plus 4000 records of 10 lines each, so 40001 lines before
        // EOF. The records have no body lines.
        QByteArray old = "header\r\n";
        for (int i = 0; i < 4000; ++i)
            old += sjis_lines({"料理名", "料理" + QString::number(i), "ジャンル", "和食", "種別", "肉料理", "調理法",
                               "煮る", "カロリー", "350"});
        old += "EOF\r\n";
        write_bytes(path, old);
        LineTable t;
        QCOMPARE(save_recipe(t, fields("肉じゃが"), path).status, SaveStatus::Saved);
        // The new total is 40001 kept lines, 11 record lines and EOF, so 40013. The new label is
        // at 40001, so the name is at 40002.
        QCOMPARE(t.line_count(), qsizetype(40001 + 11 + 1));
        QCOMPARE(read_bytes(path).left(old.size() - 5), old.left(old.size() - 5));
        QCOMPARE(::find_name_line(t, u"肉じゃが"), qsizetype(40002));
        // Record 3999 starts at 1 + 3999 × 10 = 39991, so its name line is 39992.
        QCOMPARE(::find_name_line(t, u"料理3999"), qsizetype(39992));
    }

    void accepted_characters_data()
    {
        // typed is what the user enters, bytes is its encoded line, and read_back is what the
        // table shows after reloading. Where typed and read_back differ, the text comes back in
        // another form than it was typed.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("read_back");
        QTest::newRow("wave dash") << "〜" << QByteArray("\x81\x60") << "～";
        QTest::newRow("double vertical line") << "‖" << QByteArray("\x81\x61") << "∥";
        QTest::newRow("minus sign") << "−" << QByteArray("\x81\x7C") << "－";
        QTest::newRow("cent") << "¢" << QByteArray("\x81\x91") << "￠";
        QTest::newRow("pound") << "£" << QByteArray("\x81\x92") << "￡";
        QTest::newRow("not") << "¬" << QByteArray("\x81\xCA") << "￢";
        QTest::newRow("em dash") << "—" << QByteArray("\x81\x5C") << "―";
        QTest::newRow("fullwidth tilde") << "～" << QByteArray("\x81\x60") << "～";
        QTest::newRow("backslash reads back as yen") << "\\" << QByteArray("\\") << "¥";
        QTest::newRow("yen sign") << "¥300の牛丼" << QByteArray("\\300\x82\xCC\x8B\x8D\x98\xA5") << "¥300の牛丼";
        QTest::newRow("half-width katakana") << "ｶﾚｰ" << QByteArray("\xB6\xDA\xB0") << "ｶﾚｰ";
        QTest::newRow("circled digit") << "①" << QByteArray("\x87\x40") << "①";
        QTest::newRow("kanji and kana") << "肉じゃが" << sjis("肉じゃが") << "肉じゃが";
    }
    void accepted_characters()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, read_back);
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        // The typed text goes into the name (after a prefix), the calories field and a body line
        // of its own. Calories and that body line each hold a whole file line.
        const RecipeFields f = {"名" + typed, "和食", "肉料理", "煮る", typed, "材料\r\n" + typed};
        QVERIFY(!find_unencodable(f));
        LineTable t;
        QCOMPARE(save_recipe(t, f, path).status, SaveStatus::Saved);
        // The bytes must appear as a whole line between CR LFs, which only the calories line and
        // the second body line can match.
        QVERIFY(read_bytes(path).contains("\r\n" + bytes + "\r\n"));
        QCOMPARE(t.rec_lines(10), read_back);
        QCOMPARE(t.rec_lines(2), "名" + read_back);
    }

    void refused_characters_data()
    {
        // field holds a RecipeField value as an int, and ch is the first code point that cannot be
        // encoded.
        QTest::addColumn<RecipeFields>("f");
        QTest::addColumn<int>("field");
        QTest::addColumn<uint>("ch");
        QTest::newRow("emoji in the name")
            << RecipeFields{"カレー😀", "洋食", "ご飯類", "煮る", "500", ""} << int(RecipeField::Name) << 0x1F600u;
        QTest::newRow("u umlaut in the genre")
            << RecipeFields{"ミューズリー", "müsli", "その他", "その他", "", ""} << int(RecipeField::Genre) << 0xFCu;
        QTest::newRow("kanji outside the code page")
            << RecipeFields{"牛丼", "和食", "𠮷野家風", "煮る", "", ""} << int(RecipeField::Kind) << 0x20BB7u;
        QTest::newRow("accent late in the body")
            << RecipeFields{"ガレット", "洋食", "その他", "焼く", "400", "分量\r\n材料\r\nそば粉のcrêpe"}
            << int(RecipeField::Body) << 0xEAu;
        // The method field comes before calories and body in the file. Its ü is reported, although
        // the body's emoji is also refused; the yen sign in calories is an accepted character.
        QTest::newRow("first field in file order wins")
            << RecipeFields{"牛丼", "和食", "ご飯類", "ü", "¥", "😀"} << int(RecipeField::Method) << 0xFCu;
    }
    void refused_characters()
    {
        QFETCH(RecipeFields, f);
        QFETCH(int, field);
        QFETCH(uint, ch);
        const std::optional<UnencodableChar> bad = find_unencodable(f);
        QVERIFY(bad);
        QCOMPARE(int(bad->field), field);
        QCOMPARE(uint(bad->ch), ch);
        // encode_record also refuses, so no record bytes exist to write.
        QVERIFY(!encode_record(f));

        // Nothing is written, not even in part.
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        const QByteArray old = sjis_lines({"header", "EOF"});
        write_bytes(path, old);
        LineTable t;
        QCOMPARE(load_lines(t, path).status, LoadStatus::Loaded);
        // Both the low-level write and the full save must refuse. The save reports WriteFailed,
        // not Duplicate or Unreadable.
        QVERIFY(!write_with_record(t, f, path).ok);
        QCOMPARE(save_recipe(t, f, path).status, SaveStatus::WriteFailed);
        QCOMPARE(read_bytes(path), old);
        // The file keeps its bytes, and no temporary file stays in the folder.
        QCOMPARE(folder_entries(dir.path()), QStringList{"kukudat2.txt"});
    }

    void duplicate_names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        // The new name is compared against every line of the file, not only name lines. Labels,
        // the header, EOF, a calorie figure and a body line all count as taken.
        QTest::newRow("a dish name") << "肉じゃが" << true;
        QTest::newRow("a genre") << "和食" << true;
        QTest::newRow("a label") << "料理名" << true;
        QTest::newRow("the header") << "ククリナ" << true;
        QTest::newRow("EOF") << "EOF" << true;
        QTest::newRow("a calorie figure") << "350" << true;
        QTest::newRow("a body line") << "鍋で煮る。" << true;
        // The comparison is made on encoded bytes. Two forms that encode the same, or a backslash
        // and a yen sign that share a byte, collide with the stored line.
        QTest::newRow("JIS form of a stored Microsoft form") << "波〜だし" << true;
        QTest::newRow("backslash of a stored yen sign") << "\\300の牛丼" << true;
        QTest::newRow("yen sign of a stored yen sign") << "¥300の牛丼" << true;
        // No folding beyond the encoding is done: case, full-width letters and a trailing blank
        // make a name new.
        QTest::newRow("differs in case") << "eof" << false;
        QTest::newRow("full-width form") << "ＥＯＦ" << false;
        QTest::newRow("trailing blank") << "肉じゃが " << false;
    }
    void duplicate_names()
    {
        QFETCH(QString, name);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        // The file holds a header, two records, a lone label with a yen-sign line after it, and
        // EOF. Each refused row matches one of these lines.
        const QByteArray old = sjis_lines({"ククリナ"}) + record_bytes(fields("肉じゃが", "分量\r\n鍋で煮る。"))
            + record_bytes(fields("波～だし")) + "料理名\r\n\\300\x82\xCC\x8B\x8D\x98\xA5\r\n" + "EOF\r\n";
        write_bytes(path, old);
        LineTable t;
        QCOMPARE(save_recipe(t, fields(name), path).status, refused ? SaveStatus::Duplicate : SaveStatus::Saved);
        // The file stays byte for byte the same exactly when the name was refused.
        QCOMPARE(read_bytes(path) == old, refused);
    }

    // A file that cannot be read is never written over.
    void unreadable_file_refused_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("a folder in its place") << true;
        QTest::newRow("no read permission") << false;
    }
    void unreadable_file_refused()
    {
        QFETCH(bool, folder);
        // Root can read a file whatever its mode bits say, so the missing-read-permission case
        // cannot happen for root.
        if (!folder && running_as_root())
            QSKIP("root reads a file without read permission");
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        const QByteArray old = sjis_lines({"header", "EOF"});
        if (folder) {
            QVERIFY(QDir(dir.path()).mkdir("kukudat2.txt"));
        } else {
            write_bytes(path, old);
            // Mode 0200 leaves the file writable but not readable. The save has to refuse because
            // it cannot read, even though a write would be possible.
            QVERIFY(::chmod(native(path).constData(), 0200) == 0);
        }
        LineTable t;
        const SaveResult r = save_recipe(t, fields("肉じゃが"), path);
        QCOMPARE(r.status, SaveStatus::Unreadable);
        QVERIFY(!r.reason.isEmpty());
        if (!folder) {
            // Read permission is given back before the content check, which needs to read the
            // file.
            QVERIFY(::chmod(native(path).constData(), 0600) == 0);
            QCOMPARE(read_bytes(path), old);
        }
        QCOMPARE(folder_entries(dir.path()), QStringList{"kukudat2.txt"});
    }

    void failed_write_keeps_old_file_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("read-only file") << "ro-file";
        QTest::newRow("read-only folder") << "ro-folder";
        QTest::newRow("full file system") << "full";
        QTest::newRow("write stops short") << "short";
        QTest::newRow("write fails at once") << "none";
    }
    void failed_write_keeps_old_file()
    {
        QFETCH(QString, how);
        QTemporaryDir base;
        // The data sits in a subfolder so that mounts and mode changes affect it alone. The guard
        // undoes them even when a check fails.
        FolderGuard guard{base.filePath("data")};
        QVERIFY(QDir(base.path()).mkdir("data"));
        const QString path = guard.path + "/kukudat2.txt";

        // Records named after the running size are added until the file is at least 40000 bytes.
        // In a 64k tmpfs, a second full copy beside the old file does not fit.
        QByteArray old = sjis("ククリナ") + "\r\n";
        while (old.size() < 40000)
            old += record_bytes(fields("料理" + QString::number(old.size())));
        old += "EOF\r\n";

        if (how == "full") {
            if (!running_as_root())
                QSKIP("making a small file system needs root");
            if (!guard.mount_tmpfs("size=64k"))
                QSKIP("this machine does not let root mount a tmpfs");
        }
        // Root ignores folder mode bits, so for root the read-only folder is a tmpfs remounted
        // read-only. The case is skipped if that mount is refused.
        if (how == "ro-folder" && running_as_root() && !guard.mount_tmpfs("size=1m"))
            QSKIP("root ignores folder permissions and cannot mount a read-only tmpfs here");
        // The file is written after any mount so that it lives on the tmpfs.
        write_bytes(path, old);
        if (how == "ro-file")
            QVERIFY(::chmod(native(path).constData(), 0444) == 0);
        if (how == "ro-folder") {
            if (guard.mounted) {
                QVERIFY(guard.remount_read_only());
            } else {
                QVERIFY(::chmod(native(guard.path).constData(), 0555) == 0);
                // The flag is set only after chmod succeeds, so the guard restores 0755 just when
                // the mode really changed.
                guard.chmodded = true;
            }
        }

        LineTable t;
        QCOMPARE(load_lines(t, path).status, LoadStatus::Loaded);
        // The fault is armed right before write_with_record. It is armed anew before the second
        // attempt further down.
        if (how == "short")
            KUKU_INJECT_FAULT("write:1:short");
        if (how == "none")
            KUKU_INJECT_FAULT("write:1:enospc");
        const WriteResult w = write_with_record(t, fields("肉じゃが"), path);
        QVERIFY(!w.ok);
        QVERIFY(!w.reason.isEmpty());
        // Whatever way the write fails, the old file keeps its bytes and the folder keeps only
        // that file.
        QCOMPARE(read_bytes(path), old);
        QCOMPARE(folder_entries(guard.path), QStringList{"kukudat2.txt"});

        // The whole save reports the failure the same way.
        if (how == "short")
            KUKU_INJECT_FAULT("write:1:short");
        if (how == "none")
            KUKU_INJECT_FAULT("write:1:enospc");
        // save_recipe loads the file again and takes the lock, which write_with_record does not.
        // It must still report WriteFailed with a reason.
        const SaveResult s = save_recipe(t, fields("肉じゃが"), path);
        QCOMPARE(s.status, SaveStatus::WriteFailed);
        QVERIFY(!s.reason.isEmpty());
        // The folder's own refusal, not a puzzle about a lock file.
        QVERIFY2(!s.reason.contains("ロックファイル"), qPrintable(s.reason));
        QCOMPARE(read_bytes(path), old);
        QCOMPARE(folder_entries(guard.path), QStringList{"kukudat2.txt"});
    }

    // A data file that is a symbolic link is replaced at its target; the
    // link, the target's mode and (where allowed) its owner stay.
    void symbolic_link_data()
    {
        QTest::addColumn<bool>("target_exists");
        QTest::newRow("link to a file") << true;
        QTest::newRow("dangling link") << false;
    }
    void symbolic_link()
    {
        QFETCH(bool, target_exists);
        QTemporaryDir base;
        QVERIFY(QDir(base.path()).mkdir("real") && QDir(base.path()).mkdir("data"));
        const QString target = base.filePath("real/kukudat2.txt");
        const QString link = base.filePath("data/kukudat2.txt");
        // The link target is relative, so it resolves from the data folder into the real folder.
        QVERIFY(QFile::link("../real/kukudat2.txt", link));
        const QByteArray old = sjis_lines({"header", "EOF"});
        if (target_exists) {
            write_bytes(target, old);
            // A mode and, for root, an owner other than the defaults are set here, so the checks
            // below show they were carried over to the replacement.
            QVERIFY(::chmod(native(target).constData(), 0640) == 0);
            if (running_as_root())
                QVERIFY(::chown(native(target).constData(), 65534, 65534) == 0);
        }
        LineTable t;
        QCOMPARE(save_recipe(t, fields("肉じゃが"), link).status, SaveStatus::Saved);
        QVERIFY(QFileInfo(link).isSymLink());
        // symLinkTarget gives the absolute target path, which must still be the same file name in
        // the real folder.
        QCOMPARE(QFile::symLinkTarget(link), target);
        // A dangling link is treated as a missing file, so the target is created with an empty
        // header line.
        const QByteArray expected = (target_exists ? QByteArray("header\r\n") : QByteArray("\r\n"))
            + record_bytes(fields("肉じゃが")) + "EOF\r\n";
        QCOMPARE(read_bytes(target), expected);
        // Neither folder gains a temporary or lock file, and the link stays a single entry.
        QCOMPARE(folder_entries(base.filePath("real")), QStringList{"kukudat2.txt"});
        QCOMPARE(folder_entries(base.filePath("data")), QStringList{"kukudat2.txt"});
        if (target_exists) {
            struct stat st { };
            QVERIFY(::stat(native(target).constData(), &st) == 0);
            QCOMPARE(st.st_mode & 07777, 0640u);
            if (running_as_root()) {
                QCOMPARE(st.st_uid, uid_t(65534));
                QCOMPARE(st.st_gid, gid_t(65534));
            }
        }
    }

    // Another copy holds the lock, in the middle of its own save: ours waits,
    // then reloads, so both records are kept.
    void waits_for_held_lock()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        write_bytes(path, sjis_lines({"header", "EOF"}));
        // The test thread plays the other copy. It holds the lock and loads its table before our
        // save starts.
        SaveLock other(resolve_data_file(path));
        QCOMPARE(other.acquire(0), SaveLock::State::Held);
        LineTable other_table;
        QCOMPARE(load_lines(other_table, path).status, LoadStatus::Loaded);
        // After 300 ms the other copy appends its record without taking the lock itself, then
        // releases the lock. Until then our save_recipe waits.
        std::thread other_copy([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            write_with_record(other_table, fields("親子丼"), path);
            other.release();
        });
        LineTable t;
        const SaveStatus status = save_recipe(t, fields("肉じゃが"), path).status;
        other_copy.join();
        QCOMPARE(status, SaveStatus::Saved);
        QCOMPARE(::find_name_line(t, u"親子丼"), qsizetype(2));
        QCOMPARE(::find_name_line(t, u"肉じゃが"), qsizetype(13));
        QCOMPARE(folder_entries(dir.path()), QStringList{"kukudat2.txt"});
    }

    // Several recipes go in with one rewrite, in order, or none of them:
    // a name taken by a line of the file or by an earlier record of the
    // batch refuses the whole batch and says which record it was.
    void batch_all_or_nothing_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("duplicate");
        // duplicate is the 0-based index of the refused batch entry, or -1. With a name twice in
        // the batch, the second occurrence is the one reported.
        QTest::newRow("all new") << QStringList{"親子丼", "豚汁", "冷奴"} << -1;
        QTest::newRow("one already in the file") << QStringList{"親子丼", "肉じゃが", "冷奴"} << 1;
        QTest::newRow("twice in the batch") << QStringList{"親子丼", "冷奴", "冷奴"} << 2;
        QTest::newRow("twice once stored (波〜 is stored as 波～)") << QStringList{"波〜", "波～"} << 1;
    }
    void batch_all_or_nothing()
    {
        QFETCH(QStringList, names);
        QFETCH(int, duplicate);
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        const QByteArray old = sjis_lines({"header"}) + record_bytes(fields("肉じゃが")) + "EOF\r\n";
        write_bytes(path, old);
        QList<RecipeFields> batch;
        QByteArray records;
        for (const QString& name : names) {
            batch << fields(name);
            // The expected records use the name as it reads back after encoding, so a name typed
            // in one form is stored in the other.
            records += record_bytes(fields(cp932_reading_text(name)));
        }
        LineTable t;
        QCOMPARE(load_lines(t, path).status, LoadStatus::Loaded);
        const SaveResult r = save_recipes(t, batch, path);
        if (duplicate < 0) {
            QCOMPARE(r.status, SaveStatus::Saved);
            QCOMPARE(read_bytes(path), sjis_lines({"header"}) + record_bytes(fields("肉じゃが")) + records + "EOF\r\n");
            // After a successful batch, the table holds exactly the bytes of the file.
            QCOMPARE(t.raw_bytes(), QByteArrayView(read_bytes(path)));
        } else {
            QCOMPARE(r.status, SaveStatus::Duplicate);
            QCOMPARE(r.duplicate, qsizetype(duplicate));
            QCOMPARE(read_bytes(path), old);
        }
        QCOMPARE(folder_entries(dir.path()), QStringList{"kukudat2.txt"});
    }

    // A copy that died holding the lock blocks nobody: the kernel let go of
    // its lock on the folder, and it left nothing behind.
    void lock_of_dead_holder_is_stale()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        write_bytes(path, sjis_lines({"header", "EOF"}));
        QProcess dead;
        // The test runs its own executable in a helper mode, which takes the lock and exits
        // without releasing it.
        dead.start(QCoreApplication::applicationFilePath(), {"--die-holding-lock", path});
        QVERIFY(dead.waitForFinished(10000));
        QCOMPARE(dead.exitCode(), 0);
        QCOMPARE(folder_entries(dir.path()), QStringList{"kukudat2.txt"});
        LineTable t;
        QElapsedTimer took;
        took.start();
        QCOMPARE(save_recipe(t, fields("肉じゃが"), path).status, SaveStatus::Saved);
        // The save must succeed well within 5 seconds, so it must not wait for the dead holder.
        QVERIFY(took.elapsed() < 5000);
        QCOMPARE(folder_entries(dir.path()), QStringList{"kukudat2.txt"});
    }

    // The lock is the folder's own, so whatever stands where a lock file
    // once stood is somebody else's business: the save goes through and
    // leaves it as it is. An empty lock file of the saving user's own, left
    // by a killed copy of the lock-file days, is cleared away.
    void old_lock_name_left_alone_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("removed");
        QTest::newRow("a folder") << "folder" << false;
        QTest::newRow("a named pipe") << "fifo" << false;
        QTest::newRow("a symbolic link") << "link" << false;
        QTest::newRow("an empty file of our own that nobody may open") << "no-permission" << true;
        QTest::newRow("a file that holds something") << "not-empty" << false;
        QTest::newRow("an empty file of our own") << "empty" << true;
    }
    void old_lock_name_left_alone()
    {
        QFETCH(QString, what);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        const QByteArray old = sjis_lines({"header", "EOF"});
        write_bytes(path, old);
        // This is the name of the lock file placed beside the data file.
        const QString lock = path + ".lock";
        if (what == "folder")
            QVERIFY(QDir(dir.path()).mkdir("kukudat2.txt.lock"));
        else if (what == "fifo")
            QVERIFY(::mkfifo(native(lock).constData(), 0600) == 0);
        else if (what == "link")
            QVERIFY(QFile::link(dir.filePath("elsewhere"), lock));
        else
            write_bytes(lock, what == "not-empty" ? "keep" : "");
        // Mode 0 stops even the owner from opening the file, yet the empty file is still removed.
        if (what == "no-permission")
            QVERIFY(::chmod(native(lock).constData(), 0) == 0);
        LineTable t;
        const SaveResult r = save_recipe(t, fields("肉じゃが"), path);
        QCOMPARE(r.status, SaveStatus::Saved);
        QCOMPARE(read_bytes(path), sjis_lines({"header"}) + record_bytes(fields("肉じゃが")) + "EOF\r\n");
        // exists() is false for a dangling link, so isSymLink also counts a link that is still
        // there.
        QCOMPARE(QFileInfo(lock).exists() || QFileInfo(lock).isSymLink(), !removed);
        // The save must not create the link's target by writing through it.
        QVERIFY(!QFileInfo::exists(dir.filePath("elsewhere")));
    }

    // Temporary files of killed saves are removed by the next save, and
    // nothing else that merely looks like one.
    void leftovers_removed()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        write_bytes(path, sjis_lines({"header", "EOF"}));
        // Leftovers are the data file's name, ".saving-" and exactly six letters or digits. Each
        // other name breaks one part: five or seven characters, an underscore, another base name,
        // a missing ".saving-" or an extra leading letter.
        const QStringList leftovers = {"kukudat2.txt.saving-Ab12Cd", "kukudat2.txt.saving-000000"};
        const QStringList others
            = {"kukudat2.txt.saving-Ab12C", "kukudat2.txt.saving-Ab12Cde", "kukudat2.txt.saving-Ab_2Cd",
               "other.txt.saving-Ab12Cd",   "kukudat2.txt.Ab12Cd",         "xkukudat2.txt.saving-Ab12Cd"};
        for (const QString& name : leftovers + others)
            write_bytes(dir.filePath(name), "old copy");
        // This folder's name fits the pattern, yet it is kept: only files of that name are
        // removed.
        QVERIFY(QDir(dir.path()).mkdir("kukudat2.txt.saving-Folder"));
        LineTable t;
        QCOMPARE(save_recipe(t, fields("肉じゃが"), path).status, SaveStatus::Saved);
        QStringList expected = others;
        expected << "kukudat2.txt"
                 << "kukudat2.txt.saving-Folder";
        expected.sort();
        QCOMPARE(folder_entries(dir.path()), expected);
    }

    // A named pipe or a device in the data file's place is refused at once,
    // at load and at save, and nothing is written.
    void not_a_regular_file()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        // Opening a named pipe for reading blocks until a writer appears, so a load that did not
        // refuse it first would hang.
        QVERIFY(::mkfifo(native(path).constData(), 0600) == 0);
        ::alarm(30); // a hang ends the test instead of blocking it for good
        LineTable t;
        const LoadResult loaded = load_lines(t, path);
        QCOMPARE(loaded.status, LoadStatus::Unreadable);
        // Load and save report the same reason text for a file that is not a regular file.
        QCOMPARE(loaded.reason, describe_not_regular_file());
        const SaveResult saved = save_recipe(t, fields("肉じゃが"), path);
        QCOMPARE(saved.status, SaveStatus::Unreadable);
        QCOMPARE(saved.reason, describe_not_regular_file());
        QVERIFY(!write_with_record(t, fields("肉じゃが"), path).ok);
        const QString link = dir.filePath("link.txt");
        // The link points at a device, and it is refused just like the pipe.
        QVERIFY(QFile::link("/dev/null", link));
        QCOMPARE(load_lines(t, link).status, LoadStatus::Unreadable);
        QCOMPARE(save_recipe(t, fields("肉じゃが"), link).status, SaveStatus::Unreadable);
        ::alarm(0);
        // The pipe is still a pipe, and the folder holds only the pipe and the link.
        QVERIFY(QFileInfo(path).isFile() == false);
        QCOMPARE(folder_entries(dir.path()), (QStringList{"kukudat2.txt", "link.txt"}));
    }

    // The folder flush fails after the rename: the recipe is in the file,
    // the outcome says its durability is not certain, and it counts.
    void folder_flush_fails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        write_bytes(path, sjis_lines({"header", "EOF"}));
        LineTable t;
        // The fault is armed for the folder flush, which comes after the rename.
        KUKU_INJECT_FAULT("dirsync:1:eio");
        const SaveResult r = save_recipe(t, fields("肉じゃが"), path);
        QCOMPARE(r.status, SaveStatus::SavedNotDurable);
        // recipe_stored accepts SavedNotDurable, so the caller counts the recipe as saved.
        QVERIFY(recipe_stored(r.status));
        QCOMPARE(r.reason, describe_file_error(EIO));
        const QByteArray expected = "header\r\n" + record_bytes(fields("肉じゃが")) + "EOF\r\n";
        QCOMPARE(read_bytes(path), expected);
        QCOMPARE(t.raw_bytes(), QByteArrayView(expected));
        // The failed flush leaves no state behind, and the next save reports plain Saved.
        QCOMPARE(save_recipe(t, fields("親子丼"), path).status, SaveStatus::Saved);
    }

    // Written, but the reload fails: the recipe counts as stored, the table
    // holds what was written, and the same name is then a duplicate.
    void read_back_fails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        write_bytes(path, sjis_lines({"header", "EOF"}));
        LineTable t;
        // The fault is armed for reading the file back after it is written.
        KUKU_INJECT_FAULT("readback:1:eio");
        const SaveResult r = save_recipe(t, fields("肉じゃが"), path);
        QCOMPARE(r.status, SaveStatus::SavedNotReadBack);
        QVERIFY(recipe_stored(r.status));
        QVERIFY(!r.reason.isEmpty());
        const QByteArray expected = "header\r\n" + record_bytes(fields("肉じゃが")) + "EOF\r\n";
        QCOMPARE(read_bytes(path), expected);
        // Without a successful reload, the table still holds the bytes that were written.
        QCOMPARE(t.raw_bytes(), QByteArrayView(expected));
        QCOMPARE(::find_name_line(t, u"肉じゃが"), qsizetype(2));
        // The name found in that table makes the same name a duplicate at once.
        QCOMPARE(save_recipe(t, fields("肉じゃが"), path).status, SaveStatus::Duplicate);
    }

    // A data file with a second name (a hard link): the save replaces this
    // name only, and says so; the other name keeps the old bytes.
    void hard_link_told()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        const QByteArray old = sjis_lines({"header", "EOF"});
        write_bytes(path, old);
        // A second hard link gives the file a link count of two.
        QVERIFY(::link(native(path).constData(), native(dir.filePath("copy.txt")).constData()) == 0);
        LineTable t;
        const SaveResult first = save_recipe(t, fields("肉じゃが"), path);
        QCOMPARE(first.status, SaveStatus::Saved);
        QVERIFY(first.other_names);
        // The save replaced only the name it was given. copy.txt still names the old content, so
        // the data file now names a different file.
        QCOMPARE(read_bytes(dir.filePath("copy.txt")), old);
        const SaveResult second = save_recipe(t, fields("親子丼"), path);
        QCOMPARE(second.status, SaveStatus::Saved);
        // That new file has a single name, so the second save reports no other names.
        QVERIFY(!second.other_names);
    }

    // Every name of one file takes the same lock, wherever the links are.
    void one_lock_for_every_name()
    {
        QTemporaryDir base;
        QVERIFY(QDir(base.path()).mkpath("real/sub") && QDir(base.path()).mkdir("data"));
        const QString target = base.filePath("real/sub/kukudat2.txt");
        write_bytes(target, "");
        QVERIFY(QFile::link("../real/sub/kukudat2.txt", base.filePath("data/a.txt")));
        QVERIFY(QFile::link("a.txt", base.filePath("data/b.txt"))); // a link to a link
        QVERIFY(QFile::link("real/sub", base.filePath("dirlink"))); // a linked folder
        QVERIFY(QFile::link("../real/sub/none.txt", base.filePath("data/dangling.txt")));
        // Every form of the name below must resolve to this canonical path.
        const QString real = QFileInfo(target).canonicalFilePath();
        for (const QString& name : {base.filePath("data/a.txt"), base.filePath("data/b.txt"),
                                    base.filePath("dirlink/kukudat2.txt"), base.filePath("real/./sub/kukudat2.txt")})
            QCOMPARE(resolve_data_file(name), real);
        // For a dangling link, the resolved folder is joined with the last name the link points
        // to.
        QCOMPARE(resolve_data_file(base.filePath("data/dangling.txt")),
                 QFileInfo(target).canonicalPath() + "/none.txt");
        int err = 0;
        // On failure an empty path comes back, and err holds the errno: ENOENT for a missing
        // folder, ELOOP for a link that points at itself.
        QVERIFY(resolve_data_file(base.filePath("nowhere/kukudat2.txt"), &err).isEmpty());
        QCOMPARE(err, ENOENT);
        QVERIFY(QFile::link("loop.txt", base.filePath("loop.txt")));
        QVERIFY(resolve_data_file(base.filePath("loop.txt"), &err).isEmpty());
        QCOMPARE(err, ELOOP);

        SaveLock held(real);
        QCOMPARE(held.acquire(0), SaveLock::State::Held);
        SaveLock through_link(resolve_data_file(base.filePath("data/b.txt")));
        // A lock taken through a chain of links meets the lock held on the real path. After a
        // short wait it reports Busy with this reason.
        QCOMPARE(through_link.acquire(50), SaveLock::State::Busy);
        QCOMPARE(through_link.reason(), QString("ほかのククリナがデータファイルに保存中です"));
        held.release();
        // Once the holder releases, the same lock object can be acquired without waiting.
        QCOMPARE(through_link.acquire(0), SaveLock::State::Held);
    }

    // Two running copies saving at the same time keep every record, also
    // when they reach the file through different names.
    void two_processes_save_at_once_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("the same name") << "kukudat2.txt"
                                       << "kukudat2.txt";
        QTest::newRow("a link and its target") << "link/kukudat2.txt"
                                               << "kukudat2.txt";
        QTest::newRow("two links") << "link/kukudat2.txt"
                                   << "link2.txt";
    }
    void two_processes_save_at_once()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        make_data_file_with_links(dir.path());
        // The helper reports failure through QTest checks rather than a return value, so the test
        // stops here if it failed.
        if (QTest::currentTestFailed())
            return;
        // Each process saves 15 recipes. The names checked below use one prefix per process.
        const int each = 15;
        save_from_two_processes(dir.path(), QCoreApplication::applicationFilePath(), {"--save-many"}, first, second,
                                each, 60000);
        if (QTest::currentTestFailed())
            return;
        LineTable t;
        QCOMPARE(load_lines(t, path).status, LoadStatus::Loaded);
        // The file holds 2 lines of its own plus 2 × 15 records of 11 lines, so 332 lines.
        QCOMPARE(t.line_count(), qsizetype(2 + 2 * each * 11));
        for (int i = 1; i <= each; ++i) {
            // A result below line_count counts as found.
            QVERIFY(::find_name_line(t, "和風" + QString::number(i)) < t.line_count());
            QVERIFY(::find_name_line(t, "洋風" + QString::number(i)) < t.line_count());
        }
        QCOMPARE(t.rec_lines(t.line_count() - 1), u"EOF");
        QCOMPARE(folder_entries(dir.path()), (QStringList{"kukudat2.txt", "link", "link2.txt"}));
    }
};

int main(int argc, char** argv)
{
    // Helper modes are chosen before any Qt object exists, and helper_main builds its own
    // application. Any other arguments go to QTest.
    if (argc > 1 && (qstrcmp(argv[1], "--save-many") == 0 || qstrcmp(argv[1], "--die-holding-lock") == 0))
        return helper_main(argc, argv);
    QCoreApplication app(argc, argv);
    TestRecipeFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_recipe_file.moc"
