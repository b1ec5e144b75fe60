// SPDX-License-Identifier: GPL-3.0-or-later
// Saves among other users and other programs: links laid by another user
// (there from the start, or swapped in while a save runs), ACLs and
// extended attributes, another user's lock and look-alike files, the data
// file or the working folder taken away under the program, a folder name
// that is not UTF-8, limits on memory, the largest file the table can
// hold, the words of a refusal (a sticky folder, a mount point), saves that
// find the lock taken, and readers holding every lock they can. Most of
// it takes other users, so it needs root: root stands for the machine's
// administrator, nobody (65534) for an ordinary user, and uid 65533 (no
// name) or daemon for the other user who lays the traps.
//
// Long form: KUKU_SWAPS=500 KUKU_RENAMES=3000 KUKU_HUGE=1 ./test_hostile
//   KUKU_SWAPS    saves attacked by a link swapped in mid-save (30)
//   KUKU_RENAMES  saves while the data file is renamed away and back (200)
//   KUKU_HUGE     also the save of a file of nearly 4 GiB (needs 5 GiB of
//                 free memory; about 45 s)
#include "store/recipe_file.h"
#include "tests/reliability/others.h"
#include "tests/reliability/save_fixture.h"
#include "tests/store/store_test_util.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

using namespace store_test;
using namespace save_fixture;
using namespace others;

namespace {

// A small data file as the program writes them.
QByteArray small_file(int records = 2)
{
    QByteArray out = sjis("ククリナ") + "\r\n";
    for (int i = 0; i < records; ++i)
        out += sjis_lines({"料理名", "料理" + QString::number(i), "ジャンル", "和食", "種別", "肉料理", "調理法",
                           "煮る", "カロリー", "350", "分量", "じゃがいも　３個"});
    return out + "EOF\r\n";
}

// How a refusal names a user: the user name, or the number without one.
QString user_text(uid_t uid)
{
    const passwd* pw = ::getpwuid(uid);
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}

struct Outcome {
    bool finished = false; // ended by itself, not by a signal
    int exit_code = -1;
    int status = -1; // SaveStatus
    int load = -1; // LoadStatus, of the load mode
    int loaded = -1; // LoadStatus, of the load before a loadsave
    qint64 lines = -1;
    qint64 took_us = 0;
    qint64 peak_kb = 0;
    QString reason;
    QString not_kept;
    QByteArray out; // all it printed, for messages
};

void parse_into(Outcome& o, const QByteArray& text)
{
    o.out += text;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = line.left(space), value = space < 0 ? QByteArray() : line.mid(space + 1);
        if (key == "status")
            o.status = value.toInt();
        else if (key == "load")
            o.load = value.toInt();
        else if (key == "loaded")
            o.loaded = value.toInt();
        else if (key == "lines")
            o.lines = value.toLongLong();
        else if (key == "took")
            o.took_us = value.toLongLong();
        else if (key == "peak")
            o.peak_kb = value.toLongLong();
        else if (key == "reason")
            o.reason = QString::fromUtf8(value);
        else if (key == "not_kept")
            o.not_kept = QString::fromUtf8(value);
    }
}

QString status_name(int s)
{
    static const char* const names[]
        = {"Saved", "SavedNotDurable", "SavedNotReadBack", "Duplicate", "Unreadable", "WriteFailed", "Busy"};
    return s >= 0 && s < int(std::size(names)) ? names[s] : QString::number(s);
}

QString load_name(int s)
{
    static const char* const names[] = {"Loaded", "Missing", "Unreadable"};
    return s >= 0 && s < int(std::size(names)) ? names[s] : QString::number(s);
}

// Reads lines from p until one starts with prefix; false on a time-out or
// the end of the process.
bool wait_line(QProcess& p, const QByteArray& prefix, QByteArray* got = nullptr, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        while (p.canReadLine()) {
            const QByteArray line = p.readLine().trimmed();
            if (line.startsWith(prefix)) {
                if (got)
                    *got = line;
                return true;
            }
        }
        const qint64 left = ms - t.elapsed();
        if (left <= 0 || !p.waitForReadyRead(int(left)))
            return p.canReadLine() ? wait_line(p, prefix, got, 0) : false;
    }
}

// Memory the system could give now, in bytes.
qint64 memory_available()
{
    QFile f("/proc/meminfo");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

qint64 disk_free(const QString& dir)
{
    struct statvfs s { };
    return ::statvfs(native(dir).constData(), &s) == 0 ? qint64(s.f_bavail) * qint64(s.f_frsize) : 0;
}

// Runs a command; false (and a warning) when it failed.
bool run_command(const QString& program, const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s %s failed: %s", qPrintable(program), qPrintable(args.join(' ')),
                 p.readAllStandardError().constData());
        return false;
    }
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

// An ACL as getfacl prints it without its header, entry ("user:nobody")
// to permissions ("rw-"); the effective rights are left out.
QMap<QString, QString> acl_entries(const QString& path)
{
    QMap<QString, QString> out;
    const QString text = command_output("getfacl", {"--omit-header", "--no-effective", "--numeric", path});
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        const qsizetype last = line.lastIndexOf(':');
        if (last > 0 && !line.startsWith('#'))
            out.insert(line.left(last), line.mid(last + 1));
    }
    return out;
}

// The permissions of after that before did not grant ("rw-" against "r--"
// gives "w"); empty when after grants nothing more.
QString gained(const QString& before, const QString& after)
{
    QString more;
    for (qsizetype i = 0; i < after.size(); ++i)
        if (after[i] != '-' && (i >= before.size() || before[i] == '-'))
            more += after[i];
    return more;
}

// Whether a reason is Japanese: with the names it may quote taken out, no
// Latin letter is left (the system's English error texts would leave some).
QString latin_left(QString reason, const QStringList& names)
{
    for (const QString& n : names)
        reason.remove(n);
    return reason.remove(QRegularExpression("[^A-Za-z]"));
}

int count_entries(const char* dir) { return int(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size()); }

} // namespace


class TestHostile : public QObject {
    Q_OBJECT

    QString probe_ = QStringLiteral(KUKU_PROBE);
    QTemporaryDir probe_home_; // a copy of the probe that other users may run

    QString any_user_probe() const { return probe_home_.filePath("save_probe"); }

