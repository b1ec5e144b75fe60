// SPDX-License-Identifier: GPL-3.0-or-later
// The files ククリナ writes beside the data file (a recipe or a cookbook
// printed to a PDF file, an export) among other users and under failure:
// links laid by another user, hard links, the old file's rights, kills
// half-way, a full disk, and what killed writes leave behind. The writes
// run in a probe process of their own, as root or as nobody.
//
// Long form: KUKU_OUTPUT_KILLS=200 ./test_outputs
//   KUKU_OUTPUT_KILLS  writes killed at a random moment, per kind (8)
#include "tests/common/data_files.h"
#include "tests/reliability/others.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <sys/xattr.h>

using namespace others;
using save_fixture::env_count;
using save_fixture::native;
using store_test::running_as_root;

namespace {

struct Probe {
    bool finished = false;
    QString line; // "ok", or "failed\t<reason>"
    bool ok() const { return finished && line == u"ok"; }
    QString reason() const { return line.section(u'\t', 1); }
};

// Whether bytes are a whole file of the kind written: a PDF ends with its
// end-of-file marker, a zip with its end-of-central-directory record, a
// JSON array with its closing bracket.
bool whole(const QByteArray& bytes, const QString& kind)
{
    if (kind == u"export")
        return bytes.startsWith("PK") && bytes.right(22).startsWith("PK\x05\x06");
    return bytes.startsWith("%PDF") && bytes.trimmed().endsWith("%%EOF");
}

QString file_for(const QString& kind) { return kind == u"export" ? "レシピ.zip" : "レシピ集.pdf"; }

// The temporary files left in dir.
QStringList leftovers(const QString& dir)
{
    return QDir(dir).entryList({"*.saving-*"}, QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class TestOutputs : public QObject {
    Q_OBJECT

    QString probe_ = QStringLiteral(KUKU_OUTPUT_PROBE);
    QTemporaryDir probe_home_; // a copy of the probe that other users may run

    QString any_user_probe() const { return probe_home_.filePath("output_probe"); }

    void start(QProcess& p, const As& who, const QStringList& args)
    {
        QStringList cmd;
        if (who.uid != 0 && running_as_root())
            cmd << "setpriv" << QString("--reuid=%1").arg(who.uid) << QString("--regid=%1").arg(who.gid)
                << "--clear-groups"
                << "--" << any_user_probe();
        else
            cmd << probe_;
        cmd += args;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Another user cannot use root's runtime folder or font cache.
        env.insert("XDG_RUNTIME_DIR", probe_home_.path());
        env.insert("HOME", probe_home_.path());
        p.setProcessEnvironment(env);
        p.start(cmd.takeFirst(), cmd);
    }

    Probe run(const As& who, const QStringList& args)
    {
        QProcess p;
        start(p, who, args);
        Probe o;
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return o;
        }
        o.finished = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        o.line = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        if (!o.finished)
            o.line += QString::fromUtf8(p.readAllStandardError());
        return o;
    }

    static QStringList args_for(const QString& kind, const QString& path, int recipes = 3)
    {
        return {kind, path, QString::number(recipes)};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFileInfo(probe_).isExecutable());
        if (running_as_root()) {
            QVERIFY(QFile::copy(probe_, any_user_probe()));
            QVERIFY(::chmod(native(probe_home_.path()).constData(), 0777) == 0);
            QVERIFY(::chmod(native(any_user_probe()).constData(), 0755) == 0);
        }
    }

    // A link that another user laid where the user prints or exports to is
    // not followed: the write is refused, naming the link and its owner, and
    // nothing anywhere is created, changed or removed. The links lead to a
    // file only root may write and to a new file in a folder only the user
    // may write (~/.ssh/authorized_keys, a cron.d).
    void links_of_others_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("to_root_file");
        QTest::addColumn<bool>("as_root");
        for (const char* kind : {"recipe", "cookbook", "export"})
            for (const char* folder : {"sticky", "another user's"})
                for (const bool to_root_file : {true, false})
                    for (const bool as_root : {true, false})
                        QTest::addRow("%s, %s folder, to %s, as %s", kind, folder,
                                      to_root_file ? "a root-only file" : "a new file in a private folder",
                                      as_root ? "root" : "an ordinary user")
                            << QString(kind) << QString(folder) << to_root_file << as_root;
    }
    void links_of_others()
    {
        NEEDS_ROOT();
        QFETCH(QString, kind);
        QFETCH(QString, folder);
        QFETCH(bool, to_root_file);
        QFETCH(bool, as_root);
        QTemporaryDir base;
        QVERIFY(base.isValid() && ::chmod(native(base.path()).constData(), 0755) == 0);
        const QString b = base.path();
        const As who = as_root ? kAsRoot : kAsNobody;
        QVERIFY(make_dir(b + "/private", 0700, who.uid, who.gid));
        QVERIFY(make_dir(b + "/rootdir", 0755, 0, 0));
        QVERIFY(make_file(b + "/rootdir/shadow", "root:*:1:0:99999:7:::\n", 0600, 0, 0));
        if (folder == "sticky")
            QVERIFY(make_dir(b + "/shared", 01777, 0, 0));
        else
            QVERIFY(make_dir(b + "/shared", 0777, kAttacker, kAttacker));
        const QString target = to_root_file ? b + "/rootdir/shadow" : b + "/private/authorized_keys";
        const QString path = b + "/shared/" + file_for(kind);
        QVERIFY(make_link(path, target, kAttacker, kAttacker));
        const QStringList before = snapshot(b);

        const Probe wrote = run(who, args_for(kind, path));
        QVERIFY2(wrote.finished, qPrintable(wrote.line));
        QVERIFY2(wrote.line.startsWith("failed"), qPrintable(wrote.line));
        QVERIFY2(wrote.reason().contains("シンボリックリンク"), qPrintable(wrote.reason()));
        QVERIFY2(wrote.reason().contains(QString::number(kAttacker)), qPrintable(wrote.reason()));
        const QStringList after = snapshot(b);
        QVERIFY2(after == before, qPrintable(snapshot_diff(before, after)));
    }

