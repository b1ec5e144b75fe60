// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up helper thread: made before QApplication as the program does,
// it fills the font database once told that QApplication exists, and it can
// always be finished, told or not, so the program never hangs at its end.
#include "startup_warmup.h"

#include <QApplication>
#include <QFontDatabase>
#include <QTest>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace {
StartupWarmup* program_warmup = nullptr;

// A hang fails the test instead of hanging it: the work's thread is left
// behind and ends with the process.
bool finishes_within_seconds(std::function<void()> work)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([work = std::move(work), done] {
        work();
        done->set_value();
    }).detach();
    return finished.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}
} // namespace

class TestStartupWarmup : public QObject {
    Q_OBJECT
private slots:
    void in_the_programs_order()
    {
        program_warmup->application_ready();
        program_warmup->application_ready();
        QVERIFY(finishes_within_seconds([] { program_warmup->finish(); }));
        QVERIFY(QFontDatabase::hasFamily(QStringLiteral("IPAPGothic")));
        // Heap made after the warm-up is ordinary heap.
        QByteArray bytes(1 << 20, 'x');
        QCOMPARE(bytes.count('x'), 1 << 20);
    }

    void finished_without_being_told()
    {
        QVERIFY(finishes_within_seconds([] {
            StartupWarmup warmup;
            warmup.finish();
            warmup.finish();
        }));
        QVERIFY(finishes_within_seconds([] { StartupWarmup warmup; }));
    }
};

int main(int argc, char* argv[])
{
    StartupWarmup warmup;
    program_warmup = &warmup;
    QApplication app(argc, argv);
    TestStartupWarmup test;
    const int failed = QTest::qExec(&test, argc, argv);
    warmup.finish();
    return failed;
}

#include "test_startup_warmup.moc"