    // Starts the probe as who, under an address-space limit when as_limit > 0.
    void start(QProcess& p, const As& who, const QStringList& args, qint64 as_limit = 0)
    {
        QStringList cmd;
        if (as_limit > 0)
            cmd << "prlimit" << QString("--as=%1").arg(as_limit) << "--";
        if (who.uid != 0 && running_as_root())
            cmd << "setpriv" << QString("--reuid=%1").arg(who.uid) << QString("--regid=%1").arg(who.gid)
                << (who.groups.isEmpty() ? QString("--clear-groups") : "--groups=" + who.groups) << "--"
                << any_user_probe();
        else
            cmd << probe_;
        cmd += args;
        p.start(cmd.takeFirst(), cmd);
    }

    Outcome run(const As& who, const QStringList& args, qint64 as_limit = 0)
    {
        QProcess p;
        start(p, who, args, as_limit);
        Outcome o;
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return o;
        }
        o.finished = p.exitStatus() == QProcess::NormalExit;
        o.exit_code = p.exitCode();
        parse_into(o, p.readAllStandardOutput());
        return o;
    }

    // A base folder for one test's files that every user may pass through.
    static bool open_base(QTemporaryDir& dir)
    {
        return dir.isValid() && ::chmod(native(dir.path()).constData(), 0755) == 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFileInfo(probe_).isExecutable());
        if (running_as_root()) {
            QVERIFY(QFile::copy(probe_, any_user_probe()));
            QVERIFY(::chmod(native(probe_home_.path()).constData(), 0755) == 0);
            QVERIFY(::chmod(native(any_user_probe()).constData(), 0755) == 0);
        }
    }

    // A link that another user laid on the way to the data file is not
    // followed: the save and the load are refused, naming the link and its
    // owner, and nothing anywhere is created, changed, removed or locked.
    // The links lead to a file only root may write, and to a new file in
    // a folder only the saver may write (a cron.d, a ~/.ssh).
    void links_of_others_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("to_root_file");
        QTest::addColumn<int>("owner");
        QTest::addColumn<bool>("as_root");
        for (const char* folder : {"sticky", "another user's", "shared group"})
            for (const char* place :
                 {"the name is a link", "the name's own link leads to a link", "a folder link on the way"})
                for (const bool to_root_file : {true, false})
                    for (const bool as_root : {true, false})
                        QTest::addRow("%s folder, %s, to %s, as %s", folder, place,
                                      to_root_file ? "a root-only file" : "a new file in the saver's private folder",
                                      as_root ? "root" : "an ordinary user")
                            << QString(folder) << QString(place) << to_root_file << int(kAttacker) << as_root;
        for (const bool as_root : {true, false})
            QTest::addRow("sticky folder, the name is a link of daemon's, to a root-only file, as %s",
                          as_root ? "root" : "an ordinary user")
                << "sticky"
                << "the name is a link" << true << int(kDaemon) << as_root;
    }
    void links_of_others()
    {
        NEEDS_ROOT();
        QFETCH(QString, folder);
        QFETCH(QString, place);
        QFETCH(bool, to_root_file);
        QFETCH(int, owner);
        QFETCH(bool, as_root);
        QTemporaryDir base;
        QVERIFY(open_base(base));
        const QString b = base.path();
        As who = as_root ? kAsRoot : kAsNobody;
        if (folder == "shared group" && !as_root)
            who.groups = QString::number(kShared);
        const uid_t s = who.uid;
        const gid_t link_gid = folder == "shared group" ? kShared : gid_t(owner);

        // The saver's own folders, and root's.
        QVERIFY(make_dir(b + "/private", 0700, s, who.gid));
        QVERIFY(make_dir(b + "/home", 0755, s, who.gid));
        QVERIFY(make_dir(b + "/rootdir", 0755, 0, 0));
        QVERIFY(make_file(b + "/rootdir/kukudat2.txt", small_file(), 0600, 0, 0));
        QVERIFY(make_file(b + "/rootdir/kukudat2.txt.lock", "", 0644, 0, 0)); // another program's
        if (folder == "sticky")
            QVERIFY(make_dir(b + "/shared", 01777, 0, 0));
        else if (folder == "another user's")
            QVERIFY(make_dir(b + "/shared", 0777, kAttacker, kAttacker));
        else
            QVERIFY(make_dir(b + "/shared", 02775, 0, kShared));

        const QString target_dir = to_root_file ? b + "/rootdir" : b + "/private";
        const QString target_file = to_root_file ? b + "/rootdir/kukudat2.txt" : b + "/private/authorized_keys";
        QString path = b + "/shared/kukudat2.txt";
        if (place == "the name is a link") {
            QVERIFY(make_link(path, target_file, uid_t(owner), link_gid));
        } else if (place == "the name's own link leads to a link") {
            QVERIFY(make_link(path, target_file, uid_t(owner), link_gid));
            QVERIFY(make_link(b + "/home/kukudat2.txt", path, s, who.gid));
            path = b + "/home/kukudat2.txt";
        } else {
            QVERIFY(make_link(b + "/shared/sub", target_dir, uid_t(owner), link_gid));
            path = b + "/shared/sub/kukudat2.txt";
        }
        // Whatever lies past the link is locked by someone else: a save
        // that took a lock there would be held up, not refused.
        FlockHolder held;
        QVERIFY(held.hold(target_dir));
        if (to_root_file) {
            QVERIFY(held.hold(target_file));
            QVERIFY(held.hold(target_file + ".lock"));
        }
        const QStringList before = snapshot(b);

        QElapsedTimer took;
        took.start();
        const Outcome saved = run(who, {"save", path, "肉じゃが"});
        QVERIFY2(saved.finished && saved.exit_code == 0, saved.out.constData());
        QVERIFY2(took.elapsed() < 15000, "the save was held up");
        const QStringList after_save = snapshot(b);
        QVERIFY2(after_save == before, qPrintable(snapshot_diff(before, after_save)));
        QCOMPARE(status_name(saved.status), status_name(int(SaveStatus::WriteFailed)));
        QVERIFY2(saved.reason.contains("シンボリックリンク"), qPrintable(saved.reason));
        QVERIFY2(saved.reason.contains(user_text(uid_t(owner))), qPrintable(saved.reason));

        const Outcome loaded = run(who, {"load", path});
        QVERIFY2(loaded.finished && loaded.exit_code == 0, loaded.out.constData());
        QCOMPARE(load_name(loaded.load), load_name(int(LoadStatus::Unreadable)));
        QVERIFY2(loaded.reason.contains("シンボリックリンク"), qPrintable(loaded.reason));
        QVERIFY2(loaded.reason.contains(user_text(uid_t(owner))), qPrintable(loaded.reason));

        const QStringList after = snapshot(b);
        QVERIFY2(after == before, qPrintable(snapshot_diff(before, after)));
    }

    // The saver's own links, and root's, are followed as before.
    void trusted_links_data()
    {
        QTest::addColumn<bool>("roots_link");
        QTest::addColumn<bool>("folder_link");
        QTest::addColumn<bool>("as_root");
        QTest::newRow("own link to own file, as root") << false << false << true;
        QTest::newRow("own link to own file, as an ordinary user") << false << false << false;
        QTest::newRow("root's link to the user's file, as an ordinary user") << true << false << false;
        QTest::newRow("own folder link, as an ordinary user") << false << true << false;
        QTest::newRow("root's folder link, as an ordinary user") << true << true << false;
    }
    void trusted_links()
    {
        NEEDS_ROOT();
        QFETCH(bool, roots_link);
        QFETCH(bool, folder_link);
        QFETCH(bool, as_root);
        QTemporaryDir base;
        QVERIFY(open_base(base));
        const QString b = base.path();
        const As who = as_root ? kAsRoot : kAsNobody;
        const uid_t link_uid = roots_link ? 0 : who.uid;
        const gid_t link_gid = roots_link ? 0 : who.gid;
        // In a sticky folder, where the kernel itself may refuse to follow
        // another user's link.
        QVERIFY(make_dir(b + "/shared", 01777, 0, 0));
        QVERIFY(make_dir(b + "/home", 0755, who.uid, who.gid));
        QVERIFY(make_dir(b + "/home/real", 0755, who.uid, who.gid));
        const QByteArray old = small_file();
        QString path, file;
        if (folder_link) {
            file = b + "/home/real/kukudat2.txt";
            QVERIFY(make_link(b + "/shared/sub", b + "/home/real", link_uid, link_gid));
            path = b + "/shared/sub/kukudat2.txt";
        } else {
            file = b + "/home/real/recipes.txt";
            QVERIFY(make_link(b + "/shared/kukudat2.txt", file, link_uid, link_gid));
            path = b + "/shared/kukudat2.txt";
        }
        QVERIFY(make_file(file, old, 0644, who.uid, who.gid));
        const QStringList shared_before = folder_entries(b + "/shared");

        const Outcome loaded = run(who, {"load", path});
        QCOMPARE(load_name(loaded.load), load_name(int(LoadStatus::Loaded)));
        const Outcome saved = run(who, {"save", path, "肉じゃが"});
        QVERIFY2(saved.finished && saved.exit_code == 0, saved.out.constData());
        QVERIFY2(saved.status == int(SaveStatus::Saved), qPrintable(status_name(saved.status) + ": " + saved.reason));
        QCOMPARE(read_bytes(file), with_record(old, "肉じゃが"));
        QCOMPARE(folder_entries(b + "/shared"), shared_before);
        QVERIFY(QFileInfo(folder_link ? b + "/shared/sub" : path).isSymLink());
    }

    // Another user renames a link of theirs over the data file while a save
    // runs, at a moment picked by watching the folder (the K-th thing the
    // save does in it, or its temporary file appearing). The folder is the
    // attacker's own and sticky, so the kernel follows the link for anyone;
    // the file the link points to never changes, and nothing is created in
    // the saver's private folder.
    void links_swapped_in()
    {
        NEEDS_ROOT();
        QTemporaryDir base;
        QVERIFY(open_base(base));
        const QString b = base.path();
        const QString drop = b + "/drop", data = drop + "/kukudat2.txt";
        QVERIFY(make_dir(drop, 01777, kAttacker, kAttacker));
        QVERIFY(make_dir(b + "/private", 0700, kNobody, kNobody));
        const QByteArray secret = sjis_lines({"秘密のメモ"});
        QVERIFY(make_file(b + "/private/notes.txt", secret, 0600, kNobody, kNobody));
        const QStringList private_before = snapshot(b + "/private");
        const QStringList victims = {b + "/private/notes.txt", b + "/private/authorized_keys"};

        QProcess swapper;
        start(swapper, kAsAttacker, {"swapper", drop});
        QVERIFY(swapper.waitForStarted());
        auto stop = qScopeGuard([&] {
            swapper.closeWriteChannel();
            if (!swapper.waitForFinished(10000))
                swapper.kill();
            swapper.waitForFinished();
        });
        const int rounds = env_count("KUKU_SWAPS", 30);
        constexpr int kMoments = 12; // 0: the temporary file appears; k: the k-th event
        QMap<QString, int> outcomes;
        int swapped = 0;
        QElapsedTimer took;
        took.start();
        for (int i = 0; i < rounds; ++i) {
            for (const QString& e : folder_entries(drop))
                QVERIFY(::unlink(native(drop + "/" + e).constData()) == 0);
            QVERIFY(make_file(data, small_file(), 0644, kNobody, kNobody));
            const int moment = (i / 2) % kMoments;
            const QString victim = victims[i % 2];
            swapper.write(QString("arm %1 %2\n").arg(moment).arg(victim).toLocal8Bit());
            QVERIFY2(wait_line(swapper, "armed"), swapper.readAllStandardOutput().constData());

            const Outcome o = run(kAsNobody, {"save", data, "肉じゃが"});
            swapper.write("done\n");
            QByteArray reply;
            QVERIFY(wait_line(swapper, "", &reply, 10000));
            swapped += reply == "swapped 0";
            ++outcomes[status_name(o.status)];

            const QString round = QString("round %1 (moment %2, link to %3): %4, swapper %5, %6")
                                      .arg(i)
                                      .arg(moment)
                                      .arg(victim, status_name(o.status), QString(reply), o.reason);
            QVERIFY2(o.finished && o.exit_code == 0, qPrintable(round));
            QVERIFY2(read_native(native(victims[0])) == secret, qPrintable(round));
            const QStringList now = snapshot(b + "/private");
            QVERIFY2(now == private_before, qPrintable(round + "\n" + snapshot_diff(private_before, now)));
        }
        QStringList summary;
        for (auto it = outcomes.begin(); it != outcomes.end(); ++it)
            summary << QString("%1 %2").arg(it.value()).arg(it.key());
        qInfo("%d saves attacked, the link swapped in during %d of them, in %lld ms: %s", rounds, swapped,
              took.elapsed(), qPrintable(summary.join(", ")));
    }

    // A save takes on the old file's ACL and extended attributes with its
    // mode, owner and group. Where it cannot (an ordinary user may not give
    // a file to root), the recipe is still saved, the user is told what was
    // not kept, and the new file grants nobody more than the old one did.
    void acl_and_attributes_data()
    {
        QTest::addColumn<bool>("as_root");
        QTest::addColumn<int>("file_uid");
        QTest::addColumn<int>("file_gid");
        QTest::addColumn<QString>("acl");
        QTest::addColumn<bool>("all_kept");
        QTest::newRow("root saves another user's file")
            << true << int(kAttacker) << int(kShared) << "u:nobody:rw-,g::---" << true;
        QTest::newRow("the owner saves it") << false << int(kNobody) << int(kNobody) << "u:daemon:r--,g::---" << true;
        QTest::newRow("an ordinary user saves root's file through its ACL")
            << false << 0 << 0 << "u:nobody:rw-,g::---" << false;
    }
    void acl_and_attributes()
    {
        NEEDS_ROOT();
        QFETCH(bool, as_root);
        QFETCH(int, file_uid);
        QFETCH(int, file_gid);
        QFETCH(QString, acl);
        QFETCH(bool, all_kept);
        QTemporaryDir base;
        QVERIFY(open_base(base));
        const As who = as_root ? kAsRoot : kAsNobody;
        // A folder the saver may write, so the save can replace the file.
        const QString folder = base.filePath("data"), path = folder + "/kukudat2.txt";
        QVERIFY(make_dir(folder, 0755, who.uid, who.gid));
        const QByteArray old = small_file();
        QVERIFY(make_file(path, old, 0640, uid_t(file_uid), gid_t(file_gid)));
        if (!run_command("setfacl", {"-m", acl, path})
            || !run_command("setfattr", {"-n", "user.kuku", "-v", "keep", path}))
            QSKIP("this file system keeps no ACLs or extended attributes");
        const QString acl_before = command_output("getfacl", {"--absolute-names", path});
        const QString attrs_before = command_output("getfattr", {"--absolute-names", "-d", "-m", "-", path});
        const QMap<QString, QString> entries_before = acl_entries(path);
        struct stat st_before { };
        QVERIFY(::stat(native(path).constData(), &st_before) == 0);

        const Outcome o = run(who, {"save", path, "肉じゃが"});
        QVERIFY2(o.finished && o.exit_code == 0, o.out.constData());
        QVERIFY2(o.status == int(SaveStatus::Saved), qPrintable(status_name(o.status) + ": " + o.reason));
        QCOMPARE(read_bytes(path), with_record(old, "肉じゃが"));
        struct stat st { };
        QVERIFY(::stat(native(path).constData(), &st) == 0);
        if (all_kept) {
            QVERIFY2(o.not_kept.isEmpty(), qPrintable(o.not_kept));
            QCOMPARE(command_output("getfacl", {"--absolute-names", path}), acl_before);
            QCOMPARE(command_output("getfattr", {"--absolute-names", "-d", "-m", "-", path}), attrs_before);
            QCOMPARE(QString::number(st.st_mode, 8), QString::number(st_before.st_mode, 8));
            QCOMPARE(st.st_uid, st_before.st_uid);
            QCOMPARE(st.st_gid, st_before.st_gid);
        } else {
            QCOMPARE(QString::number(st.st_mode & ~st_before.st_mode & 07777, 8), QString("0"));
            const QMap<QString, QString> entries = acl_entries(path);
            for (auto it = entries.begin(); it != entries.end(); ++it)
                QVERIFY2(
                    gained(entries_before.value(it.key()), it.value()).isEmpty(),
                    qPrintable(
                        QString("%1 gained %2").arg(it.key(), gained(entries_before.value(it.key()), it.value()))));
            QVERIFY2(!o.not_kept.isEmpty(), "nothing told of the owner that could not be kept");
        }
    }

    // A lock file that another user's copy left when it was killed (mode
    // 0600, as a copy under umask 077 makes it) holds up no one; it is
    // theirs, so it stays. The saver's own old lock file is cleared away.
    void lock_files_left_data()
    {
        QTest::addColumn<bool>("sticky");
        QTest::addColumn<bool>("others");
        QTest::addColumn<bool>("as_root");
        for (const bool sticky : {false, true})
            for (const bool as_root : {false, true})
                QTest::addRow("%s folder, another user's lock file, as %s", sticky ? "sticky" : "shared",
                              as_root ? "root" : "an ordinary user")
                    << sticky << true << as_root;
        QTest::newRow("sticky folder, own lock file, as an ordinary user") << true << false << false;
        QTest::newRow("shared folder, own lock file, as root") << false << false << true;
    }
    void lock_files_left()
    {
        NEEDS_ROOT();
        QFETCH(bool, sticky);
        QFETCH(bool, others);
        QFETCH(bool, as_root);
        QTemporaryDir base;
        QVERIFY(open_base(base));
        const As who = as_root ? kAsRoot : kAsNobody;
        const QString folder = base.filePath("shared"), path = folder + "/kukudat2.txt";
        QVERIFY(make_dir(folder, sticky ? 01777 : 0777, 0, 0));
        const QByteArray old = small_file();
        QVERIFY(make_file(path, old, 0644, who.uid, who.gid));
        const uid_t lock_uid = others ? kAttacker : who.uid;
        QVERIFY(make_file(path + ".lock", "", 0600, lock_uid, lock_uid));
        const QStringList lock_before = snapshot(folder).filter("kukudat2.txt.lock");

        QElapsedTimer took;
        took.start();
        const Outcome o = run(who, {"save", path, "肉じゃが"});
        QVERIFY2(o.finished && o.exit_code == 0, o.out.constData());
        QVERIFY2(o.status == int(SaveStatus::Saved), qPrintable(status_name(o.status) + ": " + o.reason));
        QVERIFY2(took.elapsed() < 5000, "the save was held up by the lock file");
        QCOMPARE(read_bytes(path), with_record(old, "肉じゃが"));
        if (others) {
            QCOMPARE(folder_entries(folder), (QStringList{"kukudat2.txt", "kukudat2.txt.lock"}));
            QCOMPARE(snapshot(folder).filter("kukudat2.txt.lock"), lock_before);
        } else {
            QCOMPARE(folder_entries(folder), QStringList{"kukudat2.txt"});
        }
    }

    // In a sticky folder a save clears its own user's leftover temporary
    // files, and leaves another user's file that merely looks like one.
    void look_alike_names_data()
    {
        QTest::addColumn<bool>("as_root");
        QTest::newRow("as root") << true;
        QTest::newRow("as an ordinary user") << false;
    }
    void look_alike_names()
    {
        NEEDS_ROOT();
        QFETCH(bool, as_root);
        QTemporaryDir base;
        QVERIFY(open_base(base));
        const As who = as_root ? kAsRoot : kAsNobody;
        const QString folder = base.filePath("shared"), path = folder + "/kukudat2.txt";
        QVERIFY(make_dir(folder, 01777, 0, 0));
        const QByteArray old = small_file();
        QVERIFY(make_file(path, old, 0644, who.uid, who.gid));
        QVERIFY(make_file(path + ".saving-backup", sjis_lines({"控え"}), 0644, kAttacker, kAttacker));
        QVERIFY(make_file(path + ".saving-Ab3xYz", sjis("途中"), 0600, who.uid, who.gid));
        const QStringList theirs_before = snapshot(folder).filter("saving-backup");

        const Outcome o = run(who, {"save", path, "肉じゃが"});
        QVERIFY2(o.finished && o.exit_code == 0, o.out.constData());
        QVERIFY2(o.status == int(SaveStatus::Saved), qPrintable(status_name(o.status) + ": " + o.reason));
        QCOMPARE(read_bytes(path), with_record(old, "肉じゃが"));
        QCOMPARE(folder_entries(folder), (QStringList{"kukudat2.txt", "kukudat2.txt.saving-backup"}));
        QCOMPARE(snapshot(folder).filter("saving-backup"), theirs_before);
    }

    // The data file is renamed away between the load and the save: the save
    // is refused instead of starting a new file with only its recipe, and
    // so is the user's next try.
    void file_gone_after_load()
    {
        QTemporaryDir base;
        QVERIFY(open_base(base));
        const QString path = base.filePath("kukudat2.txt"), away = base.filePath("kukudat2.txt.away");
        const QByteArray old = small_file();
        write_bytes(path, old);
        QProcess p;
        start(p, kAsRoot, {"loadsave", path, "肉じゃが", "親子丼"});
        QByteArray line;
        QVERIFY(wait_line(p, "loaded", &line));
        QCOMPARE(line, QByteArray("loaded 0"));
        QVERIFY(QFile::rename(path, away));
        p.write("go\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(60000));
        const QStringList saves = QString::fromUtf8(p.readAllStandardOutput()).split("end\n");
        QCOMPARE(saves.size(), 3); // two outcomes, then nothing
        for (int i = 0; i < 2; ++i) {
            Outcome o;
            parse_into(o, saves[i].toUtf8());
            QCOMPARE(status_name(o.status), status_name(int(SaveStatus::Unreadable)));
            QVERIFY2(o.reason.contains("見つかりません"), qPrintable(o.reason));
        }
        QCOMPARE(folder_entries(base.path()), QStringList{"kukudat2.txt.away"});
        QCOMPARE(read_bytes(away), old);
    }

    // Another program renames the data file away and back, again and again,
    // while the probe saves. Whenever the file is there it holds every line
    // it held before, and every save reported stored is in it at the end.
    void file_renamed_away_and_back()
    {
        QTemporaryDir base;
        QVERIFY(open_base(base));
        const QByteArray path = native(base.filePath("kukudat2.txt")), away = native(base.filePath("away.txt"));
        write_bytes(base.filePath("kukudat2.txt"), small_file(1));
        const int saves = env_count("KUKU_RENAMES", 200);

        // The renames start once the probe has loaded the file, as the
        // program does at start.
        QProcess p;
        start(p, kAsRoot, {"repeat", QString::fromLocal8Bit(path), "回", QString::number(saves)});
        QByteArray line;
        QVERIFY(wait_line(p, "loaded", &line));
        QCOMPARE(line, QByteArray("loaded 0"));
        QElapsedTimer took;
        took.start();

        std::atomic<bool> stop{false};
        QString broken; // what the renamer found wrong, if anything
        int renames = 0, replaced = 0;
        std::thread renamer([&] {
            QRandomGenerator rng(20270101);
            QByteArray seen = read_native(path);
            while (!stop.load() && broken.isEmpty()) {
                if (::rename(path.constData(), away.constData()) != 0) {
                    broken = QString("renaming away: %1").arg(std::strerror(errno));
                    break;
                }
                ::usleep(rng.bounded(300));
                ++renames;
                if (::renameat2(AT_FDCWD, away.constData(), AT_FDCWD, path.constData(), RENAME_NOREPLACE) != 0) {
                    if (errno != EEXIST) {
                        broken = QString("renaming back: %1").arg(std::strerror(errno));
                        break;
                    }
                    // A save put a file in its place meanwhile; ours is older.
                    ++replaced;
                    ::unlink(away.constData());
                }
                const QByteArray now = read_native(path);
                // The file ends in "EOF"; every line before it must stay.
                if (!now.startsWith(seen.chopped(qMin<qsizetype>(5, seen.size())))) {
                    LineTable was, is;
                    was.assign(seen);
                    is.assign(now);
                    broken = QString("the file went from %1 lines to %2 without all of them:\n%3")
                                 .arg(was.line_count())
                                 .arg(is.line_count())
                                 .arg(table_lines(is).join(" / "));
                    break;
                }
                seen = now;
                ::usleep(rng.bounded(300));
            }
        });
        const bool finished = p.waitForFinished(600000);
        stop = true;
        renamer.join();
        QVERIFY2(broken.isEmpty(), qPrintable(broken));
        QVERIFY(finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0);
        Outcome o;
        parse_into(o, p.readAllStandardOutput());

        LineTable t;
        QCOMPARE(load_lines(t, QString::fromLocal8Bit(path)).status, LoadStatus::Loaded);
        QMap<QString, int> outcomes;
        int reported = 0;
        for (const QByteArray& line : o.out.split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 3 || f[0] != "save")
                continue;
            ++reported;
            const int status = f[2].toInt();
            ++outcomes[status_name(status)];
            if (recipe_stored(SaveStatus(status)))
                QVERIFY2(t.find_line("回" + QString::fromLatin1(f[1])) < t.line_count(),
                         qPrintable("save " + f[1] + " was reported stored but is not in the file"));
        }
        QCOMPARE(reported, saves);
        QStringList summary;
        for (auto it = outcomes.begin(); it != outcomes.end(); ++it)
            summary << QString("%1 %2").arg(it.value()).arg(it.key());
        qInfo("%d saves in %lld ms while the file was renamed away and back %d times (%d times a save's new "
              "file took its place): %s",
              saves, took.elapsed(), renames, replaced, qPrintable(summary.join(", ")));
    }

    // The program's working folder (where the relative "kukudat2.txt" is) is
    // moved or deleted after the load. Moved, the save goes to the file in
    // its new place; deleted, it is refused and no file appears elsewhere.
    void working_folder_gone_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("moved") << false;
        QTest::newRow("deleted") << true;
    }
    void working_folder_gone()
    {
        NEEDS_ROOT(); // root could write a stray file anywhere, "/" included
        QFETCH(bool, deleted);
        QTemporaryDir base;
        QVERIFY(open_base(base));
        const QString work = base.filePath("work"), moved = base.filePath("moved");
        QVERIFY(QDir(base.path()).mkdir("work"));
        const QByteArray old = small_file();
        write_bytes(work + "/kukudat2.txt", old);
        const QStringList strays
            = {"/kukudat2.txt", QDir::currentPath() + "/kukudat2.txt", base.filePath("kukudat2.txt")};
        QMap<QString, bool> stray_before;
        for (const QString& s : strays)
            stray_before[s] = QFileInfo::exists(s);
        auto cleanup = qScopeGuard([&] {
            for (const QString& s : strays)
                if (!stray_before[s])
                    QFile::remove(s);
        });

        QProcess p;
        start(p, kAsRoot, {"--cd", QString::fromLatin1(native(work).toHex()), "loadsave", "kukudat2.txt", "肉じゃが"});
        QByteArray line;
        QVERIFY(wait_line(p, "loaded", &line));
        QCOMPARE(line, QByteArray("loaded 0"));
        if (deleted)
            QVERIFY(QDir(work).removeRecursively());
        else
            QVERIFY(QDir(base.path()).rename("work", "moved"));
        p.write("go\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(60000));
        Outcome o;
        parse_into(o, p.readAllStandardOutput());
        for (const QString& s : strays)
            QVERIFY2(QFileInfo::exists(s) == stray_before[s], qPrintable(s + " was made"));
        if (deleted) {
            QCOMPARE(status_name(o.status), status_name(int(SaveStatus::WriteFailed)));
            QVERIFY2(o.reason.contains("作業フォルダー"), qPrintable(o.reason));
            QCOMPARE(folder_entries(base.path()), QStringList());
        } else {
            QVERIFY2(o.status == int(SaveStatus::Saved), qPrintable(status_name(o.status) + ": " + o.reason));
            QCOMPARE(read_bytes(moved + "/kukudat2.txt"), with_record(old, "肉じゃが"));
            QCOMPARE(folder_entries(base.path()), QStringList{"moved"});
        }
    }

    // A working folder whose name is not UTF-8 (the program is run from a
    // folder made on an older system) loads and saves like any other.
    void folder_name_not_utf8_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("レシピ in Shift_JIS") << QByteArray("\x83\x8c\x83\x56\x83\x73");
        QTest::newRow("café in Latin-1") << QByteArray("caf\xe9");
        QTest::newRow("a stray byte") << QByteArray("\xff");
    }
    void folder_name_not_utf8()
    {
        QFETCH(QByteArray, name);
        QTemporaryDir base;
        QVERIFY(open_base(base));
        const QByteArray folder = native(base.path()) + '/' + name;
        QVERIFY(::mkdir(folder.constData(), 0755) == 0);
        const QByteArray old = small_file();
        const QByteArray file = folder + "/kukudat2.txt";
        // QTemporaryDir cannot remove a name that does not decode.
        auto cleanup = qScopeGuard([&] {
            if (DIR* d = ::opendir(folder.constData())) {
                while (const dirent* e = ::readdir(d))
                    ::unlinkat(::dirfd(d), e->d_name, 0);
                ::closedir(d);
            }
            ::rmdir(folder.constData());
        });
        {
            const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, old.constData(), size_t(old.size())), ssize_t(old.size()));
            ::close(fd);
        }
        QProcess p;
        start(p, kAsRoot, {"--cd", QString::fromLatin1(folder.toHex()), "loadsave", "kukudat2.txt", "肉じゃが"});
        QByteArray line;
        QVERIFY(wait_line(p, "loaded", &line));
        QCOMPARE(line, QByteArray("loaded 0"));
        p.write("go\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(60000));
        Outcome o;
        parse_into(o, p.readAllStandardOutput());
        QVERIFY2(o.status == int(SaveStatus::Saved), qPrintable(status_name(o.status) + ": " + o.reason));
        QCOMPARE(read_native(file), with_record(old, "肉じゃが"));
        QList<QByteArray> entries;
        DIR* d = ::opendir(folder.constData());
        QVERIFY(d);
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                entries << e->d_name;
        ::closedir(d);
        QCOMPARE(entries, QList<QByteArray>{"kukudat2.txt"});
    }

    // Under a limit on address space: 1 GiB is room enough to load and save
    // a 100 MB file; a limit far too small for it makes the load and the
    // save fail in an orderly way, saying memory ran short, with the file
    // untouched, never a crash.
    void memory_limits_data()
    {
        QTest::addColumn<bool>("enough");
        QTest::newRow("1 GiB for a 100 MB file") << true;
        QTest::newRow("too little for a 100 MB file") << false;
    }
    void memory_limits()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer reserves terabytes of address space");
