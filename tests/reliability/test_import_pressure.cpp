// SPDX-License-Identifier: GPL-3.0-or-later
// The import under pressure, each in a probe process of its own (the real
// read of the file and the preview's rows): under an address-space limit
// (prlimit --as, as containers and shared machines set), a file read whole
// or refused with a Japanese reason, never cut short, never a crash, never
// a hang, also when a zip is read on one thread a core of a large machine;
// what is not a regular file (a named pipe without a writer, a device, a
// folder) refused at once; a file the user may not read refused in
// Japanese. The user who may not read is nobody, and needs root; run as
// another user, the file is made unreadable to that user instead.
//
// Long form: KUKU_PRESSURE_SWEEP=1 ./test_import_pressure
//   KUKU_PRESSURE_SWEEP  also reads the large zip, JSON array and page under
//                        every limit from 256 MiB to 1 GiB in steps of
//                        32 MiB (about four minutes)
#include "core/recipe_view.h"
#include "exchange/export_recipes.h"
#include "tests/store/store_test_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace store_test;

namespace {

// How many recipes the large fixtures hold: a big collection as ククリナ
// exports it (the zip some 27 MB), and half of it as a JSON array (some
// 55 MB) and as a page (some 40 MB).
constexpr int kLarge = 40000;
constexpr int kHalf = 20000;
int large_count(int fixture) { return fixture == 0 ? kLarge : kHalf; }

QString recipe_name(int i) { return QStringLiteral("料理%1").arg(i, 6, 10, QLatin1Char('0')); }

// Recipes as the program exports them, of a common size (about 1.5 KB).
QList<ExportRecipe> recipes(int count)
{
    QStringList lines = {QStringLiteral("分量"), QStringLiteral("＜２人分＞"), QStringLiteral("材料")};
    for (int k = 0; k < 10; ++k)
        lines << QStringLiteral("じゃがいも（男爵）%1　　　２個（３００ｇ）").arg(k);
    lines << QStringLiteral("作り方");
    for (int k = 0; k < 6; ++k)
        lines << QStringLiteral("%1．鍋に油を熱し、牛肉を炒めて色が変わったらじゃがいもと玉ねぎを加える。").arg(k + 1);
    lines << QStringLiteral("メモ") << QStringLiteral("翌日のほうが味がなじんでおいしい。");
    QList<ExportRecipe> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append({RecipeView{recipe_name(i), QStringLiteral("和食"), QStringLiteral("肉料理"), QStringLiteral("煮る"),
                               QStringLiteral("420"), lines.join(QStringLiteral("\r\n"))},
                    lines});
    return out;
}

// A page saved from a browser with one JSON-LD script a recipe.
QByteArray page(const QByteArray& json_array)
{
    QByteArray out = "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\"><title>レシピ集</title></head>"
                     "<body>\n";
    const QJsonArray all = QJsonDocument::fromJson(json_array).array();
    for (const QJsonValue& v : all)
        out += "<div class=\"recipe\"><h2>" + v.toObject().value("name").toString().toUtf8()
            + "</h2><p>材料と作り方は下のとおり。</p>\n<script type=\"application/ld+json\">"
            + QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact) + "</script></div>\n";
    return out + "</body></html>\n";
}

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// English words a reason should not hold: file names (in 「」) and the
// names of formats aside.
QString english_in(QString reason)
{
    reason.remove(QRegularExpression(QStringLiteral("「[^」]*」")));
    for (const char* known : {"JSON-LD", "JSON", "schema.org", "Recipe", "zip", "UTF-8", "MB", "GB"})
        reason.remove(QLatin1String(known));
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("[A-Za-z]{3,}")).match(reason);
    return m.hasMatch() ? m.captured() : QString();
}

struct Outcome {
    bool finished = false; // on its own, in time
    bool crashed = false;
    int exit_code = -1;
    qint64 took_ms = 0;
    QMap<QString, QString> values;
    QByteArray errors; // its standard error
    qint64 number(const char* key) const { return values.value(key, "-1").toLongLong(); }
};

} // namespace

#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_ASAN() QSKIP("AddressSanitizer reserves terabytes of address space")
#else
#define SKIP_UNDER_ASAN() (void)0
#endif

class TestImportPressure : public QObject {
    Q_OBJECT

    QString probe_ = QStringLiteral(KUKU_IMPORT_PROBE);
    QTemporaryDir dir_;
    QString small_[3]; // zip, JSON array, page of a few recipes
    QString large_[3]; // the same of large_count() recipes
    QString whole_export_ = dir_.filePath("export.json"); // kLarge recipes as one JSON array (some 110 MB)

