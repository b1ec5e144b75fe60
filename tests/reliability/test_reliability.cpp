// SPDX-License-Identifier: GPL-3.0-or-later
// The attack on saving, kept: saves killed at random moments, every system
// call of a save failing in turn (through fault_shim), two copies saving
// through different names of one file, and a data file in every state a
// folder can put it in, as root and as an ordinary user. Each time the
// outcome a save reports must be the truth about the file on disk.
//
// Long form: KUKU_KILLS=1000 KUKU_COPIES=1000 ./test_reliability
#include "store/recipe_file.h"
#include "store/record_change.h"
#include "tests/reliability/save_fixture.h"
#include "tests/store/store_test_util.h"
#include "tests/common/two_copies.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace store_test;
using namespace save_fixture;

namespace {

constexpr uid_t kNobody = 65534;

// A data file of about size bytes, as the program writes them.
QByteArray data_file(qsizetype size)
{
    QByteArray out = sjis("ククリナ") + "\r\n";
    for (int i = 0; out.size() < size; ++i)
        out += sjis_lines({"料理名", "料理" + QString::number(i), "ジャンル", "和食", "種別", "肉料理", "調理法",
                           "煮る", "カロリー", "350", "分量", "じゃがいも　３個をよく洗って煮る"});
    return out + "EOF\r\n";
}

QByteArray sha1(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex(); }

struct Outcome {
    bool finished = false;
    int exit_code = -1;
    int status = -1;
    bool fired = false;
    QByteArray table; // SHA-1 of the table's bytes after the save
    qint64 took_us = 0;
    QString reason;
    QString not_kept;
};

Outcome parse(QProcess& p)
{
    Outcome o;
    o.finished = p.exitStatus() == QProcess::NormalExit;
    o.exit_code = p.exitCode();
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = line.left(space), value = space < 0 ? QByteArray() : line.mid(space + 1);
        if (key == "status")
            o.status = value.toInt();
        else if (key == "fired")
            o.fired = value == "1";
        else if (key == "table")
            o.table = value;
        else if (key == "took")
            o.took_us = value.toLongLong();
        else if (key == "reason")
            o.reason = QString::fromUtf8(value);
        else if (key == "not_kept")
            o.not_kept = QString::fromUtf8(value);
    }
    return o;
}

QString status_name(int s)
{
    static const char* const names[]
        = {"Saved", "SavedNotDurable", "SavedNotReadBack", "Duplicate", "Unreadable", "WriteFailed", "Busy"};
    return s >= 0 && s < int(std::size(names)) ? names[s] : QString::number(s);
}

// Runs a command; false when it failed. output, when given, gets what it printed.
bool run_command(const QString& program, const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardOutput());
    return true;
}

QString command_output(const QString& program, const QStringList& args)
{
    QString out;
    run_command(program, args, &out);
    return out;
}

} // namespace

class TestReliability : public QObject {
    Q_OBJECT

    QString probe_ = QStringLiteral(KUKU_PROBE);
    QTemporaryDir probe_home_; // a copy of the probe that an ordinary user may run

    // Runs the probe: a save of name into path. as_nobody runs it as an
    // ordinary user (needs root); env is added to the environment.
    Outcome run_probe(const QString& path, const QString& name, const QStringList& env = {}, bool as_nobody = false)
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // An ASan build of the probe accepts the shim before its runtime.
        e.insert("ASAN_OPTIONS", e.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        for (const QString& kv : env)
            e.insert(kv.section('=', 0, 0), kv.section('=', 1));
        p.setProcessEnvironment(e);
        QStringList args = {"save", path, name};
        if (as_nobody && running_as_root()) {
            args = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--", nobody_probe()} + args;
            p.start("setpriv", args);
        } else {
            p.start(probe_, args);
        }
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return parse(p);
    }

    QString nobody_probe() const { return probe_home_.filePath("save_probe"); }