#endif
        QFETCH(bool, enough);
        QTemporaryDir base;
        QVERIFY(open_base(base));
        const QString path = base.filePath("kukudat2.txt");
        {
            // One block of records repeated: names need not differ.
            QByteArray block;
            for (int i = 0; i < 1000; ++i)
                block += sjis_lines({"料理名", "料理" + QString::number(i), "ジャンル", "和食", "種別", "肉料理",
                                     "調理法", "煮る", "カロリー", "350", "分量", "じゃがいも　３個をよく洗って煮る"});
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(sjis("ククリナ") + "\r\n");
            while (f.size() < 100'000'000)
                QCOMPARE(f.write(block), block.size());
            f.write("EOF\r\n");
        }
        const QByteArray before = sha1(read_bytes(path));
        qint64 limit = qint64(1) << 30;
        if (!enough) {
            // What the probe takes for a small file, and half the big
            // file more: too little to hold the file whatever the design.
            QTemporaryDir small;
            write_bytes(small.filePath("kukudat2.txt"), small_file());
            const Outcome o = run(kAsRoot, {"save", small.filePath("kukudat2.txt"), "肉じゃが"});
            QVERIFY(o.peak_kb > 0);
            limit = o.peak_kb * 1024 + 50'000'000;
        }
        const Outcome loaded = run(kAsRoot, {"load", path}, limit);
        QVERIFY2(loaded.finished && loaded.exit_code == 0,
                 qPrintable(QString("the load crashed under %1 bytes").arg(limit)));
        const Outcome saved = run(kAsRoot, {"save", path, "肉じゃが"}, limit);
        QVERIFY2(saved.finished && saved.exit_code == 0,
                 qPrintable(QString("the save crashed under %1 bytes").arg(limit)));
        if (enough) {
            QCOMPARE(load_name(loaded.load), load_name(int(LoadStatus::Loaded)));
            QVERIFY2(saved.status == int(SaveStatus::Saved),
                     qPrintable(status_name(saved.status) + ": " + saved.reason));
        } else {
            QCOMPARE(load_name(loaded.load), load_name(int(LoadStatus::Unreadable)));
            QVERIFY2(loaded.reason.contains("メモリー"), qPrintable(loaded.reason));
            QCOMPARE(status_name(saved.status), status_name(int(SaveStatus::Unreadable)));
            QVERIFY2(saved.reason.contains("メモリー"), qPrintable(saved.reason));
            QCOMPARE(sha1(read_bytes(path)), before);
            QCOMPARE(folder_entries(base.path()), QStringList{"kukudat2.txt"});
        }
        qInfo("address space limit %lld MiB: load %s (peak %lld MiB), save %s (peak %lld MiB)", limit >> 20,
              qPrintable(load_name(loaded.load)), loaded.peak_kb >> 10, qPrintable(status_name(saved.status)),
              saved.peak_kb >> 10);
    }

    // A file just under the largest the table can hold: the save that would
    // take it past the limit is refused before anything is written.
    void file_at_the_size_limit()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("too large for a sanitized build");