    // The probe on path, under an address-space limit of mib MiB when mib
    // > 0, as nobody when as_nobody (needs root). A probe that has not
    // ended after timeout_ms is taken for hung and killed.
    Outcome run(const QString& path, int mib = 0, int timeout_ms = 60000, bool as_nobody = false, int zip_threads = 0)
    {
        QStringList cmd;
        if (mib > 0)
            cmd << "prlimit" << QStringLiteral("--as=%1").arg(qint64(mib) << 20) << "--";
        if (as_nobody)
            cmd << "setpriv"
                << "--reuid=65534"
                << "--regid=65534"
                << "--clear-groups"
                << "--";
        // A copy of the probe any user may run: the build folder may be
        // closed to others.
        cmd << (as_nobody ? dir_.filePath("import_probe") : probe_);
        if (zip_threads > 0)
            cmd << "--zip-threads" << QString::number(zip_threads);
        cmd << path;
        QProcess p;
        QElapsedTimer clock;
        clock.start();
        p.start(cmd.takeFirst(), cmd);
        Outcome o;
        if (!p.waitForFinished(timeout_ms)) {
            p.kill();
            p.waitForFinished();
            return o;
        }
        o.took_ms = clock.elapsed();
        o.finished = true;
        o.crashed = p.exitStatus() != QProcess::NormalExit;
        o.exit_code = p.exitCode();
        o.errors = p.readAllStandardError();
        for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
            const QString text = QString::fromUtf8(line);
            o.values.insert(text.section(u' ', 0, 0), text.section(u' ', 1));
        }
        return o;
    }

    // Read whole (every recipe, in order, a row each) or refused for want
    // of memory with nothing read; small files must be read whole.
    static void verify_whole_or_refused(const Outcome& o, int count, bool must_read, const QString& what)
    {
        QVERIFY2(o.finished, qPrintable(what + ": hung"));
        QVERIFY2(!o.crashed && o.exit_code == 0,
                 qPrintable(QStringLiteral("%1: crashed (exit %2): %3")
                                .arg(what)
                                .arg(o.exit_code)
                                .arg(QString::fromUtf8(o.errors.right(300)))));
        const QString error = o.values.value("error");
        if (error.isEmpty()) {
            QCOMPARE(o.number("recipes"), qint64(count));
            QCOMPARE(o.number("rows"), qint64(count));
            QCOMPARE(o.values.value("first"), recipe_name(0));
            QCOMPARE(o.values.value("last"), recipe_name(count - 1));
            return;
        }
        QVERIFY2(!must_read, qPrintable(what + ": refused: " + error));
        QVERIFY2(o.number("recipes") == 0, qPrintable(what + ": refused, yet recipes were read"));
        QVERIFY2(error.contains(QStringLiteral("メモリー")), qPrintable(what + ": " + error));
        QVERIFY2(english_in(error).isEmpty(), qPrintable(what + ": " + error));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFileInfo(probe_).isExecutable());
        QVERIFY(dir_.isValid());
        QVERIFY(::chmod(QFile::encodeName(dir_.path()).constData(), 0755) == 0);
        QVERIFY(QFile::copy(probe_, dir_.filePath("import_probe")));
        QVERIFY(::chmod(QFile::encodeName(dir_.filePath("import_probe")).constData(), 0755) == 0);
        const char* names[3] = {"recipes.zip", "recipes.json", "recipes.html"};
        for (const bool large : {false, true}) {
            const QList<ExportRecipe> all = recipes(large ? kLarge : 20);
            const ExportBytes zip = export_bytes(all, ExportFormat::Zip);
            const ExportBytes json = export_bytes(all, ExportFormat::JsonArray);
            const ExportBytes half = export_bytes(all.first(large ? kHalf : 20), ExportFormat::JsonArray);
            QVERIFY(zip.error.isEmpty() && json.error.isEmpty() && half.error.isEmpty());
            QString* paths = large ? large_ : small_;
            for (int k = 0; k < 3; ++k)
                paths[k] = dir_.filePath(QString::fromLatin1(large ? "large-" : "small-") + QLatin1String(names[k]));
            QVERIFY(write_file(paths[0], zip.bytes));
            QVERIFY(write_file(paths[1], half.bytes));
            QVERIFY(write_file(paths[2], page(half.bytes)));
            if (large)
                QVERIFY(write_file(whole_export_, json.bytes));
        }
    }

    // Under an address-space limit a small file is read whole; a large one
    // is read whole or refused for want of memory, and nothing of it kept:
    // never a crash (the reader once reserved address space it never
    // used), never a page cut short where the parser ran out, never a hang.
    void memory_limits_data()
    {
        QTest::addColumn<int>("fixture"); // 0 zip, 1 JSON array, 2 page
        QTest::addColumn<bool>("large");
        QTest::addColumn<int>("mib");
        const char* kinds[3] = {"zip", "JSON array", "page"};
        for (int k = 0; k < 3; ++k)
            QTest::addRow("small %s, 512 MiB", kinds[k]) << k << false << 512;
        QTest::addRow("small zip, 768 MiB") << 0 << false << 768;
        if (qEnvironmentVariableIsSet("KUKU_PRESSURE_SWEEP")) {
            for (int k = 0; k < 3; ++k)
                for (int mib = 256; mib <= 1024; mib += 32)
                    QTest::addRow("large %s, %d MiB", kinds[k], mib) << k << true << mib;
            return;
        }
        for (int k = 0; k < 3; ++k)
            for (const int mib : {128, 300, 512})
                QTest::addRow("large %s, %d MiB", kinds[k], mib) << k << true << mib;
    }
    void memory_limits()
    {
        SKIP_UNDER_ASAN();
        QFETCH(int, fixture);
        QFETCH(bool, large);
        QFETCH(int, mib);
        const Outcome o = run(large ? large_[fixture] : small_[fixture], mib);
        verify_whole_or_refused(o, large ? large_count(fixture) : 20, !large, QTest::currentDataTag());
    }

    // On a machine of many cores the zip was read on one thread a core,
    // each with a stack and a malloc arena that an address-space limit
    // counts: at 512 MiB, eight of them left no room for the recipes of a
    // zip that two threads read easily. Under a limit, no more threads
    // than it leaves room for.
    void zip_threads_under_limit_data()
    {
        QTest::addColumn<int>("threads");
        for (const int threads : {8, 16})
            QTest::addRow("%d threads, 512 MiB", threads) << threads;
    }
    void zip_threads_under_limit()
    {
        SKIP_UNDER_ASAN();
        QFETCH(int, threads);
        const Outcome o = run(large_[0], 512, 60000, false, threads);
        verify_whole_or_refused(o, kLarge, true, QTest::currentDataTag());
    }

    // Without a limit the large files are read whole: the bounds on what
    // an import may build leave room for a big collection, and what
    // ククリナ exports as one JSON array, far over the cap on a file read
    // whole, reads back.
    void large_files_read_whole()
    {
        for (int k = 0; k < 3; ++k) {
            const Outcome o = run(large_[k]);
            verify_whole_or_refused(o, large_count(k), true, QFileInfo(large_[k]).fileName());
        }
        const Outcome o = run(whole_export_);
        verify_whole_or_refused(o, kLarge, true, "export.json");
    }

    // What is not a regular file is refused at once, in Japanese: a named
    // pipe nobody writes to (opening it to read would wait for a writer,
    // reading it for data), a device that never ends, a folder.
    void not_regular_files_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("named pipe without a writer") << "fifo"
                                                     << "通常のファイルではありません";
        QTest::newRow("named pipe held open by a silent writer") << "fifo with writer"
                                                                 << "通常のファイルではありません";
        QTest::newRow("a device") << "device"
                                  << "通常のファイルではありません";
        QTest::newRow("a folder") << "folder"
                                  << "フォルダー";
    }
    void not_regular_files()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QString path = dir.filePath("recipes.json");
        int writer = -1;
        if (kind.startsWith("fifo")) {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
            if (kind == "fifo with writer") {
                // A writer that never writes: opened read-write so that it
                // does not wait for a reader itself.
                writer = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
                QVERIFY(writer >= 0);
            }
        } else if (kind == "device") {
            path = "/dev/zero";
        } else {
            QVERIFY(QDir(dir.path()).mkdir("recipes.json"));
        }
        const Outcome o = run(path, 0, 10000);
        if (writer >= 0)
            ::close(writer);
        QVERIFY2(o.finished, "the import waited for the file");
        QVERIFY(!o.crashed && o.exit_code == 0);
        QVERIFY2(o.took_ms < 5000, qPrintable(QString::number(o.took_ms)));
        const QString error = o.values.value("error");
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY2(error.startsWith(QStringLiteral("「%1」").arg(QFileInfo(path).fileName())), qPrintable(error));
        QVERIFY2(english_in(error).isEmpty(), qPrintable(error));
        QCOMPARE(o.number("recipes"), qint64(0));
    }

    // A file the user may not read: the reason in Japanese, not the
    // system's English.
    void not_allowed()
    {
        const QString path = dir_.filePath("private.json");
        QVERIFY(write_file(path, "{\"@type\": \"Recipe\", \"name\": \"鍋\"}"));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
        if (!running_as_root())
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0) == 0);
        const Outcome o = run(path, 0, 10000, running_as_root());
        QVERIFY(o.finished && !o.crashed && o.exit_code == 0);
        const QString error = o.values.value("error");
        QCOMPARE(error, QStringLiteral("「private.json」を開けません（アクセスする許可がありません）。"));
    }
};

int main(int argc, char** argv)
{
    // The long form runs for many minutes; QtTest's watchdog would stop it
    // after five.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "36000000");
    QCoreApplication app(argc, argv);
    TestImportPressure test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_import_pressure.moc"
