// SPDX-License-Identifier: GPL-3.0-or-later
// Corrections and deletions killed at random moments inside their two
// writes (the history append, then the rewrite of the data file): after
// every kill the data file loads and is either as it was or changed exactly
// as asked, and every version that left the data file is in the history.
//
// Long form: KUKU_KILLS=1000 ./test_change_kills
#include "store/record_change.h"
#include "store/record_history.h"
#include "tests/reliability/save_fixture.h"
#include "tests/store/store_test_util.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace store_test;
using namespace save_fixture;

namespace {

// Builds a data file: a header line, then `records` records of twelve label and value lines each,
// then an EOF line. At 8000 records this comes to about 1 MB.
QByteArray data_file(int records)
{
    QByteArray out = sjis("ククリナ") + "\r\n";
    for (int i = 0; i < records; ++i)
        out += sjis_lines({"料理名", "料理" + QString::number(i), "ジャンル", "和食", "種別", "肉料理", "調理法",
                           "煮る", "カロリー", "350", "分量", "じゃがいも　３個をよく洗って煮る"});
    return out + "EOF\r\n";
}

struct Run {
    bool finished = false;
    int status = -1;
    qint64 took_us = 0;
};

} // namespace

class TestChangeKills : public QObject {
    Q_OBJECT

    QString probe_ = QStringLiteral(KUKU_CHANGE_PROBE);

    // An even i corrects record 料理i with a new body, and an odd i deletes it, so the rounds
    // alternate between the two kinds of change.
    QStringList args(int i, const QString& path) const
    {
        const QString name = "料理" + QString::number(i);
        return i % 2 == 0 ? QStringList{"correct", path, name, "直した本文" + QString::number(i)}
                          : QStringList{"delete", path, name};
    }

private slots:
    void kills()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        const QString history_path = dir.filePath("kukudat2.history.txt");
        const int kills = env_count("KUKU_KILLS", 100);
        write_bytes(path, data_file(8000)); // about 1 MB
        // How long a change takes here, so that kills fall inside changes.
        QProcess calibration;
        // Calibration uses i = kills, a record that no round of the loop touches (kills stays
        // below 8000 here).
        calibration.start(probe_, args(kills, path));
        QVERIFY(calibration.waitForFinished(30000));
        const QByteArray out = calibration.readAllStandardOutput();
        QVERIFY2(out.contains("status 0\n"), out.constData());
        // Reads the microseconds after "took " up to the end of its line. A change reported under
        // 2000 us still gets a 2 ms window.
        const qsizetype took = out.indexOf("took ") + 5;
        const qint64 window_us
            = qMax<qint64>(out.mid(took, out.indexOf('\n', took) - took).trimmed().toLongLong(), 2000);

        // A fixed seed makes the kill moments repeat from run to run.
        QRandomGenerator rng(20261213);
        int untouched = 0, history_only = 0, changed = 0;
        for (int i = 0; i < kills; ++i) {
            const QByteArray old = read_bytes(path);
            const QByteArray old_history = read_bytes(history_path);
            LineTable table;
            table.assign(old);
            const QString name = "料理" + QString::number(i);
            // Each round changes a record that no earlier round touched, so open_record finds it
            // here.
            const QByteArray old_lines = open_record(table, name)->lines;
            const QByteArray new_lines
                = i % 2 == 0 ? *encode_record({name, "和食", "肉料理", "煮る", "350", "直した本文" + QString::number(i)})
                             : QByteArray();
            // The expected result is the old file with just that record's lines replaced, or
            // removed on a deletion.
            QByteArray expected = old;
            expected.replace(old_lines, new_lines);

            QProcess p;
            p.start(probe_, args(i, path));
            QVERIFY(p.waitForStarted());
            while (!p.canReadLine())
                QVERIFY(p.waitForReadyRead(10000));
            // Waiting for "ready" starts the random delay at the probe's own start of the change,
            // not at process launch.
            QCOMPARE(p.readLine(), QByteArray("ready\n"));
            ::usleep(useconds_t(rng.bounded(window_us)));
            ::kill(pid_t(p.processId()), SIGKILL);
            QVERIFY(p.waitForFinished(10000));

            const QByteArray now = read_bytes(path);
            LineTable loaded;
            QVERIFY(load_lines(loaded, path).status == LoadStatus::Loaded);
            const QByteArray history = read_bytes(history_path);
            // The history is only appended to, so the bytes it held before this round must still
            // lead it.
            QVERIFY2(history.startsWith(old_history), "the history lost bytes");
            HistoryIndex index;
            index.assign(history.mid(old_history.size()));
            // The old version was kept when the last entry appended this round holds the record's
            // old lines, meaning the history write finished.
            const bool kept = !index.entries().isEmpty() && index.version(index.entries().size() - 1) == old_lines;
            // An unchanged data file means the kill came either before the history append
            // (untouched) or between the two writes (history_only).
            if (now == old) {
                (kept ? history_only : untouched)++;
            } else {
                // A changed data file must match the expected bytes exactly, and its old version
                // must already be in the history, since that write comes first.
                QVERIFY2(now == expected, qPrintable(QString("kill %1 left a file that is neither").arg(i)));
                QVERIFY2(kept, qPrintable(QString("kill %1 lost the old version of %2").arg(i).arg(name)));
                ++changed;
            }
        }
        // Every change that came, and every version it replaced, is there.
        HistoryIndex index;
        // The history is reloaded as a whole for the data file's path. Each round that changed the
        // file appended an entry, so there are at least `changed` of them.
        QVERIFY(index.load(path));
        QVERIFY(index.entries().size() >= changed);
        qInfo("%d kills within %lld us of a change's start: %d left both files as they were, %d had written the "
              "history only, %d had changed the data file too",
              kills, static_cast<long long>(window_us), untouched, history_only, changed);
    }
};

QTEST_GUILESS_MAIN(TestChangeKills)
#include "test_change_kills.moc"