    // The user's own link is followed, as for the data file: its target is
    // replaced, the link stays a link.
    void own_link_followed_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"recipe", "cookbook", "export"})
            QTest::newRow(kind) << QString(kind);
    }
    void own_link_followed()
    {
        QFETCH(QString, kind);
        QTemporaryDir base;
        const QString b = base.path();
        QVERIFY(QDir(b).mkdir("real"));
        write_bytes(b + "/real/" + file_for(kind), "old");
        const QString path = b + "/" + file_for(kind);
        QVERIFY(QFile::link(b + "/real/" + file_for(kind), path));
        const Probe wrote = run(kAsRoot, args_for(kind, path));
        QVERIFY2(wrote.ok(), qPrintable(wrote.line));
        QVERIFY(QFileInfo(path).isSymLink());
        QVERIFY(whole(read_bytes(b + "/real/" + file_for(kind)), kind));
        QVERIFY(leftovers(b + "/real").isEmpty());
    }

    // The old file is replaced, not rewritten: another name of it (a hard
    // link) keeps the old bytes, and the new file takes on the old one's
    // mode and extended attributes.
    void replaced_whole_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"recipe", "cookbook", "export"})
            QTest::newRow(kind) << QString(kind);
    }
    void replaced_whole()
    {
        QFETCH(QString, kind);
        QTemporaryDir base;
        const QString path = base.filePath(file_for(kind)), other = base.filePath("もう一つの名前");
        write_bytes(path, "old");
        QVERIFY(::chmod(native(path).constData(), 0640) == 0);
        const bool xattrs = ::setxattr(native(path).constData(), "user.kukurina", "kept", 4, 0) == 0;
        QVERIFY(::link(native(path).constData(), native(other).constData()) == 0);

        const Probe wrote = run(kAsRoot, args_for(kind, path));
        QVERIFY2(wrote.ok(), qPrintable(wrote.line));
        QCOMPARE(read_bytes(other), QByteArray("old"));
        QVERIFY(whole(read_bytes(path), kind));
        struct stat st { };
        QVERIFY(::stat(native(path).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), 0640);
        QCOMPARE(int(st.st_nlink), 1);
        if (xattrs) {
            char value[16] = {};
            QCOMPARE(int(::getxattr(native(path).constData(), "user.kukurina", value, sizeof value)), 4);
            QCOMPARE(QByteArray(value), QByteArray("kept"));
        }
        QVERIFY(leftovers(base.path()).isEmpty());
    }

    // Killed at any moment, a print or an export leaves the old file whole
    // or the new one whole, never a part; the next write clears what the
    // killed one left.
    void kills_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("recipes");
        QTest::newRow("cookbook") << "cookbook" << 80;
        QTest::newRow("export") << "export" << 3000;
    }
    void kills()
    {
        QFETCH(QString, kind);
        QFETCH(int, recipes);
        QTemporaryDir base;
        const QString path = base.filePath(file_for(kind));
        const QByteArray old = "the old file";
        write_bytes(path, old);
        QElapsedTimer full;
        full.start();
        QVERIFY(run(kAsRoot, args_for(kind, base.filePath("whole"), recipes)).ok());
        const qint64 took = full.elapsed();

        const int kills = env_count("KUKU_OUTPUT_KILLS", 8);
        int old_kept = 0, left = 0;
        for (int i = 0; i < kills; ++i) {
            QProcess p;
            start(p, kAsRoot, args_for(kind, path, recipes));
            QVERIFY(p.waitForStarted());
            QTest::qSleep(int(QRandomGenerator::global()->bounded(took)));
            p.kill();
            p.waitForFinished();
            const QByteArray now = read_bytes(path);
            QVERIFY2(now == old || whole(now, kind), qPrintable(QString("kill %1: %2 bytes").arg(i).arg(now.size())));
            old_kept += now == old;
            left += int(leftovers(base.path()).size());
        }
        qInfo("%d kills: the old file kept %d times, %d temporary files left behind", kills, old_kept, left);
        QVERIFY(run(kAsRoot, args_for(kind, path, 3)).ok());
        QVERIFY2(leftovers(base.path()).isEmpty(), qPrintable(leftovers(base.path()).join(' ')));
    }

    // Only this user's own temporary files of this name that no live write
    // holds are cleared: another user's look-alike, one a write still holds,
    // and another file's stay.
    void leftovers_cleared()
    {
        NEEDS_ROOT();
        QTemporaryDir base;
        QVERIFY(::chmod(native(base.path()).constData(), 01777) == 0);
        const QString b = base.path();
        QVERIFY(make_file(b + "/レシピ.zip.saving-dead01", "x", 0600, kNobody, kNobody));
        QVERIFY(make_file(b + "/レシピ.zip.saving-other", "x", 0600, kAttacker, kAttacker));
        QVERIFY(make_file(b + "/レシピ.zip.saving-held01", "x", 0600, kNobody, kNobody));
        QVERIFY(make_file(b + "/別.zip.saving-dead02", "x", 0600, kNobody, kNobody));
        QVERIFY(make_file(b + "/レシピ.zip.saving-toolong1", "x", 0600, kNobody, kNobody));
        FlockHolder held;
        QVERIFY(held.hold(b + "/レシピ.zip.saving-held01"));

        QVERIFY(run(kAsNobody, args_for("export", b + "/レシピ.zip")).ok());
        QCOMPARE(leftovers(b), QStringList({"レシピ.zip.saving-held01", "レシピ.zip.saving-other",
                                            "レシピ.zip.saving-toolong1", "別.zip.saving-dead02"}));
    }

    // A full disk is named as such, and the old file stays as it was.
    void full_disk_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("recipes");
        QTest::newRow("cookbook") << "cookbook" << 200;
        QTest::newRow("recipe") << "recipe" << 1;
        QTest::newRow("export") << "export" << 3000;
    }
    void full_disk()
    {
        NEEDS_ROOT();
        QFETCH(QString, kind);
        QFETCH(int, recipes);
        QTemporaryDir base;
        const QByteArray mnt = native(base.path());
        if (::mount("kukurina-full", mnt.constData(), "tmpfs", 0, "size=256k") != 0)
            QSKIP("cannot mount a small file system here");
        auto unmount = qScopeGuard([&] { ::umount2(mnt.constData(), MNT_DETACH); });
        const QString path = base.filePath(file_for(kind));
        const QByteArray old = "%PDF-1.4 the old file %%EOF";
        write_bytes(path, old);
        // Leave a few kilobytes: less than any of the files needs.
        QFile filler(base.filePath("filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush())
            ;
        filler.close();
        QVERIFY(QFile::resize(base.filePath("filler"), QFileInfo(base.filePath("filler")).size() - 3 * 4096));

        const Probe wrote = run(kAsRoot, args_for(kind, path, recipes));
        QVERIFY2(wrote.finished && wrote.line.startsWith("failed"), qPrintable(wrote.line));
        QVERIFY2(wrote.reason().contains("ディスクに空きがありません"), qPrintable(wrote.reason()));
        QCOMPARE(read_bytes(path), old);
        QVERIFY2(leftovers(base.path()).isEmpty(), qPrintable(leftovers(base.path()).join(' ')));
    }
};

QTEST_GUILESS_MAIN(TestOutputs)
#include "test_outputs.moc"
