// SPDX-License-Identifier: GPL-3.0-or-later
// Replays every kept fuzzing input (crashes found once, and the seeds)
// through the fuzz target's checks, in an ordinary build.
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>

// The folder of kept inputs; each fuzz target has its own.
#ifndef KUKU_FUZZ_INPUTS
#define KUKU_FUZZ_INPUTS KUKU_TEST_DATA "/fuzz"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main()
{
    const QDir dir(QStringLiteral(KUKU_FUZZ_INPUTS));
    int count = 0;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray bytes = f.readAll();
        std::printf("%s\n", qPrintable(name));
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
        ++count;
    }
    std::printf("%d inputs replayed\n", count);
    return count > 0 ? 0 : 1;
}
