// SPDX-License-Identifier: GPL-3.0-or-later
// Recipes in and out: our fixtures in each shape read to the fields a user
// would expect, bad input refused with a message, the preview's checks, the
// export's folder names, and every recipe of the sample file exported and
// imported into an empty file unchanged.
#include "core/listings.h"
#include "core/cp932_lookalikes.h"
#include "exchange/export_recipes.h"
#include "exchange/html_recipes.h"
#include "exchange/import_files.h"
#include "exchange/import_rows.h"
#include "exchange/schema_recipe.h"
#include "exchange/zip_archive.h"
#include "store/cp932.h"
#include "store/record.h"
#include "store/recipe_file.h"
#include "tests/exchange/expected_recipes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <iconv.h>

namespace {

// Joins the compile-time test data folder, its exchange subfolder and the name read as UTF-8.
// files and mapping pass a QString back through toUtf8, so a non-ASCII fixture name would arrive
// intact.
QString fixture(const char* name) { return QStringLiteral(KUKU_TEST_DATA "/exchange/") + QString::fromUtf8(name); }

// Splits the imported body at CRLF, the separator the importer stores its lines with. An empty
// body gives a list of one empty string, not an empty list, which yield_out allows for when it
// compares.
QStringList body(const RecipeFields& f) { return f.body.split(QStringLiteral("\r\n")); }

// Reads text as a JSON file whatever it looks like. t.json is the name the reasons begin with,
// which reasons_in_japanese and bounds check with startsWith.
ImportRead read_json_text(const QString& json)
{
    return read_import_bytes(json.toUtf8(), ImportFormat::Json, QStringLiteral("t.json"));
}

// A zip of `count` recipes in folders r000/ r001/ ..., each of its own size.
QByteArray numbered_zip(int count, int big = -1)
{
    // Each entry's data is a minimal Recipe object naming its dish, followed by space padding that
    // the JSON reader must skip.
    QList<ZipEntry> entries;
    // The entries are written in index order, so archive order, folder order and recipe order all
    // agree for the readers under test.
    for (int i = 0; i < count; ++i) {
        // Names differ in length as well as number: i % 7 long-vowel marks follow the number, so i
        // = 9 gives 料理9 and two marks. zip_recipes_in_order recomputes the same expression to
        // check each name.
        const QString name = QStringLiteral("料理%1").arg(i) + QString(i % 7, u'ー');
        // Padding of 40 + i % 13 spaces gives neighbouring entries different sizes, e.g. 49 spaces
        // for i = 9 and 41 for i = 14. The entry at index big gets 5000, more than the 4096
        // max_entry that zip_threads_agree sets. The default -1 matches no index.
        const QByteArray pad(i == big ? 5000 : 40 + i % 13, ' ');
        // Zero-padding keeps every folder name three digits long, r000 to r299. No entry name is
        // then the tail of another, so spoil_entry's search for "r040/recipe.json" cannot land
        // inside "r140/recipe.json".
        entries.append({QStringLiteral("r%1/recipe.json").arg(i, 3, 10, QLatin1Char('0')),
                        "{\"@type\": \"Recipe\", \"name\": \"" + name.toUtf8() + "\"}" + pad});
    }
    // Only the archive bytes are kept. write_zip's error field is not looked at here.
    return write_zip(entries).bytes;
}

// English words a reason should not hold: file names (in 「」) and the
// names of formats aside.
QString english_in(QString reason)
{
    // Text inside 「」 is a file or entry name quoted back to the user, so it is removed before
    // looking for English. Otherwise a name like t.json or recipe.json would count as a word.
    reason.remove(QRegularExpression(QStringLiteral("「[^」]*」")));
    // Format names and the MB unit may appear in a Japanese reason, so each is removed as plain
    // text, wherever it stands.
    for (const char* known : {"JSON-LD", "JSON", "schema.org", "Recipe", "zip", "UTF-8", "MB"})
        reason.remove(QLatin1String(known));
    // Whatever run of three or more ASCII letters is left counts as English. "（12
    // バイト目：unexpected）" returns "unexpected". Two-letter runs are tolerated.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("[A-Za-z]{3,}")).match(reason);
    // Returns the first such word, or an empty string when the reason has none, which is what
    // reasons_in_japanese requires.
    return m.hasMatch() ? m.captured() : QString();
}

// Text in another encoding, as iconv writes it.
QByteArray in_encoding(const QString& text, const char* encoding)
{
    // iconv takes a non-const char pointer, so the UTF-8 source is held in a mutable array of its
    // own.
    QByteArray in = text.toUtf8();
    // The output is sized once, at four times the UTF-8 length plus 16 bytes. The single iconv
    // call below has to fit the whole text in that room.
    QByteArray out(in.size() * 4 + 16, '\0');
    // Converts from UTF-8 into the named encoding, e.g. "CP932", "EUC-JP", "ISO-2022-JP" or
    // "UTF-16LE" as page_encoding_data asks.
    iconv_t cd = iconv_open(encoding, "UTF-8");
    char* from = in.data();
    char* to = out.data();
    size_t left = size_t(in.size());
    size_t room = size_t(out.size());
    // One call converts the whole text and moves from, left, to and room past what it consumed and
    // wrote.
    const size_t done = iconv(cd, &from, &left, &to, &room);
    iconv_close(cd);
    // A character the target encoding lacks makes iconv return size_t(-1), and the run stops with
    // qFatal. A page that silently lost text would otherwise test the wrong thing.
    if (done == size_t(-1))
        qFatal("not in %s", encoding);
    // room is what iconv left unwritten, so subtracting it leaves exactly the converted bytes. For
    // example, 10 bytes written into a 56-byte buffer leaves room 46 and a size of 10.
    out.truncate(out.size() - qsizetype(room));
    return out;
}

// Reads a little-endian 16-bit field, the byte order zip headers use. The uchar casts stop a byte
// of 0x80 or more from sign-extending into the high bits.
quint16 le16(const QByteArray& b, qsizetype at) { return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8); }

// Spoils the compressed bytes of the entry named name.
void spoil_entry(QByteArray& zip, const QByteArray& name)
{
    // The first occurrence of the name is taken, and in a zip written front to back each entry's
    // local header comes before its data and before the central directory that repeats the name.
    const qsizetype at = zip.indexOf(name); // in its local header, which comes first
    // In a local header the name starts at offset 30, and the extra-field length is the 16-bit
    // value just before it (offset 28). The data starts after the name and the extra field. For a
    // 14-byte name and no extra field, that is 14 bytes after the name's start.
    const qsizetype data = at + name.size() + le16(zip, at - 2);
    // XOR-ing the first four data bytes changes the compressed content but leaves every header and
    // length untouched. The directory still lists the entry and the other entries still read,
    // while this one should fail as damaged.
    for (int i = 0; i < 4; ++i)
        zip[data + i] = char(zip[data + i] ^ 0x5A);
}

// Renames the only entry to raw bytes of the same length, without the
// UTF-8 mark, as an archiver on Japanese Windows writes it.
QByteArray renamed_zip(const QByteArray& raw)
{
    // The placeholder has exactly as many bytes as the raw name, so replacing it later changes no
    // stored name length or entry offset.
    const QByteArray placeholder = QByteArray(raw.size(), 'x');
    // The placeholder is all 'x', so write_zip stores a plain ASCII name that can be found byte
    // for byte below.
    QByteArray zip = write_zip({{QString::fromLatin1(placeholder), "{\"@type\": \"Recipe\", \"name\": \"鍋\"}"}}).bytes;
    // The name is stored twice, in the local header and in the central directory, and both copies
    // are replaced in place at the same length.
    for (qsizetype at = zip.indexOf(placeholder); at >= 0; at = zip.indexOf(placeholder, at + 1))
        zip.replace(at, raw.size(), raw);
    // General purpose flag bit 11 off, in the local header and the directory.
    zip[7] = char(zip[7] & ~0x08);
    // The central directory header is found by its PK\x01\x02 signature. Its flags are the field
    // at offset 8, so bit 11 sits in byte 9.
    const qsizetype central = zip.indexOf("PK\x01\x02");
    // Clearing the mark in both headers leaves a reader that trusts either copy with raw bytes
    // only, as the zip_names_without_utf8_mark rows intend.
    zip[central + 9] = char(zip[central + 9] & ~0x08);
    return zip;
}

// The lines under a heading of a body, up to the next blank line.
QStringList under(const QStringList& body, const QString& heading)
{
    // Only the first line equal to the heading counts. A second section under the same heading is
    // never reached.
    const qsizetype at = body.indexOf(heading);
    // A missing heading gives a one-line marker naming it instead of an empty list. An expected
    // empty list then fails with a message that says which heading was absent.
    if (at < 0)
        return {QStringLiteral("(no %1)").arg(heading)};
    QStringList out;
    // Collects lines up to the first empty one or the end. {"作り方", "１．a", "２．b", "", "メモ"} under
    // 作り方 gives {"１．a", "２．b"}.
    for (qsizetype i = at + 1; i < body.size() && !body[i].isEmpty(); ++i)
        out << body[i];
    return out;
}

RecipeFields fields_of_json(const QString& json)
{
    // Invalid JSON makes fromJson return a null document whose object() is empty, so the mapping
    // then sees a recipe with no fields at all.
    return fields_from_schema(QJsonDocument::fromJson(json.toUtf8()).object());
}

LineTable table_with(const QStringList& lines)
{
    // An empty LineTable is filled from bytes, so each test works on a data file image and never
    // on disk.
    LineTable t;
    // The lines go between an empty first line and a closing EOF line, joined and ended with CRLF,
    // and are encoded to code page 932 before the table takes them. Callers pass records as a 料理名
    // line followed by its name, then the other headings with their values.
    t.assign(
        cp932_encode((QStringList{QString()} + lines + QStringList{QStringLiteral("EOF")}).join(QStringLiteral("\r\n"))
                     + QStringLiteral("\r\n"))
            .bytes);
    return t;
}

} // namespace