    // The save's outcome is the truth: a recipe reported stored is in the
    // file exactly once, on top of old; any other outcome left old as it
    // was. A stored recipe's table holds the file's bytes.
    static void verify_truth(const Outcome& o, const QString& path, const QByteArray& old, const QString& name)
    {
        QVERIFY2(o.finished && o.exit_code == 0, "the probe did not finish");
        const QByteArray now = read_bytes(path);
        if (recipe_stored(SaveStatus(o.status))) {
            QCOMPARE(now, with_record(old, name));
            QCOMPARE(o.table, sha1(now));
        } else {
            QCOMPARE(now, old);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFileInfo(probe_).isExecutable());
        if (running_as_root()) {
            QVERIFY(QFile::copy(probe_, nobody_probe()));
            QVERIFY(::chmod(native(probe_home_.path()).constData(), 0755) == 0);
            QVERIFY(::chmod(native(nobody_probe()).constData(), 0755) == 0);
        }
    }

    // A save killed at a random moment leaves the old bytes or the old
    // bytes and its record, and the next save leaves nothing else behind.
    void kills()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        QByteArray expected = data_file(1 << 20);
        write_bytes(path, expected);
        // How long a save takes here, so that kills fall inside saves.
        const Outcome calibration = run_probe(path, "計測");
        QCOMPARE(calibration.status, int(SaveStatus::Saved));
        expected = with_record(expected, "計測");
        const qint64 window_us = qMax<qint64>(calibration.took_us, 2000);