#endif
        if (!qEnvironmentVariableIsSet("KUKU_HUGE"))
            QSKIP("long form only (KUKU_HUGE=1): loads a file of nearly 4 GiB");
        QTemporaryDir base;
        QVERIFY(open_base(base));
        if (memory_available() < (qint64(5) << 30))
            QSKIP("needs 5 GiB of free memory to load the file");
        // Room for a whole copy, should a save write one after all.
        if (disk_free(base.path()) < (qint64(10) << 30))
            QSKIP("needs 10 GB free on the disk");
        const QString path = base.filePath("kukudat2.txt");
        const qint64 size = LineTable::kMaxBytes - 50;
        const QByteArray head = sjis("ククリナ") + "\r\n";
        write_bytes(path, head);
        QVERIFY(::truncate(native(path).constData(), size) == 0); // the rest: zeros, no disk blocks
        QElapsedTimer took;
        took.start();
        const Outcome o = run(kAsRoot, {"save", path, "肉じゃが"});
        QVERIFY2(o.finished && o.exit_code == 0, o.out.constData());
        QCOMPARE(status_name(o.status), status_name(int(SaveStatus::WriteFailed)));
        QVERIFY2(o.reason.contains("大きすぎ"), qPrintable(o.reason));
        QCOMPARE(QFileInfo(path).size(), size);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.read(head.size()), head);
        QCOMPARE(folder_entries(base.path()), QStringList{"kukudat2.txt"});
        qInfo("a save to a file of %lld bytes refused in %lld ms", size, took.elapsed());
    }

    // The reason a save or load gives is Japanese and says what is wrong,
    // never the system's English error text.
    void reasons_data()
    {
        QTest::addColumn<QString>("case_");
        QTest::addColumn<int>("err"); // whose English text must not appear; 0 for none
        QTest::addColumn<QString>("must_say");
        QTest::newRow("a folder the user cannot write") << "read-only folder" << 0 << "書き込";
        QTest::newRow("a loop of links") << "loop" << ELOOP << "";
        QTest::newRow("a folder name too long") << "long name" << ENAMETOOLONG << "";
    }
    void reasons()
    {
        NEEDS_ROOT();
        QFETCH(QString, case_);
        QFETCH(int, err);
        QFETCH(QString, must_say);
        QTemporaryDir base;
        QVERIFY(open_base(base));
        const QString b = base.path();
        QString path = b + "/kukudat2.txt";
        As who = kAsRoot;
        if (case_ == "read-only folder") {
            // The file may be written, its folder may not.
            who = kAsNobody;
            QVERIFY(make_file(path, small_file(), 0644, kNobody, kNobody));
            QVERIFY(::chmod(native(b).constData(), 0555) == 0);
        } else if (case_ == "loop") {
            QVERIFY(make_link(path, b + "/輪1", 0, 0));
            QVERIFY(make_link(b + "/輪1", b + "/輪2", 0, 0));
            QVERIFY(make_link(b + "/輪2", b + "/輪1", 0, 0));
        } else {
            path = b + "/" + QString(90, QChar(u'長')) + "/kukudat2.txt"; // 270 bytes in one name
        }
        const QStringList names = {b, QFileInfo(b).fileName(), "kukudat2.txt", "tmp", "root", "nobody"};
        const QString english = err ? QString::fromLocal8Bit(std::strerror(err)) : QString();
        const Outcome saved = run(who, {"save", path, "肉じゃが"});
        const Outcome loaded = run(who, {"load", path});
        ::chmod(native(b).constData(), 0755);
        QVERIFY2(saved.finished && saved.exit_code == 0, saved.out.constData());
        QVERIFY2(!recipe_stored(SaveStatus(saved.status)), qPrintable(status_name(saved.status)));
        QCOMPARE(load_name(loaded.load),
                 load_name(int(case_ == "read-only folder" ? LoadStatus::Loaded : LoadStatus::Unreadable)));
        QStringList reasons = {saved.reason};
        if (loaded.load == int(LoadStatus::Unreadable))
            reasons << loaded.reason;
        for (const QString& r : reasons) {
            QVERIFY(!r.isEmpty());
            QVERIFY2(latin_left(r, names).isEmpty(), qPrintable(r));
            if (!english.isEmpty())
                QVERIFY2(!r.contains(english, Qt::CaseInsensitive), qPrintable(r));
        }
        if (!must_say.isEmpty()) {
            QVERIFY2(saved.reason.contains(must_say), qPrintable(saved.reason));
            QVERIFY2(!saved.reason.contains("ファイルがありません"), qPrintable(saved.reason));
        }
    }

    // A user who may only read the folder and the data file holds every
    // lock such a user can take on them: the owner's save goes through at
    // once, and says nothing of another copy saving.
    void readers_cannot_block_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the folder's flock") << "folder";
        QTest::newRow("a read lock on the data file") << "read";
        QTest::newRow("an open file description's read lock on the data file") << "ofd-read";
    }
    void readers_cannot_block()
    {
        NEEDS_ROOT();
        QFETCH(QString, how);
        QTemporaryDir base;
        QVERIFY(open_base(base));
        const As owner{kDaemon, kDaemon, {}};
        const QString folder = base.filePath("data"), path = folder + "/kukudat2.txt";
        QVERIFY(make_dir(folder, 0755, owner.uid, owner.gid));
        const QByteArray old = small_file();
        QVERIFY(make_file(path, old, 0644, owner.uid, owner.gid));
        QProcess reader;
        start(reader, kAsNobody, {"block", path, how});
        auto stop = qScopeGuard([&] {
            reader.closeWriteChannel();
            if (!reader.waitForFinished(10000))
                reader.kill();
            reader.waitForFinished();
        });
        QByteArray line;
        QVERIFY(wait_line(reader, "blocking", &line));
        QCOMPARE(line, QByteArray("blocking 0"));

        QElapsedTimer took;
        took.start();
        const Outcome o = run(owner, {"save", path, "肉じゃが"});
        QVERIFY2(o.finished && o.exit_code == 0, o.out.constData());
        QVERIFY2(o.status == int(SaveStatus::Saved), qPrintable(status_name(o.status) + ": " + o.reason));
        QVERIFY2(took.elapsed() < 3000, qPrintable(QString("the save was held up %1 ms").arg(took.elapsed())));
        QCOMPARE(read_bytes(path), with_record(old, "肉じゃが"));
        QCOMPARE(folder_entries(folder), QStringList{"kukudat2.txt"});
    }

    // A save that the folder or the system forbids says why in its own
    // terms, and writes nothing: a sticky folder lets only each file's
    // owner replace it (though the file itself is open to all), and a data
    // file that is a mount point cannot be replaced at all.
    void replacement_forbidden_data()
    {
        QTest::addColumn<QString>("case_");
        QTest::addColumn<QString>("must_say");
        QTest::newRow("a sticky folder open to all") << "sticky" << "所有者";
        QTest::newRow("a sticky family folder") << "family" << "所有者";
        QTest::newRow("a bind-mounted data file") << "mount" << "マウント";
    }
    void replacement_forbidden()
    {
        NEEDS_ROOT();
        QFETCH(QString, case_);
        QFETCH(QString, must_say);
        QTemporaryDir base;
        QVERIFY(open_base(base));
        const QString folder = base.filePath("shared"), path = folder + "/kukudat2.txt";
        const QByteArray old = small_file();
        As who = kAsNobody;
        bool mounted = false;
        auto cleanup = qScopeGuard([&] {
            if (mounted)
                ::umount2(native(path).constData(), MNT_DETACH);
        });
        if (case_ == "sticky") {
            QVERIFY(make_dir(folder, 01777, 0, 0));
            QVERIFY(make_file(path, old, 0666, kDaemon, kDaemon));
        } else if (case_ == "family") {
            QVERIFY(make_dir(folder, 03775, 0, kShared));
            QVERIFY(make_file(path, old, 0664, kDaemon, kShared));
            who.groups = QString::number(kShared);
        } else {
            who = kAsRoot;
            QVERIFY(make_dir(folder, 0755, 0, 0));
            QVERIFY(make_file(path, old, 0644, 0, 0));
            QVERIFY(make_file(base.filePath("elsewhere.txt"), old, 0644, 0, 0));
            mounted = ::mount(native(base.filePath("elsewhere.txt")).constData(), native(path).constData(), nullptr,
                              MS_BIND, nullptr)
                == 0;
            if (!mounted)
                QSKIP("this machine does not let root bind-mount a file");
        }
        const QStringList before = snapshot(folder);

        const Outcome o = run(who, {"save", path, "肉じゃが"});
        QVERIFY2(o.finished && o.exit_code == 0, o.out.constData());
        QCOMPARE(status_name(o.status), status_name(int(SaveStatus::WriteFailed)));
        QVERIFY2(o.reason.contains(must_say), qPrintable(o.reason));
        if (case_ != "mount")
            QVERIFY2(o.reason.contains(user_text(kDaemon)), qPrintable(o.reason));
        for (const char* misleading : {"アクセスする許可がありません", "使用中"})
            QVERIFY2(!o.reason.contains(QString::fromUtf8(misleading)), qPrintable(o.reason));
        const QStringList after = snapshot(folder);
        QVERIFY2(after == before, qPrintable(snapshot_diff(before, after)));
        QCOMPARE(read_bytes(path), old);
    }

    // Another copy holds the lock: every attempt that gives up (Busy) gives
    // back everything it took, no thread left waiting, no descriptor open.
    void busy_saves_release()
    {
        QTemporaryDir base;
        QVERIFY(open_base(base));
        const QString path = base.filePath("kukudat2.txt");
        write_bytes(path, small_file());
        const QString file = resolve_data_file(path);
        QVERIFY(!file.isEmpty());
        QProcess holder;
        start(holder, kAsRoot, {"hold", path});
        QByteArray line;
        QVERIFY(wait_line(holder, "held", &line));
        QCOMPARE(line, QByteArray("held 0"));

        const int attempts = 200;
        const int threads_before = count_entries("/proc/self/task");
        const int fds_before = count_entries("/proc/self/fd");
        QElapsedTimer took;
        took.start();
        int busy = 0;
        for (int i = 0; i < attempts; ++i) {
            SaveLock lock(file);
            busy += lock.acquire(20) == SaveLock::State::Busy;
        }
        const qint64 ms = took.elapsed();
        const int threads_after = count_entries("/proc/self/task");
        const int fds_after = count_entries("/proc/self/fd");
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
        QCOMPARE(busy, attempts);
        QCOMPARE(threads_after, threads_before);
        QCOMPARE(fds_after, fds_before);
        QVERIFY2(ms < 60000, "the attempts were held up");
        // The holder gone, the lock is free again.
        SaveLock lock(file);
        QVERIFY(lock.acquire(5000) == SaveLock::State::Held);
        qInfo("%d attempts of 20 ms on a held lock in %lld ms, all Busy", attempts, ms);
    }
};

int main(int argc, char** argv)
{
    // The long forms run for many minutes; QtTest's watchdog would stop
    // them after five.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "36000000");
    QCoreApplication app(argc, argv);
    TestHostile test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_hostile.moc"