// Under Qt Test each private slot runs as one test function. A slot named X_data fills a table
// whose rows run X once each, with QFETCH reading that row's columns.
class TestExchange : public QObject {
    Q_OBJECT
private slots:
    void files_data()
    {
        // file is the fixture's name under the test data's exchange folder.
        QTest::addColumn<QString>("file");
        // names lists the recipe names expected, in order, and is empty for a file that must be
        // refused.
        QTest::addColumn<QStringList>("names");
        // error is a fragment the refusal must contain. An empty error means the read must report
        // no error at all.
        QTest::addColumn<QString>("error");
        QTest::newRow("page, @graph, UTF-8") << "page_graph_utf8.html" << QStringList{"鶏の照り焼き"} << "";
        QTest::newRow("page, Shift_JIS") << "page_sjis.html" << QStringList{"さばの味噌煮"} << "";
        QTest::newRow("array") << "recipes_array.json" << QStringList{"パンケーキ", "トマトスープ🍅", "12345"} << "";
        QTest::newRow("{recipes: [...]}") << "recipes_wrapped.json" << QStringList{"野菜炒め"} << "";
        // The archive holds folders and an entry whose path climbs with "..". It must still be
        // read where it stands, giving its recipe third, and never written out.
        QTest::newRow("folder zip, .. read in place")
            << "folders.zip" << QStringList{"親子丼", "ぬか漬け", "変な場所"} << "";
        // The refusal names the file between 「」, so the expected fragment includes the fixture's
        // own name.
        QTest::newRow("malformed JSON") << "broken.json" << QStringList{} << "「broken.json」は JSON として読めません";
        QTest::newRow("page without a recipe")
            << "no_recipe.html" << QStringList{} << "「no_recipe.html」のページにレシピのデータ";
        // A file named .zip whose bytes are no archive is refused with the broken-zip reason.
        QTest::newRow("not a zip") << "not_a_zip.zip" << QStringList{} << "zipファイルではないか、壊れています";
        // One unreadable entry refuses the whole archive, naming that entry, and no recipe is
        // kept.
        QTest::newRow("zip with a broken entry")
            << "bad_entry.zip" << QStringList{} << "「b/recipe.json」は JSON として読めません";
    }
    void files()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, names);
        QFETCH(QString, error);
        // Run where a ".." entry would land if anything were extracted.
        QTemporaryDir scratch;
        // Moves the process's working directory into the scratch folder before creating the nested
        // path under it.
        QDir::setCurrent(scratch.path() + "/");
        // Creates a/b inside scratch so the working directory can sit two levels down.
        QDir(scratch.path()).mkpath("a/b");
        // From scratch/a/b, an entry climbing two levels with ".." would be written into scratch
        // itself, where the last two checks look for it.
        QDir::setCurrent(scratch.path() + "/a/b");
        // read_import_file picks the format from the file, so this also checks that each fixture's
        // shape is recognised.
        const ImportRead r = read_import_file(fixture(file.toUtf8().constData()));
        QStringList got;
        for (const ImportedRecipe& recipe : r.recipes)
            got << recipe.fields.name;
        // Names are compared as an ordered list, so recipes returned in another order fail as
        // surely as lost ones.
        QCOMPARE(got, names);
        // A row expecting success wants the error exactly empty. A row expecting failure only
        // wants the fragment, and prints the whole error if it is absent.
        if (error.isEmpty())
            QCOMPARE(r.error, QString());
        else
            QVERIFY2(r.error.contains(error), qPrintable(r.error));
        // Nothing may have been written outside the working directory: no file named outside
        // exists in scratch.
        QVERIFY(!QFile::exists(scratch.path() + "/outside"));
        // Scratch must still hold only the folder a that the test made, so no entry was extracted
        // anywhere above a/b.
        QCOMPARE(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"a"});
    }

    // The fields each shape maps to, body line by line.
    void mapping_data()
    {
        // file names the fixture to read.
        QTest::addColumn<QString>("file");
        // index picks one recipe of a file that holds several.
        QTest::addColumn<int>("index");
        // fields holds name, genre, kind, method and calories, the order mapping builds its list
        // in.
        QTest::addColumn<QStringList>("fields");
        // body holds the expected body lines, compared one by one.
        QTest::addColumn<QStringList>("body");
        // The expected body comes from graph_page_body, the list the window's end-to-end test also
        // reads, so both tests expect one result for this page. Calories keep their words: 約
        // 1,050.
        QTest::newRow("graph page: sections, 主菜 of chicken, time, url")
            << "page_graph_utf8.html" << 0 << QStringList{"鶏の照り焼き", "和食", "肉料理", "焼く", "約 1,050"}
            << graph_page_body();
        // Steps that arrive as one string are split into numbered lines. A wave dash in 10～15分
        // arrives as the full-width tilde that code page 932 can store.
        QTest::newRow("Shift_JIS page: steps in one string, WAVE DASH")
            << "page_sjis.html" << 0 << QStringList{"さばの味噌煮", "和食", "魚貝料理", "煮る", "280"}
            << QStringList{"分量",
                           "＜４人分＞",
                           "",
                           "材料",
                           "さば　2切れ",
                           "みそ　大さじ2",
                           "しょうが　1かけ",
                           "",
                           "作り方",
                           "１．鍋に煮汁を煮立てる。",
                           "２．さばを入れて10～15分煮る。",
                           "３．みそを溶き入れる。"};
        // A page whose title precedes its charset meta must still be decoded right, or the name
        // would come out garbled. The circled ① is kept in ingredients and steps alike.
        QTest::newRow("Shift_JIS page, its title before its meta: ①, WAVE DASH")
            << "page_sjis_title_first.html" << 0
            << QStringList{"簡単15分！豚こまのしょうが焼き", "和食", "肉料理", "その他", ""}
            << QStringList{"分量",
                           "＜２人分＞",
                           "",
                           "材料",
                           "豚こま切れ肉　200g",
                           "玉ねぎ　1/2個",
                           "①しょうゆ　大さじ2",
                           "①みりん　大さじ2",
                           "①おろししょうが　小さじ1～2",
                           "",
                           "作り方",
                           "１．玉ねぎは薄切りにする。①は合わせておく。",
                           "２．豚肉と玉ねぎを炒め、①を加えて煮からめる。"};
        // With no charset declared anywhere, the encoding is judged from the bytes, and EUC-JP
        // text must come out readable.
        QTest::newRow("EUC-JP page declaring no charset")
            << "page_eucjp_no_charset.html" << 0 << QStringList{"かぼちゃの煮物", "和食", "野菜料理", "煮る", ""}
            << QStringList{"分量",
                           "＜４人分＞",
                           "",
                           "材料",
                           "かぼちゃ　1/4個",
                           "砂糖　大さじ2",
                           "しょうゆ　大さじ1と1/2",
                           "水　200ml",
                           "",
                           "作り方",
                           "１．かぼちゃは種を取り、ひと口大に切って面取りする。",
                           "２．鍋に皮を下にして並べ、水と砂糖を入れて落としぶたをし、中火で10分煮る。",
                           "３．しょうゆを加え、汁けが少なくなるまで煮含める。"};
        // A page with microdata and no JSON-LD fills the same fields: nutrition nested inside the
        // item gives calories 85, ideographic spaces in ingredients stay, markup is removed from
        // the text.
        QTest::newRow("microdata only: nested nutrition, time, ideographic spaces kept, markup dropped")
            << "page_microdata.html" << 0 << QStringList{"ほうれん草のごま和え", "和食", "野菜料理", "その他", "85"}
            << QStringList{"分量",
                           "＜２人分＞",
                           "",
                           "材料",
                           "ほうれん草　1わ",
                           "白すりごま　大さじ2",
                           "しょうゆ　小さじ2",
                           "",
                           "作り方",
                           "１．ほうれん草は塩を入れた湯でさっとゆで、水にとって絞る。",
                           "２．4cm長さに切り、ごまとしょうゆで和える。",
                           "",
                           "メモ",
                           "すりごまたっぷり、5分でできる副菜です。",
                           "合計時間：10分"};
        // A JSON-LD block with a stray ; after the value, wrapped in a comment, still gives its
        // recipe. The body then has no yield section at all.
        QTest::newRow("JSON-LD with a ; after it, in a comment")
            << "page_jsonld_junk.html" << 0 << QStringList{"肉じゃが", "和食", "肉料理", "その他", ""}
            << QStringList{"材料",
                           "牛こま切れ肉　150g",
                           "じゃがいも　3個",
                           "",
                           "作り方",
                           "１．材料を炒め、だしと調味料で煮る。"};
        // English words for genre, kind and method are mapped to ours. Fractions and minus signs
        // become storable characters, nested ingredient arrays are flattened, and a bare number
        // ingredient becomes the line "3".
        QTest::newRow("array: English words, fractions, minus, nested arrays, a number")
            << "recipes_array.json" << 0 << QStringList{"パンケーキ", "洋食", "デザート", "焼く", "250"}
            << QStringList{"分量",
                           "＜４人分＞",
                           "",
                           "材料",
                           "小麦粉　150g",
                           "牛乳　1/2カップ",
                           "砂糖　大さじ1と1/3",
                           "3",
                           "",
                           "作り方",
                           "１．混ぜる。",
                           "２．焼く。－ 裏返す。"};
        // Keywords alone give genre and kind. A name with an emoji is kept as read here; only the
        // checks decide whether it can be stored.
        QTest::newRow("array: keywords only")
            << "recipes_array.json" << 1 << QStringList{"トマトスープ🍅", "洋食", "スープ類", "その他", ""}
            << QStringList{"材料", "トマト　2個", "", "作り方", "１．煮る。"};
        // A numeric name reads as the text 12345. Calories given in a list read as 12.5, and a
        // yield in words is kept as written inside ＜＞.
        QTest::newRow("array: number name, calories in a list, yield as words")
            << "recipes_array.json" << 2 << QStringList{"12345", "その他", "その他", "その他", "12.5"}
            << QStringList{"分量", "＜ひと鍋＞", "", "材料", "塩", "こしょう"};
        // Within a zip recipe, the description gives both a メモ section and a 注意 section, each
        // after an empty line.
        QTest::newRow("zip: memo and cautions from the description")
            << "folders.zip" << 0 << QStringList{"親子丼", "和食", "ご飯類", "煮る", "650"}
            << QStringList{"分量",
                           "＜２人分＞",
                           "",
                           "材料",
                           "鶏もも肉　１５０ｇ",
                           "卵　３個",
                           "",
                           "作り方",
                           "１．煮る。",
                           "２．卵でとじる。",
                           "",
                           "メモ",
                           "三つ葉をのせる。",
                           "",
                           "注意",
                           "卵は半熟で。"};
        // The wrapper's recipes list is read without any @type. An English cooking method maps to
        // 炒める, and genre falls back to その他.
        QTest::newRow("recipes wrapper: no type, English method")
            << "recipes_wrapped.json" << 0 << QStringList{"野菜炒め", "その他", "野菜料理", "炒める", ""}
            << QStringList{"材料", "キャベツ　1/4個", "", "作り方", "１．炒める。"};
    }
    void mapping()
    {
        QFETCH(QString, file);
        QFETCH(int, index);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, body);
        // The same reader as a user's file open, so mapping failures show up exactly as they would
        // in use.
        const ImportRead r = read_import_file(fixture(file.toUtf8().constData()));
        // A file that gave fewer recipes than index fails here, printing the reader's error,
        // rather than reading past the list.
        QVERIFY2(index < r.recipes.size(), qPrintable(r.error));
        const RecipeFields& f = r.recipes[index].fields;
        // The five fields are compared as one list, so a mismatch prints every field at once.
        QCOMPARE((QStringList{f.name, f.genre, f.kind, f.method, f.calories}), fields);
        // The :: prefix is needed: the QFETCH above declares a local named body that hides the
        // helper.
        QCOMPARE(::body(f), body);
    }

    // Odd JSON never crashes and each odd value reads as a user would expect,
    // or its row says why it will not be added.
    void odd_values_data()
    {
        // json is the whole document, read as a JSON file named t.json.
        QTest::addColumn<QString>("json");
        // name is the name field the reader must produce.
        QTest::addColumn<QString>("name");
        // calories is the calories field the reader must produce.
        QTest::addColumn<QString>("calories");
        // reason is a fragment of why the row will not be added. An empty reason means the row
        // must be addable.
        QTest::addColumn<QString>("reason");
        // With the key twice in one object, the row expects the second value. Nothing about that
        // is refused.
        QTest::newRow("duplicate keys: the last one") << R"({"@type":"Recipe","name":"前","name":"後"})"
                                                      << "後"
                                                      << ""
                                                      << "";
        // A numeric calorie value becomes its decimal text, 350.
        QTest::newRow("calories as a number") << R"({"@type":"Recipe","name":"a","nutrition":{"calories":350}})"
                                              << "a"
                                              << "350"
                                              << "";
        // Words are kept as written rather than dropped.
        QTest::newRow("calories as words, as written") << R"({"@type":"Recipe","name":"a","nutrition":{"calories":"多め"}})"
                                           << "a"
                                           << "多め"
                                           << "";
        // Only one trailing kcal is taken off, so "510kcal kcal" leaves "510kcal".
        QTest::newRow("calories: one kcal taken off") << R"({"@type":"Recipe","name":"a","nutrition":{"calories":"510kcal kcal"}})"
                                           << "a"
                                           << "510kcal"
                                           << "";
        // Full-width digits and separators, and an upper-case unit, still read as a plain number:
        // "１，２００ KCAL" gives 1200.
        QTest::newRow("calories: a plain number plainly") << R"({"@type":"Recipe","name":"a","nutrition":{"calories":"１，２００ KCAL"}})"
                                           << "a"
                                           << "1200"
                                           << "";
        // A name buried in nested arrays is found at any depth.
        QTest::newRow("nested arrays as name") << R"({"@type":"Recipe","name":[[["深い"]]]})"
                                               << "深い"
                                               << ""
                                               << "";
        // An object cannot be a name: the name field is empty and the row is refused for having no
        // name.
        QTest::newRow("object as name") << R"({"@type":"Recipe","name":{"x":1}})"
                                        << ""
                                        << ""
                                        << "料理名がありません";
        // The JSON \n becomes a CRLF inside the name field, and the check refuses a name that
        // spans lines.
        QTest::newRow("name with a line break") << R"({"@type":"Recipe","name":"一行目\n二行目"})"
                                                << "一行目\r\n二行目"
                                                << ""
                                                << "料理名に改行があります";
        // A 10,000-character name is read whole and refused only at the check, whose reason states
        // the 100-character limit.
        QTest::newRow("name 10,000 characters")
            << QString(R"({"@type":"Recipe","name":"%1"})").arg(QString(10000, u'あ')) << QString(10000, u'あ') << ""
            << "料理名が長すぎます（100文字まで）";
        // The name EOF is refused, the same word table_with writes as a data file image's last
        // line.
        QTest::newRow("name EOF") << R"({"@type":"Recipe","name":"EOF"})"
                                  << "EOF"
                                  << ""
                                  << "「料理名」を「EOF」にすることはできません";
        // An ingredient consisting only of the heading word that precedes each name in a data file
        // is refused, and the reason says which body line it is.
        QTest::newRow("a body line 料理名") << R"({"@type":"Recipe","name":"a","recipeIngredient":["料理名"]})"
                                            << "a"
                                            << ""
                                            << "行目が「料理名」だけになっています";
        // An emoji is outside code page 932, so without consent the row is refused. The reason
        // names the character and its code point.
        QTest::newRow("emoji") << R"({"@type":"Recipe","name":"a","description":"おいしい😋"})"
                               << "a"
                               << ""
                               << "保存できない文字があります：😋（U+1F60B）";
        // A soft hyphen, zero-width space and byte-order mark are dropped while reading, so
        // nothing unsavable is left and the row adds without consent.
        QTest::newRow("invisible characters dropped, nothing to replace")
            << "{\"@type\":\"Recipe\",\"name\":\"ロール\u00ADキャベツ\",\"recipeIngredient\":[\"キャ\u00ADベツ\u200B\uFEFF\"]}"
            << "ロールキャベツ"
            << ""
            << "";
        // @type may be a list, and a full schema.org address in that list counts as Recipe. The
        // top-level array gives one recipe.
        QTest::newRow("type as a URL in an array") << R"([{"@type":["Thing","http://schema.org/Recipe"],"name":"b"}])"
                                                   << "b"
                                                   << ""
                                                   << "";
    }
    void odd_values()
    {
        QFETCH(QString, json);
        QFETCH(QString, name);
        QFETCH(QString, calories);
        QFETCH(QString, reason);
        // Every row reads without a file error. Refusals in this table come only from the checks.
        const ImportRead r = read_json_text(json);
        QCOMPARE(r.error, QString());
        // Each document holds exactly one recipe, so checks[0] below is that recipe's row.
        QCOMPARE(r.recipes.size(), 1);
        QCOMPARE(r.recipes[0].fields.name, name);
        QCOMPARE(r.recipes[0].fields.calories, calories);
        // An empty table holds no stored names, so no row is refused as a duplicate of the file.
        const LineTable empty;
        ImportChecker checker(empty);
        // false withholds consent to replace unsavable characters. row_checks shows that with true
        // the same row would be added with 〓.
        const QList<RowCheck> checks = checker.check(rows_of(r.recipes), false);
        // An empty reason requires an addable row. Otherwise the reason must contain the fragment,
        // and is printed if not.
        QVERIFY2(reason.isEmpty() ? checks[0].will_add : checks[0].reason.contains(reason),
                 qPrintable(checks[0].reason));
    }

    void lookalikes_data()
    {
        // in is the text as a page might give it.
        QTest::addColumn<QString>("in");
        // out is the same text after mapping to code page 932 lookalikes.
        QTest::addColumn<QString>("out");
        // The wave dash becomes the full-width tilde.
        QTest::newRow("wave dash") << "2〜3"
                                   << "2～3";
        // The minus sign becomes the full-width hyphen-minus.
        QTest::newRow("minus sign") << "−5℃"
                                    << "－5℃";
        // Vulgar fractions are spelled out with a slash.
        QTest::newRow("fractions") << "½ ⅓ ¼ ¾"
                                   << "1/2 1/3 1/4 3/4";
        // A digit directly before a fraction gets と between them, so 1½ reads 1と1/2, not 11/2.
        QTest::newRow("mixed number") << "大さじ1½"
                                      << "大さじ1と1/2";
        // The no-break space becomes a plain space, and the zero-width space is dropped.
        QTest::newRow("no-break space, zero width") << "塩\u00A0少々\u200B"
                                                    << "塩 少々";
        // A kana followed by a combining voiced mark becomes the single precomposed kana.
        QTest::newRow("decomposed kana") << "か\u3099"
                                         << "が";
        // A bullet becomes the katakana middle dot.
        QTest::newRow("bullet") << "•材料"
                                << "・材料";
        // Each invisible character in the row is dropped, wherever it stands in the text.
        QTest::newRow("soft hyphen, joiners, marks, a BOM inside")
            << "ハンバー\u00ADグ\u200C\u200D\u2060\u200E\uFEFF\u2062弁当"
            << "ハンバーグ弁当";
        // An emoji has no lookalike and passes through unchanged. Refusing it or replacing it with
        // 〓 is the checks' job.
        QTest::newRow("emoji stays") << "🍅"
                                     << "🍅";
    }
    void lookalikes()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        // Only the mapping function is exercised, with no reading or checks around it.
        QCOMPARE(map_cp932_lookalikes(in), out);
    }

    // Every reason a user reads is Japanese: the parser's, libzip's and the
    // system's own words never show through.
    void reasons_in_japanese_data()
    {
        // bytes is the raw file content.
        QTest::addColumn<QByteArray>("bytes");
        // format is an ImportFormat held as an int, the type the column stores.
        QTest::addColumn<int>("format");
        // reason is a fragment the Japanese message must contain.
        QTest::addColumn<QString>("reason");
        // Held as an int so each row can put it in the int column.
        const int json = int(ImportFormat::Json);
        // An array missing its ] is refused with a reason naming that bracket.
        QTest::newRow("array not closed") << QByteArray("[{\"name\": \"a\"}") << json << "配列が ] で閉じていません";
        // A misspelled literal is refused as a value that cannot be read.
        QTest::newRow("illegal value") << QByteArray("{\"name\": tru}") << json << "値として読めないもの";
        // 5000 opening brackets exceed the depth the reader accepts.
        QTest::newRow("too deeply nested") << QByteArray(5000, '[') << json << "入れ子が深すぎます";
        // replace turns each non-overlapping pair of braces into a brace, a key and another brace,
        // giving 2,500 copies and deep object nesting. Only the general cannot-read reason is
        // asked for, whichever fault is met first.
        QTest::newRow("object too deeply nested")
            << QByteArray(5000, '{').replace("{{", "{\"a\":{") << json << "JSON として読めません";
        // A missing colon after a key is named as such.
        QTest::newRow("missing colon") << QByteArray("{\"name\" \"a\"}") << json << "名前のあとに : がありません";
        // A string with no closing quote is named as such.
        QTest::newRow("string not closed") << QByteArray("{\"name\": \"a}") << json << "文字列が \" で閉じていません";
        // Text after a complete value is refused as extra characters.
        QTest::newRow("garbage after") << QByteArray("{\"name\": \"a\"} x") << json << "余計な文字";
        // The bytes start with a local header signature, so they are taken as a zip, yet the rest
        // is no archive. The reason ends in an opening bracket, so it must carry a detail.
        QTest::newRow("not a zip") << QByteArray("PK\x03\x04 not really a zip at all, only bytes")
                                   << int(ImportFormat::Zip) << "zipファイルではないか、壊れています（";
        // Three entries, each with 200 spaces before its object, are built so that the middle one
        // can be damaged.
        QList<ZipEntry> entries;
        for (int i = 0; i < 3; ++i)
            entries.append({QStringLiteral("r%1/recipe.json").arg(i), QByteArray(200, ' ') + "{\"name\": \"x\"}"});
        // Written fresh, the archive reads cleanly until spoil_entry damages one entry's data.
        QByteArray broken = write_zip(entries).bytes;
        // Only r1's data is spoiled, so the reason must name that middle entry.
        spoil_entry(broken, "r1/recipe.json");
        QTest::newRow("broken entry") << broken << int(ImportFormat::Zip) << "「r1/recipe.json」が壊れています（";
    }
    void reasons_in_japanese()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, format);
        QFETCH(QString, reason);
        // The format is forced, not sniffed, so each row tests the reader it names.
        const ImportRead r = read_import_bytes(bytes, ImportFormat(format), QStringLiteral("t.json"));
        // A refused file keeps no recipe, even one read before the fault.
        QVERIFY(r.recipes.isEmpty());
        // Every reason starts with the file's name in 「」, the form english_in strips before
        // looking for words.
        QVERIFY2(r.error.startsWith(QStringLiteral("「t.json」")), qPrintable(r.error));
        QVERIFY2(r.error.contains(reason), qPrintable(r.error));
        // Any English word left over means a parser's, libzip's or the system's own message leaked
        // into what the user reads.
        QVERIFY2(english_in(r.error).isEmpty(), qPrintable(r.error));
    }

    // An array of recipes is read a member at a time; it is refused where
    // the whole document would be, at the same byte, and reads the same
    // recipes otherwise.
    void json_array_as_stream_data()
    {
        // json is a document whose top level is an array.
        QTest::addColumn<QByteArray>("json");
        // recipes is the count expected, or -1 for a document that must be refused.
        QTest::addColumn<int>("recipes");
        // One complete Recipe object, reused as a member in each row.
        const QByteArray a = R"({"@type": "Recipe", "name": "a"})";
        // Members that are not recipes (a number, a string, null, an empty object) are skipped. A
        // recipe inside a nested array still counts, giving 2.
        QTest::newRow("two, other members between") << "[" + a + ", 1, \"x\", null, [" + a + "], {}]" << 2;
        QTest::newRow("spaces everywhere") << " \r\n[ " + a + " ,\t" + a + " ] \n" << 2;
        // The string holds ], }, an escaped quote, [, { and a comma. A splitter that counted
        // brackets inside strings would end the member early.
        QTest::newRow("strings with brackets")
            << QByteArray("[{\"@type\": \"Recipe\", \"name\": \"a]}\\\"[{,\"}]") << 1;
        // An empty array is valid JSON, gives no recipes, and is still reported, because
        // json_array_as_stream ties an error to zero recipes.
        QTest::newRow("empty") << QByteArray("[]") << 0;
        // Each row from here is invalid JSON: its member-by-member reading must fail at the same
        // place as Qt's whole-document parse.
        QTest::newRow("comma missing") << "[" + a + " " + a + "]" << -1;
        QTest::newRow("comma at the end") << "[" + a + ",]" << -1;
        QTest::newRow("comma at the start") << "[," + a + "]" << -1;
        QTest::newRow("not closed") << "[" + a + ", " + a << -1;
        QTest::newRow("member not closed") << "[" + a + ", {\"name\": \"b\"" << -1;
        // A bad literal between two good members refuses the whole file, including the recipe
        // before it.
        QTest::newRow("bad scalar member") << "[" + a + ", tru, " + a + "]" << -1;
        QTest::newRow("bad inside a member") << "[" + a + ", {\"name\" 1}]" << -1;
        // A ] where the object needed its } is a crossed bracket, not a complete member.
        QTest::newRow("brackets crossed") << "[" + a + ", {\"name\": [1}]]" << -1;
        QTest::newRow("garbage after") << "[" + a + "] x" << -1;
        // A second top-level array after the first is extra text.
        QTest::newRow("a second array after") << "[" + a + "][" + a + "]" << -1;
    }
    void json_array_as_stream()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, recipes);
        // Qt's own whole-document parse is the reference: its verdict and offset.
        QJsonParseError whole;
        QJsonDocument::fromJson(json, &whole);
        // The importer reads the same bytes member by member.
        const ImportRead r = read_import_bytes(json, ImportFormat::Json, QStringLiteral("t.json"));
        // A refusal row needs both readers to fail, with nothing kept.
        if (recipes < 0) {
            QVERIFY(whole.error != QJsonParseError::NoError);
            QVERIFY(r.recipes.isEmpty());
            // The byte named is the whole document's parser's, or one
            // before it (that parser names the byte after a bad word).
            const QRegularExpressionMatch m
                = QRegularExpression(QStringLiteral("^「t.json」は JSON として読めません（(\\d+) バイト目："))
                      .match(r.error);
            QVERIFY2(m.hasMatch(), qPrintable(r.error));
            // Converted to 0-based, the numbering QJsonParseError::offset uses.
            const int offset = m.captured(1).toInt() - 1;
            // Qt names the byte after a bad word, so the importer's offset may equal Qt's or be
            // one less. If Qt says 17, the message may say byte 17 or 18.
            QVERIFY2(offset <= whole.offset && offset >= whole.offset - 1,
                     qPrintable(r.error + " / " + whole.errorString() + " at " + QString::number(whole.offset + 1)));
            return;
        }
        // Rows with a count must be valid JSON as a whole as well.
        QCOMPARE(whole.error, QJsonParseError::NoError);
        QCOMPARE(r.recipes.size(), recipes);
        // The error is empty exactly when some recipe was found, so an empty array reports having
        // none.
        QCOMPARE(r.error.isEmpty(), recipes > 0);
    }

    // A page is read whole or refused, naming the line where the parser
    // stopped: never the recipes before a fault it could not get past.
    void page_whole_or_refused_data()
    {
        // page is the whole HTML file's bytes.
        QTest::addColumn<QByteArray>("page");
        // recipes is the number of recipes expected.
        QTest::addColumn<int>("recipes");
        // error is the exact error expected, empty for none.
        QTest::addColumn<QString>("error");
        // One JSON-LD recipe block ending in a newline, so each copy adds one line to the page.
        const QByteArray a = "<script type=\"application/ld+json\">{\"@type\":\"Recipe\",\"name\":\"a\"}</script>\n";
        // The head declares UTF-8, so the rows test parsing, not encoding.
        const QByteArray head = "<html><head><meta charset=\"utf-8\"></head><body>\n";
        QTest::newRow("whole") << head + a + a + "</body></html>" << 2 << "";
        // An unclosed comment after </html> loses no recipe: both are still read.
        QTest::newRow("a comment left open at the end") << head + a + a + "</body></html><!-- the end" << 2 << "";
        // A block after the closing tags is still read.
        QTest::newRow("text after the end") << head + a + "</body></html>\n" + a << 2 << "";
        QTest::newRow("a NUL byte in a paragraph on line 3")
            << "<html><body>\n" + a + QByteArray("<p>\0</p>\n", 9) + a << 0
            << "「p.html」のページは 3 行目から先を読めません（HTML として読めない文字か書き方があります）。";
        QTest::newRow("not the charset it declares")
            << "<html><head><meta charset=\"shift_jis\"></head><body>\n" + a + "<p>\xE9\x8D\x8B\x22</p>\n" + a << 0
            << "「p.html」のページは 3 行目から先を読めません（HTML として読めない文字か書き方があります）。";
    }
    void page_whole_or_refused()
    {
        QFETCH(QByteArray, page);
        QFETCH(int, recipes);
        QFETCH(QString, error);
        // The file name p.html is what the expected messages quote.
        const ImportRead r = read_import_bytes(page, ImportFormat::Html, QStringLiteral("p.html"));
        // The error is compared whole, so the line number and wording must match exactly.
        QCOMPARE(r.error, error);
        QCOMPARE(r.recipes.size(), recipes);
    }

    // A page is read in the encoding a browser would read it in: its
    // byte-order mark, the headers saved with it, a meta in its first
    // 1,024 bytes wherever it stands there (not in a comment, not a
    // content without its http-equiv), else what its bytes look like.
    void page_encoding_data()
    {
        // page is the raw bytes in whatever encoding the row builds.
        QTest::addColumn<QByteArray>("page");
        // Enough Japanese text for the bytes to show their encoding when nothing declares one.
        const QString recipe = QStringLiteral(
            "<script type=\"application/ld+json\">{\"@type\":\"Recipe\",\"name\":\"ぶり大根の煮物\"}</script>\n"
            "<p>寒い日にうれしい、ぶりのあらと大根をじっくり煮た、昔ながらのおかずです。</p>\n");
        // The description repeats its sentence 24 times, so a meta placed after it starts well
        // past the first 1,024 bytes.
        const QString long_head
            = QStringLiteral("<meta name=\"description\" content=\"%1\">\n")
                  .arg(QStringLiteral("旬のぶりと大根を使った、家庭で作りやすい煮物のレシピです。").repeated(24));
        // The title comes first and the Shift_JIS meta follows it, within the first 1,024 bytes.
        // The page is encoded as CP932.
        QTest::newRow("Shift_JIS, the title before the meta")
            << in_encoding("<html><head><title>ぶり大根の煮物｜冬のおかず</title>\n"
                           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\n"
                               + recipe,
                           "CP932");
        // The meta lies outside the scanned bytes, so EUC-JP is found from the text rather than
        // the meta's shift_jis being used.
        QTest::newRow("a meta past the first 1,024 bytes is not read: EUC-JP by its bytes")
            << in_encoding("<html><head>" + long_head + "<meta charset=\"shift_jis\">\n" + recipe, "EUC-JP");
        // A content attribute naming a charset counts only with http-equiv, so this page too is
        // judged by its bytes.
        QTest::newRow("a charset in a content without http-equiv is none: EUC-JP by its bytes")
            << in_encoding("<html><head><meta content=\"text/html; charset=Shift_JIS\">\n" + recipe, "EUC-JP");
        // A meta inside a comment is ignored. The UTF-8 bytes decide.
        QTest::newRow("a meta in a comment is not read: UTF-8 by its bytes")
            << ("<!-- <meta charset=\"shift_jis\"> -->\n" + recipe).toUtf8();
        // No declaration at all: CP932 bytes must be recognised.
        QTest::newRow("Shift_JIS with no charset at all") << in_encoding("<html><head>" + recipe, "CP932");
        // No declaration at all: ISO-2022-JP's escape-coded bytes must be recognised.
        QTest::newRow("ISO-2022-JP with no charset at all") << in_encoding("<html><head>" + recipe, "ISO-2022-JP");
        // HTTP headers saved before the page declare EUC-JP and win over the meta's shift_jis.
        QTest::newRow("the headers a saved page keeps, over its meta")
            << "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=EUC-JP\r\n\r\n"
                + in_encoding("<meta charset=\"shift_jis\">\n" + recipe, "EUC-JP");
        // A UTF-8 byte-order mark wins over the meta.
        QTest::newRow("a byte-order mark, over the meta")
            << "\xEF\xBB\xBF" + ("<meta charset=\"shift_jis\">\n" + recipe).toUtf8();
        // A little-endian UTF-16 byte-order mark followed by UTF-16LE text. The page reads as
        // UTF-16 with no ASCII-compatible bytes to scan.
        QTest::newRow("UTF-16 with its mark")
            << "\xFF\xFE" + in_encoding("<meta charset=\"utf-16\">\n" + recipe, "UTF-16LE");
    }
    void page_encoding()
    {
        QFETCH(QByteArray, page);
        // Every row is HTML named p.html.
        const ImportRead r = read_import_bytes(page, ImportFormat::Html, QStringLiteral("p.html"));
        QCOMPARE(r.error, QString());
        QCOMPARE(r.recipes.size(), 1);
        // A wrong encoding would garble the name, so an exact name shows the page was decoded
        // right.
        QCOMPARE(r.recipes[0].fields.name, QStringLiteral("ぶり大根の煮物"));
    }

    // A JSON-LD block is read to the end of its first complete value, as
    // search engines read it; a block that still cannot be read is named
    // with its fault: as the page's error when it gives no recipe, not "no
    // recipe", and on each of its recipes otherwise.
    void ld_json_blocks_data()
    {
        // blocks is the script elements put inside the page's head.
        QTest::addColumn<QByteArray>("blocks");
        // names lists the recipe names expected, in order.
        QTest::addColumn<QStringList>("names");
        // error is the exact page error expected.
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("note"); // what every recipe's note begins with
        // Wraps text in a JSON-LD script element followed by a newline.
        const auto block
            = [](const QByteArray& text) { return "<script type=\"application/ld+json\">" + text + "</script>\n"; };
        // One complete recipe value, used on its own and with junk around it.
        const QByteArray a = R"({"@type":"Recipe","name":"親子丼"})";
        // A semicolon after the value is ignored.
        QTest::newRow("a ; after it") << block(a + ";") << QStringList{"親子丼"} << "" << "";
        // Two values back to back: only the first is read, so 次 is not a recipe.
        QTest::newRow("two values: the first")
            << block(a + R"({"@type":"Recipe","name":"次"})") << QStringList{"親子丼"} << "" << "";
        // An HTML comment wrapper with a //--> close is ignored around the value.
        QTest::newRow("in a comment closed by //-->")
            << block("\n<!--\n" + a + "\n//-->\n") << QStringList{"親子丼"} << "" << "";
        // The first block is no JSON, yet the recipe in the second is kept. Every kept recipe's
        // note then names the unreadable first block.
        QTest::newRow("an unreadable block beside a recipe")
            << block("{\"@type\": ,}") + block(a) << QStringList{"親子丼"} << ""
            << "「p.html」のページの 1 番目の JSON-LD は JSON として読めません";
        // The first block is a website and the second has a trailing comma. The page error names
        // the second block: counting the leading space, byte 31 is the } after that comma.
        QTest::newRow("the only block unreadable: which and why")
            << block(R"({"@type":"WebSite"})") + block(R"( {"@type":"Recipe","name":"a",})") << QStringList{}
            << "「p.html」のページの 2 番目の JSON-LD は JSON として読めません（31 "
               "バイト目：オブジェクトか配列で始まっていません）。"
            << "";
    }
    void ld_json_blocks()
    {
        QFETCH(QByteArray, blocks);
        QFETCH(QStringList, names);
        QFETCH(QString, error);
        // The blocks sit in a UTF-8 head with no body.
        const ImportRead r = read_import_bytes("<html><head><meta charset=\"utf-8\">\n" + blocks + "</head></html>",
                                               ImportFormat::Html, QStringLiteral("p.html"));
        // note is read after the import. QFETCH only needs to come before the variable is used.
        QFETCH(QString, note);
        QStringList got;
        for (const ImportedRecipe& recipe : r.recipes) {
            got << recipe.fields.name;
            // With no expected note a recipe must carry none. Otherwise each recipe's note must
            // start with it.
            QVERIFY2(note.isEmpty() ? recipe.note.isEmpty() : recipe.note.startsWith(note), qPrintable(recipe.note));
        }
        QCOMPARE(got, names);
        // The error is compared whole, so it is empty whenever a recipe was found.
        QCOMPARE(r.error, error);
        // The note reaches the preview's row.
        for (const ImportRow& row : rows_of(r.recipes))
            QVERIFY(note.isEmpty() || row.note.endsWith(QStringLiteral("ほかの部分から読めました。")));
    }

    // Microdata is read into the same mapping as JSON-LD: where the page
    // holds no JSON-LD recipe, wherever its items stand, and bounded.
    void microdata_data()
    {
        // body is the markup placed between the head and </html>.
        QTest::addColumn<QByteArray>("body");
        // names lists the recipe names expected, in order.
        QTest::addColumn<QStringList>("names");
        // error is the exact page error expected.
        QTest::addColumn<QString>("error");
        // A minimal microdata Recipe item holding only its name.
        const QByteArray recipe
            = R"(<div itemscope itemtype="https://schema.org/Recipe"><h2 itemprop="name">筑前煮</h2></div>)";
        // The item gives the name from its itemprop.
        QTest::newRow("a recipe") << recipe << QStringList{"筑前煮"} << "";
        // A recipe nested as a WebPage's mainEntity is found. Its own name is used, not the page's
        // name.
        QTest::newRow("the page's mainEntity")
            << QByteArray(R"(<body itemscope itemtype="http://schema.org/WebPage"><p itemprop="name">ページ</p>)"
                          R"(<main itemprop="mainEntity" itemscope itemtype="http://schema.org/Recipe">)"
                          R"(<h1 itemprop="name">筑前煮</h1></main></body>)")
            << QStringList{"筑前煮"} << "";
        // The same recipe in JSON-LD and microdata gives one row, not two.
        QTest::newRow("the same recipe in JSON-LD too: once")
            << R"(<script type="application/ld+json">{"@type":"Recipe","name":"筑前煮"}</script>)" + recipe
            << QStringList{"筑前煮"} << "";
        // An itemprop outside any itemscope builds no item, so the page reports no recipe data.
        QTest::newRow("a property outside any item: nothing")
            << QByteArray(R"(<h1 itemprop="name">筑前煮</h1>)") << QStringList{}
            << "「p.html」のページにレシピのデータ（JSON-LD かマイクロデータの Recipe）が見つかりません。";
        // Empty itemscope elements, one more than kMaxPageItems, are added after the recipe so the
        // page holds more items than allowed.
        QByteArray many;
        for (qsizetype i = 0; i <= kMaxPageItems; ++i)
            many += "<i itemscope></i>";
        // 200 nested, unclosed description properties inside one Recipe, followed by 200,000
        // characters. Each property's text would hold all the text within it, about 200 × 200,000
        // characters.
        QByteArray nested = R"(<div itemscope itemtype="http://schema.org/Recipe">)";
        for (int i = 0; i < 200; ++i)
            nested += "<span itemprop=\"description\">";
        // That nesting must stop at a bound, and is refused with the same too-many-items reason.
        QTest::newRow("nested properties holding the page's text many times over")
            << nested + QByteArray(200000, 'a') << QStringList{}
            << "「p.html」のページはマイクロデータの項目が多すぎて読めません（1ページに100,000個まで）。";
        // The item cap refuses the whole page: even the one real recipe is not kept.
        QTest::newRow("more items than a page may build")
            << recipe + many << QStringList{}
            << "「p.html」のページはマイクロデータの項目が多すぎて読めません（1ページに100,000個まで）。";
    }
    void microdata()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, names);
        QFETCH(QString, error);
        // The page has a UTF-8 meta, so only microdata handling is under test.
        const ImportRead r = read_import_bytes("<html><head><meta charset=\"utf-8\"></head>" + body + "</html>",
                                               ImportFormat::Html, QStringLiteral("p.html"));
        QStringList got;
        for (const ImportedRecipe& recipe : r.recipes)
            got << recipe.fields.name;
        QCOMPARE(got, names);
        // The error is compared whole.
        QCOMPARE(r.error, error);
    }

    // What one file may build is bounded, whatever its bytes: a small file
    // of many tiny recipes, of one recipe of endless lines, of endless
    // empty objects, is refused with the bound, nothing kept.
    void bounds_data()
    {
        // json is the document, read as t.json.
        QTest::addColumn<QByteArray>("json");
        // reason is a fragment of the refusal.
        QTest::addColumn<QString>("reason");
        // The smallest recipe the reader accepts.
        const QByteArray tiny = R"({"@type":"Recipe","name":"r"})";
        // The array starts with one recipe, and the loop adds kMaxImportRecipes more: one over the
        // cap.
        QByteArray many = "[" + tiny;
        for (qsizetype i = 0; i < kMaxImportRecipes; ++i)
            many += "," + tiny;
        // The array closes here, and the row copies these bytes before the next row changes many
        // in place.
        QTest::newRow("too many recipes in an array") << many + "]"
                                                      << "レシピが多すぎます（1つのファイルから100,000品まで）";
        // many.replace alters many itself, swapping each name for the number 1. The @graph form
        // must stop at the same count even with names that are not text.
        QTest::newRow("too many recipes in a graph")
            << "{\"@graph\": " + many.replace(tiny, R"({"@type":"Recipe","name":1})") + "]}"
            << "レシピが多すぎます";
        // One recipe whose ingredient list starts with one line, then grows by kMaxImportLines
        // more, one over the line cap.
        QByteArray lines = "[{\"@type\":\"Recipe\",\"name\":\"r\",\"recipeIngredient\":[\"a\"";
        for (qint64 i = 0; i < kMaxImportLines; ++i)
            lines += ",\"a\"";
        QTest::newRow("too many lines") << lines + "]}]"
                                        << "レシピの行が多すぎます";
        // The second member's name alone is kMaxImportText bytes, so the member with its key and
        // braces is longer. It is refused by position and size even though the whole file is read
        // at once.
        QTest::newRow("one member over the cap on a file read whole")
            << "[" + tiny + ", {\"name\": \"" + QByteArray(kMaxImportText, 'a') + "\"}]"
            << "2 番目の項目が大きすぎます（1項目 64 MB まで）";
        // An object holding an array of one empty object, then 500,000 more. With the outer object
        // and array that is well past 500,000 containers, though each is tiny.
        QByteArray objects = "{\"x\": [{}";
        for (int i = 0; i < 500000; ++i)
            objects += ",{}";
        QTest::newRow("too many objects in a document") << objects + "]}"
                                                        << "オブジェクトと配列が合わせて500,000個まで";
    }
    void bounds()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, reason);
        // Every row here is refused, keeping nothing, with the file name first.
        const ImportRead r = read_import_bytes(json, ImportFormat::Json, QStringLiteral("t.json"));
        QVERIFY(r.recipes.isEmpty());
        QVERIFY2(r.error.startsWith(QStringLiteral("「t.json」")), qPrintable(r.error));
        QVERIFY2(r.error.contains(reason), qPrintable(r.error));
    }

    // A file of hundreds of MB is refused before it is read.
    void huge_file()
    {
        // The temporary folder and the file in it are removed when the test returns.
        QTemporaryDir dir;
        const QString path = dir.filePath("huge.json");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Sets a length of 700 MiB (700 << 20) without writing data.
        QVERIFY(f.resize(qint64(700) << 20)); // sparse: no disk used
        f.close();
        // The file is refused by its size. The check wants the size reason and no recipes.
        const ImportRead r = read_import_file(path);
        QVERIFY2(r.error.contains("大きすぎます"), qPrintable(r.error));
        QVERIFY(r.recipes.isEmpty());
    }

    // Read on several threads, a zip gives what one reader gives: the
    // entries in order, or the first fault in the archive's order, the caps
    // on the whole counted in that order too.
    void zip_threads_agree_data()
    {
        // spoiled lists folder names whose entry data spoil_entry damages.
        QTest::addColumn<QStringList>("spoiled");
        // big is the index of the entry padded past max_entry, or -1 for none.
        QTest::addColumn<int>("big"); // an entry over the cap on one entry
        // max_total is the cap on all entries' data together.
        QTest::addColumn<qint64>("max_total");
        // error is a fragment of the error expected, empty for none.
        QTest::addColumn<QString>("error");
        // No damage and caps that hold: all 300 entries must come through.
        QTest::newRow("whole") << QStringList{} << -1 << qint64(1 << 20) << "";
        // r250 is listed first, but r040 is earlier in the archive and is the one to be named.
        QTest::newRow("broken entries") << QStringList{"r250", "r040"} << -1 << qint64(1 << 20)
                                        << "「r040/recipe.json」";
        // Entry 77 is over its cap and comes before the damaged r200, so the size reason wins.
        QTest::newRow("one entry over its cap") << QStringList{"r200"} << 77 << qint64(1 << 20) << "大きすぎます";
        // Damaged r020 comes before oversized 77, so the damage is named.
        QTest::newRow("broken before its cap")
            << QStringList{"r020"} << 77 << qint64(1 << 20) << "「r020/recipe.json」";
        // The entries are 100 to 140 bytes: the whole is over at about the 90th.
        QTest::newRow("the whole over its cap") << QStringList{"r250"} << -1 << qint64(11000) << "大きすぎます";
        // r030 is damaged before the total passes 11,000 bytes, so the damage is named even though
        // a later cap would also fail.
        QTest::newRow("broken before the whole is over")
            << QStringList{"r030"} << -1 << qint64(11000) << "「r030/recipe.json」";
    }
    void zip_threads_agree()
    {
        QFETCH(QStringList, spoiled);
        QFETCH(int, big);
        QFETCH(qint64, max_total);
        QFETCH(QString, error);
        // 300 entries make enough work for four threads to overlap.
        QByteArray zip = numbered_zip(300, big);
        for (const QString& s : spoiled)
            spoil_entry(zip, s.toUtf8() + "/recipe.json");
        ZipLimits limits;
        // 4096 is under the 5000 padding numbered_zip gives entry big, and over every other entry.
        limits.max_entry = 4096;
        limits.max_total = max_total;
        QList<ZipRead> reads;
        // The same archive is read with one thread and with four, and the two reads are compared.
        for (const int threads : {1, 4}) {
            QList<ZipEntry> entries;
            // Set if the name filter or the progress callback ever runs off the calling thread.
            bool elsewhere = false;
            QThread* const caller = QThread::currentThread();
            // Callbacks in order: the name filter, the limits, progress, a count that sizes the
            // result, and a delivery of entry k.
            ZipRead r = read_zip_each(
                zip,
                [&](const QString&) {
                    // Accepts every name, noting which thread asked.
                    elsewhere |= QThread::currentThread() != caller;
                    return true;
                },
                limits,
                [&](qint64, qint64) {
                    // Keeps reading on each progress report, noting which thread reported.
                    elsewhere |= QThread::currentThread() != caller;
                    return true;
                },
                [&](qsizetype n) { entries.resize(n); },
                [&](qsizetype k, ZipEntry&& e) {
                    // Some entries take longer, so that later ones overtake them.
                    if (threads > 1 && k % 16 == 0)
                        QThread::msleep(2);
                    // Each entry lands at its archive index k, so delivery order does not affect
                    // the result.
                    entries[k] = std::move(e);
                },
                threads);
            // Only delivery may run on worker threads. The filter and progress must stay on the
            // caller.
            QVERIFY2(!elsewhere, "want or progress called on another thread");
            // On success the delivered entries stand in for the read's result, so both reads are
            // compared the same way.
            if (r.error.isEmpty())
                r.entries = entries;
            reads << r;
        }
        // Four threads must report the same error as one, so the fault named is the earliest in
        // archive order.
        QCOMPARE(reads[1].error, reads[0].error);
        // The single-thread read is then checked against the row's expectation.
        QVERIFY2(error.isEmpty() ? reads[0].error.isEmpty() : reads[0].error.contains(error),
                 qPrintable(reads[0].error));
        // Whatever entries each read keeps must match, name and data, at each index.
        QCOMPARE(reads[1].entries.size(), reads[0].entries.size());
        for (qsizetype i = 0; i < reads[0].entries.size(); ++i) {
            QCOMPARE(reads[1].entries[i].name, reads[0].entries[i].name);
            QCOMPARE(reads[1].entries[i].data, reads[0].entries[i].data);
        }
        // A clean read yields all 300, the last being r299.
        if (error.isEmpty()) {
            QCOMPARE(reads[0].entries.size(), 300);
            QCOMPARE(reads[0].entries[299].name, QStringLiteral("r299/recipe.json"));
        }
    }

    // Through the importer (its own threads): recipes in the zip's order, and
    // of two entries that are no JSON, the first is named.
    void zip_recipes_in_order()
    {
        // The importer runs its own threads over 300 entries, and recipes must still come back in
        // archive order.
        const ImportRead r = read_import_bytes(numbered_zip(300), ImportFormat::Zip, "n.zip");
        QCOMPARE(r.recipes.size(), 300);
        for (int i : {0, 1, 150, 299}) {
            // Spot checks at the ends and the middle, with names built as numbered_zip builds
            // them.
            QCOMPARE(r.recipes[i].fields.name, QStringLiteral("料理%1").arg(i) + QString(i % 7, u'ー'));
            // A recipe's source is the archive name, a slash, and the entry's path.
            QCOMPARE(r.recipes[i].source, QStringLiteral("n.zip/r%1/recipe.json").arg(i, 3, 10, QLatin1Char('0')));
        }
        QList<ZipEntry> entries;
        // Entries 90 and 240 hold an unclosed {. Names are unpadded here: r90, not r090.
        for (int i = 0; i < 300; ++i)
            entries.append({QStringLiteral("r%1/recipe.json").arg(i), i == 240 || i == 90 ? "{" : "{\"name\": \"x\"}"});
        const ImportRead bad = read_import_bytes(write_zip(entries).bytes, ImportFormat::Zip, "b.zip");
        // r90 comes first in the archive and is named, even if r240's fault is met first on
        // another thread.
        QVERIFY2(bad.error.startsWith("「b.zip」の「r90/recipe.json」は JSON として読めません"), qPrintable(bad.error));
        // A refused archive keeps no recipes.
        QVERIFY(bad.recipes.isEmpty());
    }

    // Names without the UTF-8 mark: UTF-8 when they are valid UTF-8, else
    // code page 932, as Japanese Windows writes them (the preview shows
    // the source of each row).
    void zip_names_without_utf8_mark_data()
    {
        // raw is the name's bytes as stored in the archive.
        QTest::addColumn<QByteArray>("raw");
        // name is the name the reader must show.
        QTest::addColumn<QString>("name");
        // A CP932 name whose bytes are not valid UTF-8 must be decoded as code page 932.
        QTest::newRow("code page 932") << cp932_encode(u"肉じゃが/recipe.json").bytes << "肉じゃが/recipe.json";
        // "ソ" is 83 5C: its second byte is no separator and no yen sign.
        QTest::newRow("932, 5C as a second byte") << cp932_encode(u"ソース/表.json").bytes << "ソース/表.json";
        // UTF-8 bytes without the mark are taken as UTF-8, since they are valid UTF-8.
        QTest::newRow("UTF-8 unmarked") << QByteArray("親子丼/recipe.json") << "親子丼/recipe.json";
        // ASCII reads the same either way.
        QTest::newRow("ASCII") << QByteArray("nabe/recipe.json") << "nabe/recipe.json";
    }
    void zip_names_without_utf8_mark()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, name);
        // The entry is renamed to raw, with the UTF-8 mark cleared in both headers.
        const QByteArray zip = renamed_zip(raw);
        // Checks that the local header's mark bit is really off before reading.
        QVERIFY(!(zip[7] & 0x08));
        // The zip reader alone must decode the name.
        const ZipRead entries = read_zip(zip, [](const QString&) { return true; });
        // value(0) gives an empty entry instead of failing if the archive gave none.
        QCOMPARE(entries.entries.value(0).name, name);
        // The importer decodes the same name and reads the recipe.
        const ImportRead r = read_import_bytes(zip, ImportFormat::Zip, "w.zip");
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        const QList<ImportRow> rows = rows_of(r.recipes);
        QCOMPARE(rows.size(), 1);
        // The preview's row shows the source with the decoded name.
        QCOMPARE(rows[0].source, "w.zip/" + name);
        QCOMPARE(rows[0].fields.name, QStringLiteral("鍋"));
    }

    // The caps hold on what comes out of the zip, whatever it states.
    void zip_caps()
    {
        // Eleven entries against a cap of ten.
        QList<ZipEntry> many;
        for (int i = 0; i < 11; ++i)
            many.append({QStringLiteral("r%1/recipe.json").arg(i), "{}"});
        const ZipWrite m = write_zip(many);
        QVERIFY(m.error.isEmpty());
        ZipLimits limits;
        // Only the count is capped here. The other limits keep their defaults.
        limits.max_entries = 10;
        const ZipRead too_many = read_zip(
            m.bytes, [](const QString&) { return true; }, limits);
        // The count cap refuses the archive.
        QVERIFY2(too_many.error.contains("多すぎます"), qPrintable(too_many.error));

        // 8 MiB of spaces compresses to little, so a small file states a large output.
        const ZipWrite bomb = write_zip({{QStringLiteral("b/recipe.json"), QByteArray(8 << 20, ' ') + "{}"}});
        // The whole archive is under 64 KiB while its content is over 8 MiB.
        QVERIFY(bomb.bytes.size() < 64 << 10);
        limits = ZipLimits();
        // A total cap of 4 MiB is under the content's 8 MiB.
        limits.max_total = 4 << 20;
        const ZipRead big = read_zip(
            bomb.bytes, [](const QString&) { return true; }, limits);
        // The total cap refuses the archive, keeping nothing.
        QVERIFY2(big.error.contains("大きすぎます"), qPrintable(big.error));
        QVERIFY(big.entries.isEmpty());
        // And through the importer, with its own caps, the same zip reads.
        QCOMPARE(read_import_bytes(bomb.bytes, ImportFormat::Zip, "b.zip").error,
                 QStringLiteral("「b.zip」にレシピ（schema.org の Recipe）が見つかりません。"));
    }

    void row_checks()
    {
        // The file holds one record, 肉じゃが. Values such as 煮る are lines of the file, though not
        // names.
        const LineTable table = table_with(
            {"料理名", "肉じゃが", "ジャンル", "和食", "種別", "肉料理", "調理法", "煮る", "カロリー", "420", "分量"});
        // A ticked row from x.json with fixed genre, kind, method and no calories. Only the name
        // and body vary.
        auto row = [](const QString& name, const QString& body = QString()) {
            return ImportRow{{name, "和食", "肉料理", "煮る", "", body}, "x.json", true, {}};
        };
        // In order: a stored name, a new one, the same new one again, a wave-dash lookalike, an
        // emoji name, and a word that is a line of the file.
        QList<ImportRow> rows
            = {row("肉じゃが"), row("親子丼"), row("親子丼"), row("波〜"), row("卵🥚"), row("煮る")};
        // Appended last and unticked, so its reason is the unticked one.
        rows.append(row("外した"));
        rows.last().ticked = false;
        ImportChecker checker(table);
        // No consent to replace unsavable characters.
        QList<RowCheck> c = checker.check(rows, false);
        QStringList reasons;
        // "+" marks an addable row. Any other row shows its reason.
        for (const RowCheck& one : c)
            reasons << (one.will_add ? QStringLiteral("+") : one.reason);
        // Within the import only the second 親子丼 is refused, so the first of a pair is kept. 波〜 is
        // added, since its lookalike is no stored name.
        QCOMPARE(reasons,
                 (QStringList{"同じ料理名がデータファイルにあります", "+", "同じ料理名が取り込むレシピの中にあります",
                              "+", "保存できない文字があります：🥚（U+1F95A）",
                              // "煮る" is a line of the file: the save would refuse it.
                              "同じ料理名がデータファイルにあります", "チェックを外しました"}));
        // With consent the character becomes "〓"; names read back as stored.
        c = checker.check(rows, true);
        QVERIFY(c[4].will_add);
        // Only addable rows are batched: 親子丼, 波〜 and the emoji row, so three.
        const QList<RecipeFields> batch = batch_to_save(rows, c, true);
        QCOMPARE(batch.size(), 3);
        // The stored name has the wave dash mapped to its code page 932 lookalike.
        QCOMPARE(batch[1].name, QStringLiteral("波～"));
        // With consent, the unsavable emoji is replaced by 〓.
        QCOMPARE(batch[2].name, QStringLiteral("卵〓"));
    }

    // A row whose name is a stored recipe's may replace it, only by the
    // user's choice: "!" before a name ticks its choice to replace, "-"
    // unticks the row. "R" is a row that replaces, "+" one that is added.
    void replace_choice_data()
    {
        // rows lists names with their "-" and "!" prefixes.
        QTest::addColumn<QStringList>("rows");
        // outcome lists per row "R", "+" or the reason.
        QTest::addColumn<QStringList>("outcome");
        // The reason for a name already stored.
        const QString stored = "同じ料理名がデータファイルにあります";
        // A stored name without the choice is refused.
        QTest::newRow("stored, not chosen") << QStringList{"肉じゃが"} << QStringList{stored};
        // With the choice, the row replaces the stored record.
        QTest::newRow("stored, chosen") << QStringList{"!肉じゃが"} << QStringList{"R"};
        // An unticked row replaces nothing, whatever its choice.
        QTest::newRow("chosen but left out") << QStringList{"-!肉じゃが"} << QStringList{"チェックを外しました"};
        // The name as the file reads it back is the stored one.
        QTest::newRow("a lookalike of a stored name") << QStringList{"!波〜"} << QStringList{"R"};
        // A line of the file, but no record's name: nothing to replace.
        QTest::newRow("a line, not a record") << QStringList{"!煮る"} << QStringList{stored};
        // With no stored record of that name the choice does nothing, and the row is simply added.
        QTest::newRow("a new name, the choice idle") << QStringList{"!親子丼"} << QStringList{"+"};
        // Only the first row replaces. The second is refused as a duplicate within the import.
        QTest::newRow("replaced twice") << QStringList{"!肉じゃが", "!肉じゃが"}
                                        << QStringList{"R", "同じ料理名が取り込むレシピの中にあります"};
        // The first row is refused as a duplicate of the file, and the second, with the choice,
        // replaces.
        QTest::newRow("one left, the other replaces")
            << QStringList{"肉じゃが", "!肉じゃが"} << QStringList{stored, "R"};
    }
    void replace_choice()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, outcome);
        // Two records, 肉じゃが and 波～. 煮る is a line but no record's name.
        const LineTable table = table_with(
            {"料理名", "肉じゃが", "ジャンル", "和食", "種別", "肉料理", "調理法", "煮る", "カロリー", "420", "分量",
             "料理名", "波～",     "ジャンル", "和食", "種別", "汁物",   "調理法", "煮る", "カロリー", ""});
        QList<ImportRow> import;
        for (QString name : rows) {
            // Each row is ticked unless its text starts with "-", and carries calories 300 for the
            // correction to show.
            ImportRow row{{"", "和食", "肉料理", "煮る", "300", ""}, "x.json", !name.startsWith('-'), {}};
            // The bool counts as 0 or 1, so one leading "-" is removed when present.
            name.remove(0, name.startsWith('-'));
            // "!" sets the choice to replace.
            row.replace = name.startsWith('!');
            // mid skips the "!" when there was one. "-!肉じゃが" ends unticked, with replace on and
            // the name 肉じゃが.
            row.fields.name = name.mid(row.replace);
            import.append(row);
        }
        ImportChecker checker(table);
        // No consent for unsavable characters.
        const QList<RowCheck> checks = checker.check(import, false);
        QStringList got;
        for (const RowCheck& c : checks)
            got << (c.replaces ? QStringLiteral("R") : c.will_add ? QStringLiteral("+") : c.reason);
        QCOMPARE(got, outcome);
        // Each replacement corrects the stored record as the preview opened it.
        const QList<RecordCorrection> corrections = corrections_to_save(import, checks, false);
        QCOMPARE(corrections.size(), outcome.count("R"));
        for (const RecordCorrection& c : corrections) {
            // The correction carries the stored record as it was opened, so the save can tell
            // whether the file changed since.
            QCOMPARE(c.opened.lines, open_record(table, c.fields.name)->lines);
            // The correction's fields are the import's, so calories 300 replace the stored 420.
            QCOMPARE(c.fields.calories, QStringLiteral("300"));
        }
        // Only added rows go into the new-recipe batch. Replacements travel as corrections.
        QCOMPARE(batch_to_save(import, checks, false).size(), outcome.count("+"));
    }

    void folder_names_test_data()
    {
        // names are the recipe names.
        QTest::addColumn<QStringList>("names");
        // folders are the folder names expected, in the same order.
        QTest::addColumn<QStringList>("folders");
        // Collisions are judged after folding width, case and punctuation, while each folder keeps
        // its own characters, with / and : becoming _. ＡＢＣ！ folds like ABC and ａｂｃ, so it takes
        // _3. a b collides with a_b and a:b, so it too takes _3.
        QTest::newRow("width, case, punctuation folded")
            << QStringList{"ABC", "ａｂｃ", "a/b", "a:b", "a b", "ＡＢＣ！"}
            << QStringList{"ABC", "ａｂｃ_2", "a_b", "a_b_2", "a b_3", "ＡＢＣ！_3"};
        // An empty name becomes レシピ, and .. is left with nothing so takes レシピ_2. Outer dots are
        // trimmed from .hidden., and con gets a _.
        QTest::newRow("nothing left, dots, reserved")
            << QStringList{"", "..", ".hidden.", "con"} << QStringList{"レシピ", "レシピ_2", "hidden", "con_"};
        // A device name keeps its extension and gets _ before the first dot, in any case. COM10
        // and console are not device names and stay.
        QTest::newRow("devices Windows reserves, with an extension too")
            << QStringList{"COM1.txt", "CON", "nul.tar.gz", "LPT1 .txt", "COM10", "console", "aux"}
            << QStringList{"COM1_.txt", "CON_", "nul_.tar.gz", "LPT1 _.txt", "COM10", "console", "aux_"};
    }
    void folder_names_test()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, folders);
        // folder_names gets the whole list, since collisions depend on the names before.
        QCOMPARE(folder_names(names), folders);
    }
    void long_folder_names()
    {
        // Two identical long Japanese names and one long ASCII name.
        const QStringList names = {QString(300, u'あ'), QString(300, u'あ'), QString(300, u'x')};
        const QStringList folders = folder_names(names);
        // The two identical names still get different folders.
        QCOMPARE(QSet<QString>(folders.begin(), folders.end()).size(), 3);
        for (const QString& f : folders) {
            // At most 100 characters and 128 UTF-8 bytes. あ takes 3 bytes, so the byte cap
            // shortens those names below 100 characters.
            QVERIFY(f.size() <= 100);
            QVERIFY(f.toUtf8().size() <= 128);
        }
        // An ASCII x is one byte, so the cut at 100 characters leaves exactly 100.
        QCOMPARE(folders[2], QString(100, u'x'));
    }

    // A long memo goes out whole as the description, never as a step, and
    // comes back whole.
    void long_memo()
    {
        // A recipe with no calories.
        RecipeView v{"長いメモ", "和食", "その他", "その他", "", ""};
        QStringList memo;
        // Forty memo lines make a long description.
        for (int i = 0; i < 40; ++i)
            memo << QStringLiteral("メモの%1行目です。だしは昆布とかつお節でとる。").arg(i);
        // A memo, an empty line, then a caution, with no steps.
        const QStringList body = QStringList{"メモ"} + memo + QStringList{"", "注意", "熱い。"};
        const QJsonObject o = schema_from_record(v, body);
        // The memo starts the description with lines joined by \n.
        QVERIFY(o.value("description").toString().startsWith(memo.join(u'\n')));
        // No step is made from it.
        QVERIFY(!o.contains("recipeInstructions"));
        const RecipeFields back = fields_from_schema(o);
        // Reading the schema back gives the same body lines, headings and blanks included.
        QCOMPARE(::body(back), body);
    }

    // Every recipe of the sample, exported both ways and imported into an
    // empty file, reads back with the same fields and body lines.
    void round_trip_data()
    {
        // format is an ExportFormat held as an int.
        QTest::addColumn<int>("format");
        QTest::newRow("zip") << int(ExportFormat::Zip);
        QTest::newRow("json array") << int(ExportFormat::JsonArray);
    }
    void round_trip()
    {
        QFETCH(int, format);
        LineTable sample;
        // Loads the example data file shipped with the program.
        QVERIFY(load_lines(sample, QStringLiteral(KUKU_EXAMPLES "/kukudat2.txt")).ok());
        const ListingResult all = list_all_dishes(sample);
        // One export recipe per listed dish, with their body lines.
        const QList<ExportRecipe> out = recipes_of_listing(sample, all.dishes, all.name_lines);
        // Every dish is exported.
        QCOMPARE(out.size(), all.dishes.size());
        const ExportBytes bytes = export_bytes(out, ExportFormat(format));
        QVERIFY(bytes.error.isEmpty());
        // In the JSON array, every recipeYield is a number, and a failure prints the dish's name.
        if (format == int(ExportFormat::JsonArray))
            for (const QJsonValue& r : QJsonDocument::fromJson(bytes.bytes).array())
                QVERIFY2(r.toObject().value("recipeYield").isDouble(),
                         qPrintable(r.toObject().value("name").toString()));

        // Read back in the format matching the export.
        const ImportRead in = read_import_bytes(
            bytes.bytes, format == int(ExportFormat::Zip) ? ImportFormat::Zip : ImportFormat::Json, "out");
        QCOMPARE(in.error, QString());
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        // An empty table stores no names, so every row should be added.
        LineTable table;
        const QList<ImportRow> rows = rows_of(in.recipes);
        ImportChecker checker(table);
        // Checks without consent, then the batch of addable rows.
        const QList<RecipeFields> batch = batch_to_save(rows, checker.check(rows, false), false);
        // The batch holds every exported recipe, so none is refused.
        QCOMPARE(batch.size(), out.size());
        // Saves into a temporary file.
        QCOMPARE(save_recipes(table, batch, path).status, SaveStatus::Saved);

        LineTable back;
        QVERIFY(load_lines(back, path).ok());
        const ListingResult again = list_all_dishes(back);
        // The same dishes in the same order.
        QCOMPARE(again.dishes, all.dishes);
        const QList<ExportRecipe> reread = recipes_of_listing(back, again.dishes, again.name_lines);
        // By index, relying on that order: each recipe's five fields and body lines match what was
        // exported.
        for (qsizetype i = 0; i < out.size(); ++i) {
            const RecipeView& a = out[i].view;
            const RecipeView& b = reread[i].view;
            QCOMPARE((QStringList{b.name, b.genre, b.kind, b.method, b.calories}),
                     (QStringList{a.name, a.genre, a.kind, a.method, a.calories}));
            QCOMPARE(reread[i].body_lines, out[i].body_lines);
        }
    }

    // The zip's layout: one folder a recipe, each holding recipe.json in UTF-8.
    void export_layout()
    {
        // One recipe exported twice under the same name.
        RecipeView v{"肉じゃが", "和食", "肉料理", "煮る", "420", ""};
        const QStringList body = {"分量", "＜４人分＞", "", "材料", "牛肉　200g", "", "作り方", "１．煮る。"};
        // Two folders: the second gets _2, as folder_names gives.
        const ExportBytes z = export_bytes({{v, body}, {v, body}}, ExportFormat::Zip);
        // Each entry is recipe.json inside its folder.
        const ZipRead r = read_zip(z.bytes, [](const QString&) { return true; });
        QCOMPARE(r.entries.size(), 2);
        QCOMPARE(r.entries[0].name, QStringLiteral("肉じゃが/recipe.json"));
        QCOMPARE(r.entries[1].name, QStringLiteral("肉じゃが_2/recipe.json"));
        // The first entry's JSON object.
        const QJsonObject o = QJsonDocument::fromJson(r.entries[0].data).object();
        // Genre, kind and method become comma-separated keywords.
        QCOMPARE(o.value("keywords").toString(), QStringLiteral("和食,肉料理,煮る"));
        // ＜４人分＞ gives the number 4.
        QCOMPARE(o.value("recipeYield").toInt(), 4);
        // Calories go out with a kcal unit.
        QCOMPARE(o.value("nutrition").toObject().value("calories").toString(), QStringLiteral("420 kcal"));
        // Calories are given per serving.
        QCOMPARE(o.value("nutrition").toObject().value("servingSize").toString(), QStringLiteral("1人分"));
        // A step's text leaves out our １． number.
        QCOMPARE(o.value("recipeInstructions").toArray().at(0).toObject().value("text").toString(),
                 QStringLiteral("煮る。"));
        // No メモ heading in the record: no description.
        QVERIFY(!o.contains("description"));
    }

    // What a cook wrote comes back as written: calories with words around
    // the number, steps with markers of their own, headings left empty.
    void round_trip_as_written_data()
    {
        // calories is stored text that must come back as written.
        QTest::addColumn<QString>("calories");
        // body is the stored lines that must come back as written.
        QTest::addColumn<QStringList>("body");
        // Every heading used, with a memo and a caution.
        const QStringList full = {"分量", "＜２人分＞", "", "材料", "豚肉　200g", "", "作り方", "１．切る。",
                                  "２．煮る。", "", "メモ", "冷めてもおいしい。", "", "注意", "熱い。"};
        // A word before the number stays.
        QTest::newRow("about 870") << "約870" << full;
        // A unit glued to the number stays.
        QTest::newRow("510kcal") << "510kcal" << full;
        // Words come back trimmed of the outer spaces, per round_trip_as_written.
        QTest::newRow("words, spaces") << " 多め " << full;
        // Circled and parenthesised markers are the cook's own and stay as written.
        QTest::newRow("steps with their own markers")
            << "420"
            << QStringList{"分量", "＜２人分＞", "", "材料", "豚肉", "", "作り方", "①切る。", "②煮る。", "⑴盛る。"};
        // Empty headings are kept, each with its empty line.
        QTest::newRow("empty headings kept, as the template leaves them")
            << "420" << QStringList{"分量", "＜２人分＞", "", "材料", "", "作り方", "", "メモ", "", "注意"};
        // A body may start with any heading and end on an empty one.
        QTest::newRow("only some headings") << "420" << QStringList{"メモ", "一行だけ。", "", "注意"};
    }
    void round_trip_as_written()
    {
        QFETCH(QString, calories);
        QFETCH(QStringList, body);
        // One recipe whose calories come from the row.
        const RecipeView v{"豚の角煮", "和食", "肉料理", "煮る", calories, ""};
        const RecipeFields back = fields_from_schema(schema_from_record(v, body));
        // Calories come back trimmed.
        QCOMPARE(back.calories, calories.trimmed());
        // The body comes back line for line.
        QCOMPARE(::body(back), body);
    }

    // Only a real list number is taken off a step: digits that go on as a
    // number, a time or an amount are the cook's, and so is a number that
    // points at another step.
    void step_numbers_data()
    {
        // instructions is the recipeInstructions value in JSON.
        QTest::addColumn<QString>("instructions");
        // steps lists the lines expected under 作り方.
        QTest::addColumn<QStringList>("steps");
        // 1.5 is an amount, not step 1: the text stays and our number goes before it.
        QTest::newRow("litres") << R"([{"@type":"HowToStep","text":"1.5リットルの湯を沸かす。"}])"
                                << QStringList{"１．1.5リットルの湯を沸かす。"};
        // 0.5 in the fourth step is kept. Our numbering counts 1 to 4.
        QTest::newRow("seconds, fourth step") << R"(["切る。","煮る。","盛る。","0.5秒だけ混ぜる。"])"
                                              << QStringList{"１．切る。", "２．煮る。", "３．盛る。", "４．0.5秒だけ混ぜる。"};
        // 6) in the second step points at another step, not its own number, so it stays.
        QTest::newRow("a step pointed at") << "[\"切る。\",{\"@type\":\"HowToStep\",\"text\":\"6) のたれをかける。\"}]"
                                           << QStringList{"１．切る。", "２．6) のたれをかける。"};
        // A time is no step number.
        QTest::newRow("a time") << R"(["10:30に火を止める。"])" << QStringList{"１．10:30に火を止める。"};
        // A full-width decimal stays whole after our number.
        QTest::newRow("full-width decimal") << R"(["１．５カップの水を注ぐ。"])"
                                            << QStringList{"１．１．５カップの水を注ぐ。"};
        // 1., ２） and 3) are the steps' real numbers and are replaced by ours.
        QTest::newRow("real numbers, either width")
            << "[\"1. 切る。\",\"２）煮る。\",{\"@type\":\"HowToStep\",\"text\":\"3) 5分蒸らす。\"}]"
            << QStringList{"１．切る。", "２．煮る。", "３．5分蒸らす。"};
        // Section names become 【】 lines, and our numbering runs through the sections, 1 to 3.
        QTest::newRow("numbers restarting in each section")
            << R"([{"@type":"HowToSection","name":"下ごしらえ","itemListElement":["1. 切る。","2. 漬ける。"]},
                  {"@type":"HowToSection","name":"仕上げ","itemListElement":["1. 焼く。"]}])"
            << QStringList{"【下ごしらえ】", "１．切る。", "２．漬ける。", "【仕上げ】", "３．焼く。"};
        // A number alone on its line is joined to the text after it.
        QTest::newRow("a number on its own line") << R"(["1.\n切る。\n2.\n煮る。"])"
                                                  << QStringList{"１．切る。", "２．煮る。"};
    }
    void step_numbers()
    {
        QFETCH(QString, instructions);
        QFETCH(QStringList, steps);
        // The instructions go inside a minimal recipe.
        const RecipeFields f
            = fields_of_json(QStringLiteral(R"({"@type":"Recipe","name":"a","recipeInstructions":%1})").arg(instructions));
        // Only the lines under 作り方 are compared.
        QCOMPARE(under(::body(f), "作り方"), steps);
    }

    // The same going out: a stored step keeps every digit of the cook's.
    void step_numbers_out_data()
    {
        // steps is the stored step lines.
        QTest::addColumn<QStringList>("steps");
        // texts lists the step texts expected in the exported JSON.
        QTest::addColumn<QStringList>("texts");
        // A step without our number goes out whole.
        QTest::newRow("litres, no number of ours") << QStringList{"1.5リットルの水に入れる。"}
                                                   << QStringList{"1.5リットルの水に入れる。"};
        // Only our full-width number and period are taken off, leaving 1.5.
        QTest::newRow("litres after our number") << QStringList{"１．1.5リットルの水に入れる。", "２．煮る。"}
                                                 << QStringList{"1.5リットルの水に入れる。", "煮る。"};
        // A reference to another step stays.
        QTest::newRow("a step pointed at") << QStringList{"１．切る。", "２．6) のたれをかける。"}
                                           << QStringList{"切る。", "6) のたれをかける。"};
        // A time stays after our number is taken off.
        QTest::newRow("a time") << QStringList{"１．10:30に止める。"} << QStringList{"10:30に止める。"};
    }
    void step_numbers_out()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, texts);
        // One recipe used for every row.
        const RecipeView v{"湯豆腐", "和食", "その他", "煮る", "", ""};
        const QStringList body = QStringList{"作り方"} + steps;
        const QJsonObject o = schema_from_record(v, body);
        QStringList out;
        // Collects each exported step's text.
        for (const QJsonValue& step : o.value("recipeInstructions").toArray())
            out << step.toObject().value("text").toString();
        QCOMPARE(out, texts);
    }

    // A step's text with line breaks (hard-wrapped, or <br>) stays one
    // step: its further lines follow it without a number. A list of steps
    // in one text is still split at its numbers.
    void wrapped_steps_data()
    {
        // instructions is the recipeInstructions value in JSON.
        QTest::addColumn<QString>("instructions");
        // steps lists the lines expected under 作り方.
        QTest::addColumn<QStringList>("steps");
        // A step split over three lines is one step: only its first line is numbered.
        QTest::newRow("hard-wrapped")
            << R"([{"@type":"HowToStep","text":"鍋にたっぷりの湯を沸かし、\n塩を入れてから\nパスタを茹でる。"},
                  {"@type":"HowToStep","text":"ソースと和える。"}])"
            << QStringList{"１．鍋にたっぷりの湯を沸かし、", "塩を入れてから", "パスタを茹でる。", "２．ソースと和える。"};
        // <br> tags, with or without a line break between them, split one step into lines without
        // a second number.
        QTest::newRow("br") << R"([{"@type":"HowToStep","text":"玉ねぎを切る。<br>\r\n<br />水にさらす。"}])"
                            << QStringList{"１．玉ねぎを切る。", "水にさらす。"};
        // Numbered lines inside one step become separate steps.
        QTest::newRow("numbered lines in one step")
            << R"([{"@type":"HowToStep","text":"1. 切る。\n2. 煮る。"}])" << QStringList{"１．切る。", "２．煮る。"};
        // A plain string is split one step per line.
        QTest::newRow("one string, a step a line") << R"("切る。\n煮る。")" << QStringList{"１．切る。", "２．煮る。"};
    }
    void wrapped_steps()
    {
        QFETCH(QString, instructions);
        QFETCH(QStringList, steps);
        // The recipe used for the round trip below.
        const RecipeView v{"a", "和食", "その他", "煮る", "", ""};
        const RecipeFields f
            = fields_of_json(QStringLiteral(R"({"@type":"Recipe","name":"a","recipeInstructions":%1})").arg(instructions));
        // First, reading the instructions.
        QCOMPARE(under(::body(f), "作り方"), steps);
        // And out and back as they are.
        const QStringList body = QStringList{"作り方"} + steps;
        // Then out and back unchanged.
        QCOMPARE(::body(fields_from_schema(schema_from_record(v, body))), body);
        // Only lines starting with full-width digits and a full-width period become steps, so
        // continuation lines do not: the hard-wrapped row has four lines and two steps.
        QCOMPARE(schema_from_record(v, body).value("recipeInstructions").toArray().size(),
                 steps.filter(QRegularExpression("^[０-９]+．")).size());
    }

    // HTML in text fields reads as a browser shows it, titles too.
    void html_in_text_data()
    {
        // field is the schema key given the value.
        QTest::addColumn<QString>("field");
        // value is that key's text.
        QTest::addColumn<QString>("value");
        // name is the recipe name. When it is "a", the memo lines are what gets checked.
        QTest::addColumn<QString>("name");
        // lines lists the memo lines expected.
        QTest::addColumn<QStringList>("lines");
        // Entities in the name are decoded. Here the value is only filler, and html_in_text checks
        // the name instead.
        QTest::newRow("entities in the title") << "description" << "x"
                                               << "鶏の照り焼き&amp;ごはん &#8211; 簡単"
                                               << QStringList{"x"};
        // Named and numeric entities become characters.
        QTest::newRow("named and quote entities") << "description" << "Cr&egrave;me br&ucirc;l&eacute;e風&#039;プリン&#039;"
                                                  << "a" << QStringList{"Crème brûlée風'プリン'"};
        // Paragraphs and <br> split lines, and the bold tags go.
        QTest::newRow("paragraphs and br") << "description" << "<p>一行目は<b>太字</b>。</p><p>二行目<br>三行目</p>"
                                           << "a" << QStringList{"一行目は太字。", "二行目", "三行目"};
        // Text escaped twice is decoded twice.
        QTest::newRow("escaped once more") << "description" << "&lt;p&gt;ふんわり&amp;lt;卵&amp;gt;&lt;/p&gt;"
                                           << "a" << QStringList{"ふんわり<卵>"};
        // A script's content is dropped, not shown.
        QTest::newRow("script dropped") << "description" << "<div>おいしい<script>x()</script></div>"
                                        << "a" << QStringList{"おいしい"};
        // & and < that form no entity or tag are left alone.
        QTest::newRow("plain text left alone") << "description" << "A&B < 3個, AT&T"
                                               << "a" << QStringList{"A&B < 3個, AT&T"};
    }
    void html_in_text()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, name);
        QFETCH(QStringList, lines);
        // A schema object built directly, with one extra field.
        QJsonObject o{{"@type", "Recipe"}, {"name", name}, {field, value}};
        const RecipeFields f = fields_from_schema(o);
        // Rows named "a" check the memo lines.
        if (name == u"a")
            QCOMPARE(under(::body(f), "メモ"), lines);
        else
            QCOMPARE(f.name, QStringLiteral("鶏の照り焼き&ごはん － 簡単"));
    }

    // Ingredients and steps with markup, as recipe plugins write them.
    void html_in_lists()
    {
        // Markup and entities in ingredients and in one step.
        const RecipeFields f = fields_of_json(R"({"@type":"Recipe","name":"a",
            "recipeIngredient":["<strong>鶏もも肉</strong>&nbsp;300g","しょうゆ&amp;みりん　各大さじ2"],
            "recipeInstructions":[{"@type":"HowToStep","text":"<p>皮目から焼く。</p>\n<p>裏返す。</p>"}]})");
        // Tags go, &nbsp; becomes a space, &amp; becomes &, and the ideographic space stays.
        QCOMPARE(under(::body(f), "材料"), (QStringList{"鶏もも肉 300g", "しょうゆ&みりん　各大さじ2"}));
        // Two paragraphs in one step give a numbered line and a continuation.
        QCOMPARE(under(::body(f), "作り方"), (QStringList{"１．皮目から焼く。", "裏返す。"}));
    }

    // recipeYield in each form schema.org allows.
    void yields_data()
    {
        // yield is the recipeYield value in JSON.
        QTest::addColumn<QString>("yield");
        // lines lists the lines expected under 分量.
        QTest::addColumn<QStringList>("lines");
        // A number becomes full-width ＜４人分＞.
        QTest::newRow("number") << "4" << QStringList{"＜４人分＞"};
        // 人前 reads as servings.
        QTest::newRow("text") << R"("4人前")" << QStringList{"＜４人分＞"};
        // From a list of forms, one yield line results.
        QTest::newRow("list of forms") << R"(["2", "2 servings"])" << QStringList{"＜２人分＞"};
        // servings is a QuantitativeValue unit read as people.
        QTest::newRow("QuantitativeValue servings")
            << R"({"@type":"QuantitativeValue","value":6,"unitText":"servings"})" << QStringList{"＜６人分＞"};
        // A number held as text counts, and 人前 is read as servings.
        QTest::newRow("QuantitativeValue as text, 人前")
            << R"({"@type":"QuantitativeValue","value":"3","unitText":"人前"})" << QStringList{"＜３人分＞"};
        // With no unit, the value is taken as people.
        QTest::newRow("QuantitativeValue without a unit") << R"({"@type":"QuantitativeValue","value":2})"
                                                          << QStringList{"＜２人分＞"};
        // A range keeps half-width digits: ＜2～3人分＞.
        QTest::newRow("QuantitativeValue range")
            << R"({"@type":"QuantitativeValue","minValue":2,"maxValue":3,"unitText":"人分"})"
            << QStringList{"＜2～3人分＞"};
        // Another unit is kept as written: ＜12個＞.
        QTest::newRow("QuantitativeValue of pieces")
            << R"({"@type":"QuantitativeValue","value":12,"unitText":"個"})" << QStringList{"＜12個＞"};
        // A QuantitativeValue inside a list reads the same.
        QTest::newRow("QuantitativeValue in a list")
            << R"([{"@type":"QuantitativeValue","value":4,"unitText":"servings"}])" << QStringList{"＜４人分＞"};
    }
    void yields()
    {
        QFETCH(QString, yield);
        QFETCH(QStringList, lines);
        // The yield goes inside a minimal recipe.
        const RecipeFields f
            = fields_of_json(QStringLiteral(R"({"@type":"Recipe","name":"a","recipeYield":%1})").arg(yield));
        // Only the lines under 分量 are compared.
        QCOMPARE(under(::body(f), "分量"), lines);
    }

    // recipeYield goes out as a whole number of servings, 1 where the
    // recipe gives none; the text as written comes back.
    void yield_out_data()
    {
        // body is the stored lines.
        QTest::addColumn<QStringList>("body");
        // servings is the whole number exported.
        QTest::addColumn<int>("servings");
        QTest::newRow("people") << QStringList{"分量", "＜４人分＞"} << 4;
        // Full-width digits count.
        QTest::newRow("full-width pieces") << QStringList{"分量", "＜４個分＞"} << 4;
        // A range gives its first number, 2.
        QTest::newRow("a range") << QStringList{"分量", "＜2～3人分＞"} << 2;
        // No number gives 1.
        QTest::newRow("words") << QStringList{"分量", "＜ひと鍋＞"} << 1;
        // The first number found wins: 18 from 直径18cm, not the 1 or 8 after it.
        QTest::newRow("two lines") << QStringList{"分量", "＜直径18cmの型1台分＞", "＜8切れ＞"} << 18;
        // An empty heading gives 1.
        QTest::newRow("empty heading") << QStringList{"分量", "", "材料", "塩"} << 1;
        // No heading gives 1.
        QTest::newRow("no heading") << QStringList{"材料", "塩"} << 1;
        // No body at all gives 1.
        QTest::newRow("nothing") << QStringList{} << 1;
    }
    void yield_out()
    {
        QFETCH(QStringList, body);
        QFETCH(int, servings);
        // The recipe used for every row.
        const RecipeView v{"a", "和食", "その他", "煮る", "", ""};
        const QJsonObject o = schema_from_record(v, body);
        // recipeYield is a JSON number. If not, its text is printed.
        QVERIFY2(o.value("recipeYield").isDouble(), qPrintable(o.value("recipeYield").toString()));
        QCOMPARE(o.value("recipeYield").toInt(), servings);
        const QStringList back = ::body(fields_from_schema(o));
        // An empty body reads back as one empty line, which counts as nothing.
        QCOMPARE(back == QStringList{QString()} ? QStringList{} : back, body);
    }

    // 【section】 groups go out as HowToSection with their steps and come
    // back as sections; the memo and cautions never go among the steps.
    void sections_out()
    {
        // A recipe with two sections, a long memo and a caution.
        const RecipeView v{"鶏の照り焼き", "和食", "肉料理", "焼く", "", ""};
        QStringList memo;
        for (int i = 0; i < 30; ++i)
            memo << QStringLiteral("メモの%1行目。たれは多めに作って冷蔵庫で保存できる。").arg(i);
        // The body puts steps under two 【】 sections, followed by a memo and a caution.
        const QStringList body = QStringList{"作り方", "【下ごしらえ】", "１．鶏肉の筋を切る。", "２．たれを混ぜる。",
                                             "【焼く】", "３．皮目から焼く。", "", "メモ"}
            + memo + QStringList{"", "注意", "焦げやすい。"};
        const QJsonObject o = schema_from_record(v, body);
        const QJsonArray steps = o.value("recipeInstructions").toArray();
        // Two HowToSection entries.
        QCOMPARE(steps.size(), 2);
        // Each section goes out as a HowToSection.
        QCOMPARE(steps[0].toObject().value("@type").toString(), QStringLiteral("HowToSection"));
        // Its name is without the 【】.
        QCOMPARE(steps[0].toObject().value("name").toString(), QStringLiteral("下ごしらえ"));
        // The section holds its two steps.
        QCOMPARE(steps[0].toObject().value("itemListElement").toArray().size(), 2);
        // The second section's first step goes out without its ３．.
        QCOMPARE(steps[1].toObject().value("itemListElement").toArray().at(0).toObject().value("text").toString(),
                 QStringLiteral("皮目から焼く。"));
        // The memo heading appears nowhere among the steps.
        QVERIFY(!QJsonDocument(steps).toJson().contains("メモ"));
        // The caution goes into the description.
        QVERIFY(o.value("description").toString().contains("焦げやすい。"));
        // The body comes back whole.
        QCOMPARE(::body(fields_from_schema(o)), body);
    }

    // A page with the same recipe twice, whole and near empty: one row,
    // the whole one, with what only the other had, and a note that says so.
    // Two whole recipes of one name stay two rows for the checks.
    void same_name_twice()
    {
        // The page holds the same recipe twice, once near empty.
        const ImportRead r = read_import_file(fixture("page_twice.html"));
        // The reader keeps both.
        QCOMPARE(r.recipes.size(), 2);
        // The preview merges them into one row.
        const QList<ImportRow> rows = rows_of(r.recipes);
        QCOMPARE(rows.size(), 1);
        // Calories 450 come through the merge.
        QCOMPARE(rows[0].fields.calories, QString("450"));
        const QStringList lines = ::body(rows[0].fields);
        // The yield is kept.
        QCOMPARE(under(lines, "分量"), QStringList{"＜２人分＞"});
        // Ingredients come from the whole recipe.
        QCOMPARE(under(lines, "材料").size(), 3);
        // Steps come from the whole recipe.
        QCOMPARE(under(lines, "作り方").size(), 2);
        // The memo comes from the other copy.
        QCOMPARE(under(lines, "メモ"), QStringList{"ご飯がすすむ定番のおかず。"});
        // The note mentions a recipe with neither ingredients nor steps.
        QVERIFY2(rows[0].note.contains("材料も作り方もないレシピ"), qPrintable(rows[0].note));
        const LineTable empty;
        ImportChecker checker(empty);
        // The merged row is addable to an empty file.
        QVERIFY(checker.check(rows, false)[0].will_add);

        // A copy of the whole recipe with one step changed.
        ImportedRecipe other = r.recipes[1];
        other.fields.body.replace("豚肉を焼き", "豚肉を炒め");
        // Two whole recipes of one name.
        const QList<ImportRow> two = rows_of({r.recipes[1], other});
        // Both stay as rows, left to the duplicate check.
        QCOMPARE(two.size(), 2);
        // No merge, so no note.
        QVERIFY(two[0].note.isEmpty());
    }

    // What maps to no field of ours is kept in the memo: nutrition values,
    // tools and a video's address, beside the times and the author.
    void more_in_the_memo()
    {
        // Nutrition beyond calories, tools and a video, all with no field of ours.
        const QJsonObject r = QJsonDocument::fromJson(R"({"@type": "Recipe", "name": "ぶり大根",
            "nutrition": {"@type": "NutritionInformation", "calories": "320 kcal", "proteinContent": "25 g",
                          "sodiumContent": "900 mg", "食塩相当量": "2.3g"},
            "tool": [{"@type": "HowToTool", "name": "落とし蓋"}, "圧力鍋"],
            "video": {"@type": "VideoObject", "name": "作り方", "contentUrl": "https://example.org/buri.mp4"},
            "recipeIngredient": ["ぶり　2切れ"]})").object();
        // Read straight from the object.
        const RecipeFields f = fields_from_schema(r);
        // Calories go to their field as 320.
        QCOMPARE(f.calories, QString("320"));
        const QStringList lines = ::body(f);
        // Other nutrition goes into one memo line, an unknown key included, as written.
        QVERIFY2(lines.contains("栄養（1人分）：たんぱく質 25 g、ナトリウム 900 mg、食塩相当量 2.3g"),
                 qPrintable(lines.join('\n')));
        // A tool's name and a plain tool string share one line.
        QVERIFY2(lines.contains("道具：落とし蓋、圧力鍋"), qPrintable(lines.join('\n')));
        // The video's content address goes into the memo.
        QVERIFY2(lines.contains("動画：https://example.org/buri.mp4"), qPrintable(lines.join('\n')));
    }
};

// Runs the tests with a non-GUI application object.
QTEST_GUILESS_MAIN(TestExchange)
#include "test_exchange.moc"