        const int kills = env_count("KUKU_KILLS", 100);
        QRandomGenerator rng(20261213);
        int stored = 0, leftovers_seen = 0;
        for (int i = 0; i < kills; ++i) {
            const QString name = "途中" + QString::number(i);
            QProcess p;
            p.start(probe_, {"save", path, name});
            QVERIFY(p.waitForStarted());
            while (!p.canReadLine())
                QVERIFY(p.waitForReadyRead(10000));
            QCOMPARE(p.readLine(), QByteArray("ready\n"));
            ::usleep(useconds_t(rng.bounded(window_us)));
            ::kill(pid_t(p.processId()), SIGKILL);
            QVERIFY(p.waitForFinished(10000));

            const QByteArray now = read_bytes(path);
            if (now != expected) {
                const QByteArray with = with_record(expected, name);
                QVERIFY2(now == with, qPrintable(QString("kill %1 left a file that is neither").arg(i)));
                expected = with;
                ++stored;
            }
            if (folder_entries(dir.path()) != QStringList{"kukudat2.txt"})
                ++leftovers_seen;

            const QString next = "次" + QString::number(i);
            const Outcome after = run_probe(path, next);
            QCOMPARE(status_name(after.status), status_name(int(SaveStatus::Saved)));
            expected = with_record(expected, next);
            QCOMPARE(read_bytes(path), expected);
            QCOMPARE(folder_entries(dir.path()), QStringList{"kukudat2.txt"});
        }
        qInfo("%d kills within %lld us of a save's start: %d had stored the record, %d left a lock or "
              "temporary file, all cleared by the next save",
              kills, static_cast<long long>(window_us), stored, leftovers_seen);
    }

    // Every system call a save makes fails in turn, the n-th of its kind
    // for n = 1, 2, ... until the save gets through untouched.
    void every_failing_call_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("how");
        for (const char* call : {"open", "read", "write", "fdatasync", "fsync", "close", "rename", "link", "dirsync"})
            for (const char* how : {"eio", "enospc", "lost"})
                QTest::addRow("%s %s", call, how) << QString(call) << QString(how);
    }
    void every_failing_call()
    {
        QFETCH(QString, call);
        QFETCH(QString, how);
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        // Large enough to be written in several pieces.
        const QByteArray old = data_file(5 << 19);
        QMap<QString, int> outcomes;
        int n = 1;
        for (;; ++n) {
            QVERIFY2(n < 500, "the save never got through");
            write_bytes(path, old);
            const Outcome o = run_probe(
                path, "肉じゃが", {"LD_PRELOAD=" KUKU_SHIM, QString("KUKU_FAULT=%1:%2:%3").arg(call).arg(n).arg(how)});
            verify_truth(o, path, old, "肉じゃが");
            if (QTest::currentTestFailed())
                qWarning("call %s #%d (%s): %s, %s", qPrintable(call), n, qPrintable(how),
                         qPrintable(status_name(o.status)), qPrintable(o.reason));
            QVERIFY(!QTest::currentTestFailed());
            if (!o.fired) {
                QCOMPARE(status_name(o.status), status_name(int(SaveStatus::Saved)));
                break;
            }
            ++outcomes[status_name(o.status)];
            if (o.status != int(SaveStatus::Saved))
                QVERIFY2(!o.reason.isEmpty(), "a failure without a reason");
            // The next save, with nothing failing, gets through and cleans up.
            const QByteArray before = read_bytes(path);
            const Outcome next = run_probe(path, "親子丼");
            QCOMPARE(status_name(next.status), status_name(int(SaveStatus::Saved)));
            QCOMPARE(read_bytes(path), with_record(before, "親子丼"));
            QCOMPARE(folder_entries(dir.path()), QStringList{"kukudat2.txt"});
        }
        QStringList summary;
        for (auto it = outcomes.begin(); it != outcomes.end(); ++it)
            summary << QString("%1 %2").arg(it.value()).arg(it.key());
        qInfo("%s %s: %d calls failed in turn: %s", qPrintable(call), qPrintable(how), n - 1,
              qPrintable(summary.join(", ")));
    }

    // The old file's ACL and extended attributes cannot be read (a disk
    // failing under them): the new file must not open to more people than
    // the old one did. Each listing or reading of an attribute fails in
    // turn; where it was the old file's, the new file grants its owner
    // alone and the outcome says so; otherwise everything is kept.
    void unreadable_attributes_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("listing the attributes fails") << "flistxattr";
        QTest::newRow("reading an attribute fails") << "fgetxattr";
    }
    void unreadable_attributes()
    {
        QFETCH(QString, call);
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        const QByteArray old = data_file(20000);
        int narrowed = 0;
        for (int n = 1;; ++n) {
            QVERIFY2(n < 50, "the save never got through");
            QFile::remove(path);
            write_bytes(path, old);
            QVERIFY(::chmod(native(path).constData(), 0640) == 0);
            // The group may read; one other user may also write.
            if (!run_command("setfacl", {"-m", "u:daemon:rw-,g::r--", path})
                || !run_command("setfattr", {"-n", "user.kuku", "-v", "keep", path}))
                QSKIP("this file system keeps no ACLs or extended attributes");
            const QStringList getfacl = {"--omit-header", "--numeric", "--no-effective", path};
            const QString acl_before = command_output("getfacl", getfacl);
            struct stat before { };
            QVERIFY(::stat(native(path).constData(), &before) == 0);

            const Outcome o = run_probe(path, "肉じゃが",
                                        {"LD_PRELOAD=" KUKU_SHIM, QString("KUKU_FAULT=%1:%2:eio").arg(call).arg(n)});
            verify_truth(o, path, old, "肉じゃが");
            QVERIFY(!QTest::currentTestFailed());
            QCOMPARE(status_name(o.status), status_name(int(SaveStatus::Saved)));
            if (!o.fired)
                break;
            struct stat now { };
            QVERIFY(::stat(native(path).constData(), &now) == 0);
            const QString acl = command_output("getfacl", getfacl);
            const QString at = QString("%1 #%2: ").arg(call).arg(n);
            if (o.not_kept.isEmpty()) {
                QVERIFY2(acl == acl_before, qPrintable(at + acl));
                QCOMPARE(QString::number(now.st_mode, 8), QString::number(before.st_mode, 8));
            } else {
                ++narrowed;
                QVERIFY2(acl == "user::rw-\ngroup::---\nother::---\n\n", qPrintable(at + acl));
                QCOMPARE(QString::number(now.st_mode & 07777, 8), QString::number(before.st_mode & 0700, 8));
                QVERIFY2(o.not_kept.contains("所有者のほか"), qPrintable(at + o.not_kept));
            }
        }
        QVERIFY2(narrowed > 0, "no failing call concerned the old file");
    }

    // The history file, made by the first deletion, takes on the data file's
    // group, mode, ACL and extended attributes: it holds the same recipes,
    // for the same people. Where the data file's attributes cannot be read
    // (each listing or reading of one failing in turn), the history file
    // made then is its owner's alone and the outcome says so, as a rewrite
    // of the data file is.
    void history_attributes_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("everything read") << "";
        QTest::newRow("listing the attributes fails") << "flistxattr";
        QTest::newRow("reading an attribute fails") << "fgetxattr";
    }
    void history_attributes()
    {
        QFETCH(QString, call);
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        const QString history = dir.filePath("kukudat2.history.txt");
        const QStringList getfacl = {"--omit-header", "--numeric", "--no-effective"};
        int narrowed = 0;
        for (int n = 1;; ++n) {
            QVERIFY2(n < 50, "the deletion never got through");
            QFile::remove(path);
            QFile::remove(history);
            write_bytes(path, data_file(2000));
            QVERIFY(::chmod(native(path).constData(), 0640) == 0);
            // Another group than the one a new file of this user gets.
            const gid_t group = running_as_root() ? 1 : ::getegid();
            QVERIFY(::chown(native(path).constData(), uid_t(-1), group) == 0);
            if (!run_command("setfacl", {"-m", "u:daemon:rw-,g::r--", path})
                || !run_command("setfattr", {"-n", "user.kuku", "-v", "keep", path}))
                QSKIP("this file system keeps no ACLs or extended attributes");
            const QString acl_before = command_output("getfacl", getfacl + QStringList{path});
            struct stat before { };
            QVERIFY(::stat(native(path).constData(), &before) == 0);

            QProcess p;
            QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
            e.insert("ASAN_OPTIONS", e.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
            if (!call.isEmpty()) {
                e.insert("LD_PRELOAD", KUKU_SHIM);
                e.insert("KUKU_FAULT", QString("%1:%2:eio").arg(call).arg(n));
            }
            p.setProcessEnvironment(e);
            p.start(KUKU_CHANGE_PROBE, {"delete", path, "料理0"});
            QVERIFY(p.waitForFinished(60000));
            const Outcome o = parse(p);
            QVERIFY2(o.finished && o.exit_code == 0, "the probe did not finish");
            QCOMPARE(o.status, int(ChangeStatus::Done));
            struct stat made { };
            QVERIFY(::stat(native(history).constData(), &made) == 0);
            const QString acl = command_output("getfacl", getfacl + QStringList{history});
            const QString at = QString("%1 #%2: ").arg(call).arg(n);
            QCOMPARE(made.st_gid, before.st_gid);
            if (!call.isEmpty() && !o.fired)
                break;
            if (!o.not_kept.contains("履歴ファイル")) {
                QVERIFY2(acl == acl_before, qPrintable(at + acl));
                QCOMPARE(QString::number(made.st_mode, 8), QString::number(before.st_mode, 8));
                QCOMPARE(command_output("getfattr", {"--only-values", "-n", "user.kuku", history}), QString("keep"));
            } else {
                ++narrowed;
                QVERIFY2(acl == "user::rw-\ngroup::---\nother::---\n\n", qPrintable(at + acl));
                QCOMPARE(QString::number(made.st_mode & 07777, 8), QString::number(before.st_mode & 0700, 8));
                QVERIFY2(o.not_kept.contains("所有者のほか"), qPrintable(at + o.not_kept));
            }
            if (call.isEmpty())
                break;
        }
        QVERIFY2(call.isEmpty() ? narrowed == 0 : narrowed > 0, "no failing call concerned the history file");
    }

    // Two copies saving at once, through one name or two, keep every record.
    void two_copies_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("directly") << "kukudat2.txt"
                                  << "kukudat2.txt";
        QTest::newRow("through a link") << "link/kukudat2.txt"
                                        << "kukudat2.txt";
    }
    void two_copies()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        make_data_file_with_links(dir.path());
        if (QTest::currentTestFailed())
            return;
        const int each = env_count("KUKU_COPIES", 200);
        QElapsedTimer took;
        took.start();
        save_from_two_processes(dir.path(), probe_, {"many"}, first, second, each, 600000);
        if (QTest::currentTestFailed())
            return;
        LineTable t;
        QCOMPARE(load_lines(t, path).status, LoadStatus::Loaded);
        int kept = 0;
        for (int i = 1; i <= each; ++i)
            for (const char* prefix : {"和風", "洋風"})
                kept += t.find_line(QString(prefix) + QString::number(i)) < t.line_count();
        QCOMPARE(kept, 2 * each);
        QCOMPARE(t.line_count(), qsizetype(2 + 2 * each * 13));
        QCOMPARE(folder_entries(dir.path()), (QStringList{"kukudat2.txt", "link", "link2.txt"}));
        qInfo("2 x %d saves in %lld ms, all %d records kept", each, took.elapsed(), kept);
    }

    // Two copies make the data file at once: there is no file to lock yet,
    // and neither may replace the file the other made; both records are
    // kept, every time.
    void two_copies_make_the_file()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("kukudat2.txt");
        const int rounds = env_count("KUKU_COPIES", 200) / 4;
        for (int i = 0; i < rounds; ++i) {
            QFile::remove(path);
            QProcess a, b;
            a.start(probe_, {"save", path, "和風"});
            b.start(probe_, {"save", path, "洋風"});
            QVERIFY(a.waitForFinished(60000) && b.waitForFinished(60000));
            const Outcome first = parse(a), second = parse(b);
            const QString round = QString("round %1: %2, %3 (%4)")
                                      .arg(i)
                                      .arg(status_name(first.status), status_name(second.status),
                                           first.reason + second.reason);
            QVERIFY2(first.status == int(SaveStatus::Saved) && second.status == int(SaveStatus::Saved),
                     qPrintable(round));
            LineTable t;
            QCOMPARE(load_lines(t, path).status, LoadStatus::Loaded);
            for (const char* name : {"和風", "洋風"})
                QVERIFY2(t.find_line(QString::fromUtf8(name)) < t.line_count(), qPrintable(round + " lost " + name));
            QCOMPARE(folder_entries(dir.path()), QStringList{"kukudat2.txt"});
        }
    }

    // The data file in every state a folder can put it in; as root and as an
    // ordinary user, the outcome is what the state allows, and the truth.
    void file_states_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("as_root");
        QTest::addColumn<int>("expected");
        const struct {
            const char* state;
            SaveStatus root, user;
        } rows[] = {
            {"named pipe", SaveStatus::Unreadable, SaveStatus::Unreadable},
            {"folder", SaveStatus::Unreadable, SaveStatus::Unreadable},
            {"broken link", SaveStatus::Saved, SaveStatus::Saved},
            {"read-only file", SaveStatus::WriteFailed, SaveStatus::WriteFailed},
            {"read-only folder", SaveStatus::WriteFailed, SaveStatus::WriteFailed},
            {"no read permission", SaveStatus::Saved, SaveStatus::Unreadable},
            {"full disk", SaveStatus::WriteFailed, SaveStatus::WriteFailed},
            // The lock is on the folder: what stands at the old lock file's
            // name is not in the way, and is left as it is.
            {"lock file is a folder", SaveStatus::Saved, SaveStatus::Saved},
            {"lock file left by a kill", SaveStatus::Saved, SaveStatus::Saved},
        };
        for (const auto& r : rows) {
            QTest::addRow("%s, as root", r.state) << QString(r.state) << true << int(r.root);
            QTest::addRow("%s, as an ordinary user", r.state) << QString(r.state) << false << int(r.user);
        }
    }
    void file_states()
    {
        QFETCH(QString, state);
        QFETCH(bool, as_root);
        QFETCH(int, expected);
        if (as_root && !running_as_root())
            QSKIP("needs root");
        const bool as_nobody = !as_root && running_as_root();
        QTemporaryDir base;
        QVERIFY(::chmod(native(base.path()).constData(), 0755) == 0);
        const QString folder = base.filePath("data");
        QVERIFY(QDir(base.path()).mkdir("data"));
        const QString path = folder + "/kukudat2.txt";
        bool mounted = false;
        auto cleanup = qScopeGuard([&] {
            if (mounted)
                ::umount2(native(folder).constData(), MNT_DETACH);
            ::chmod(native(folder).constData(), 0755);
        });
        const bool needs_mount = state == "full disk" || (state == "read-only folder" && as_root);
        if (needs_mount) {
            if (!running_as_root())
                QSKIP("making a small file system needs root");
            const QByteArray options = as_nobody ? "size=64k,uid=65534,gid=65534,mode=0755" : "size=64k";
            mounted = ::mount("tmpfs", native(folder).constData(), "tmpfs", 0, options.constData()) == 0;
            if (!mounted)
                QSKIP("this machine does not let root mount a tmpfs");
        }
        const QByteArray old = data_file(40000);
        auto own = [&](const QString& p) {
            if (as_nobody)
                QVERIFY(::lchown(native(p).constData(), kNobody, kNobody) == 0);
        };
        own(folder);
        if (state == "named pipe") {
            QVERIFY(::mkfifo(native(path).constData(), 0644) == 0);
        } else if (state == "folder") {
            QVERIFY(QDir(folder).mkdir("kukudat2.txt"));
        } else if (state == "broken link") {
            QVERIFY(QFile::link("real.txt", path));
        } else {
            write_bytes(path, old);
            if (state == "lock file is a folder")
                QVERIFY(QDir(folder).mkdir("kukudat2.txt.lock"));
            if (state == "lock file left by a kill")
                write_bytes(path + ".lock", "");
        }
        for (const QString& entry : folder_entries(folder))
            own(folder + "/" + entry);
        if (state == "read-only file")
            QVERIFY(::chmod(native(path).constData(), 0444) == 0);
        if (state == "no read permission")
            QVERIFY(::chmod(native(path).constData(), 0200) == 0);
        if (state == "read-only folder") {
            if (mounted)
                QVERIFY(::mount("tmpfs", native(folder).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0);
            else
                QVERIFY(::chmod(native(folder).constData(), 0555) == 0);
        }
        const QStringList entries_before = folder_entries(folder);

        QElapsedTimer took;
        took.start();
        const Outcome o = run_probe(path, "肉じゃが", {}, as_nobody);
        QVERIFY2(o.finished && o.exit_code == 0, "the probe did not finish");
        QVERIFY2(took.elapsed() < 15000, "the save was held up");
        QCOMPARE(status_name(o.status), status_name(expected));
        if (o.status != int(SaveStatus::Saved))
            QVERIFY(!o.reason.isEmpty());

        ::chmod(native(folder).constData(), 0755);
        if (state == "named pipe" || state == "folder") {
            QCOMPARE(folder_entries(folder), entries_before);
            QVERIFY(!QFileInfo(path).isFile());
        } else if (state == "broken link") {
            QVERIFY(QFileInfo(path).isSymLink());
            QCOMPARE(read_bytes(folder + "/real.txt"), with_record(QByteArray(), "肉じゃが"));
            QCOMPARE(folder_entries(folder), (QStringList{"kukudat2.txt", "real.txt"}));
        } else {
            ::chmod(native(path).constData(), 0644);
            verify_truth(o, path, old, "肉じゃが");
            QStringList after = entries_before;
            after.removeAll("kukudat2.txt.lock"); // an empty one of the saving user's is a leftover
            if (state == "lock file is a folder")
                after = entries_before;
            QCOMPARE(folder_entries(folder), after);
        }
    }
};

int main(int argc, char** argv)
{
    // The long forms run for many minutes; QtTest's watchdog would stop
    // them after five.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "36000000");
    QCoreApplication app(argc, argv);
    TestReliability test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_reliability.moc"
