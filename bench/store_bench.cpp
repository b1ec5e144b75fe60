// The recipe store against its floors: loading the data file against reading
// and decoding the same bytes, a save against reading the file twice and
// writing it once, and the two lookups at the end of the largest file.
//
// Names sort side by side: store_load/N next to floor_load/N, store_save/N
// next to floor_save/N. "per_line" is the time per line of the file.
#include "bench/datagen.h"

#include "store/line_table.h"
#include "store/recipe_file.h"
#include "store/record.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <iconv.h>
#include <map>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bench files live in the temporary folder, one per size, made once per run.
const BenchFile& bench_file(qsizetype lines)
{
    static QTemporaryDir root;
    static std::map<qsizetype, BenchFile> files;
    auto it = files.find(lines);
    if (it == files.end())
        it = files.emplace(lines, make_bench_file(root.filePath(QString::number(lines)), lines)).first;
    return it->second;
}

QByteArray read_whole(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open bench file");
    struct stat st {};
    ::fstat(fd, &st);
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t r = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (r <= 0)
            break;
        got += r;
    }
    ::close(fd);
    bytes.resize(got);
    return bytes;
}

void write_whole(const QString& path, const QByteArray& bytes, bool sync)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != ssize_t(bytes.size()))
        throw std::runtime_error("cannot write bench file");
    if (sync)
        ::fsync(fd);
    ::close(fd);
}

void set_per_line(benchmark::State& state, qsizetype lines)
{
    state.counters["per_line"] = benchmark::Counter(double(lines),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void store_load(benchmark::State& state)
{
    const BenchFile& f = bench_file(state.range(0));
    for (auto _ : state) {
        // A fresh table, as at start-up: a reload of an unchanged file would
        // reuse the decoded lines.
        LineTable table;
        load_lines(table, f.path);
        if (table.line_count() != f.lines)
            state.SkipWithError("wrong line count");
        benchmark::DoNotOptimize(table.rec_values(0));
    }
    set_per_line(state, f.lines);
}

// The least any load must do: read the bytes and decode them into one buffer.
void floor_load(benchmark::State& state)
{
    const BenchFile& f = bench_file(state.range(0));
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    for (auto _ : state) {
        QByteArray bytes = read_whole(f.path);
        QString text(bytes.size(), Qt::Uninitialized);
        char* in = bytes.data();
        size_t in_left = size_t(bytes.size());
        char* out = reinterpret_cast<char*>(text.data());
        size_t out_left = size_t(text.size()) * 2;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        iconv(cd, &in, &in_left, &out, &out_left);
        text.resize((out - reinterpret_cast<char*>(text.data())) / 2);
        benchmark::DoNotOptimize(text.constData());
    }
    iconv_close(cd);
    set_per_line(state, f.lines);
}

// One save: reload, duplicate test, rewrite (flushed to disk), reload. The
// file is put back and loaded between iterations, untimed, so every save
// starts as a user's would: the table holding the file on disk.
void store_save(benchmark::State& state)
{
    const BenchFile& f = bench_file(state.range(0));
    const QByteArray original = read_whole(f.path);
    const RecipeFields fields{QStringLiteral("ベンチマーク用肉じゃが"), QStringLiteral("和食"), QStringLiteral("肉料理"),
                              QStringLiteral("煮る"), QStringLiteral("350"),
                              QStringLiteral("分量\r\n＜２人分＞\r\n\r\n材料\r\n牛肉　２００ｇ\r\n\r\n作り方\r\n"
                                             "煮る。\r\n\r\nメモ\r\n\r\n注意")};
    LineTable table;
    for (auto _ : state) {
        state.PauseTiming();
        write_whole(f.path, original, false);
        load_lines(table, f.path);
        state.ResumeTiming();
        if (save_recipe(table, fields, f.path).status != SaveStatus::Saved) {
            state.SkipWithError("save failed");
            break;
        }
    }
    write_whole(f.path, original, false);
    set_per_line(state, f.lines);
}

// The least any save must do: read the file twice, write it once and flush it.
void floor_save(benchmark::State& state)
{
    const BenchFile& f = bench_file(state.range(0));
    const QString copy = f.path + QStringLiteral(".floor");
    for (auto _ : state) {
        const QByteArray first = read_whole(f.path);
        write_whole(copy, first, true);
        benchmark::DoNotOptimize(read_whole(f.path).constData());
    }
    QFile::remove(copy);
    set_per_line(state, f.lines);
}

// A hostile file: 10 MB of lone CRs, ten million empty lines. Every one
// becomes CR LF in the rewrite, so the cost per line is all there is.
void store_save_bare_cr(benchmark::State& state)
{
    static QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("bare_cr.txt"));
    const QByteArray original(10 * 1000 * 1000, '\r');
    const RecipeFields fields{QStringLiteral("肉じゃが"), QStringLiteral("和食"), QStringLiteral("肉料理"),
                              QStringLiteral("煮る"), QStringLiteral("350"), QStringLiteral("分量")};
    LineTable table;
    for (auto _ : state) {
        state.PauseTiming();
        write_whole(path, original, false);
        load_lines(table, path);
        state.ResumeTiming();
        if (save_recipe(table, fields, path).status != SaveStatus::Saved) {
            state.SkipWithError("save failed");
            break;
        }
    }
    set_per_line(state, original.size());
}

constexpr qsizetype kLargest = 1000000;

void store_find_name_line_last_dish(benchmark::State& state)
{
    const BenchFile& f = bench_file(kLargest);
    LineTable table;
    load_lines(table, f.path);
    for (auto _ : state)
        benchmark::DoNotOptimize(find_name_line(table, f.last_dish));
    if (find_name_line(table, f.last_dish) > table.line_count())
        state.SkipWithError("last dish not found");
    set_per_line(state, f.lines);
}

void store_lookup_calories_last_dish(benchmark::State& state)
{
    const BenchFile& f = bench_file(kLargest);
    LineTable table;
    load_lines(table, f.path);
    for (auto _ : state)
        benchmark::DoNotOptimize(lookup_calories(table, f.last_dish));
    if (!lookup_calories(table, f.last_dish))
        state.SkipWithError("last dish not found");
    set_per_line(state, f.lines);
}

} // namespace

constexpr qsizetype kSmall = 30001;
// Wall-clock time: a save waits for the disk, which CPU time would not show.
#define KUKU_SIDE_BY_SIDE(store, floor, lines)                                                      \
    BENCHMARK(store)->Arg(lines)->Unit(benchmark::kMillisecond)->UseRealTime();                   \
    BENCHMARK(floor)->Arg(lines)->Unit(benchmark::kMillisecond)->UseRealTime();

KUKU_SIDE_BY_SIDE(store_load, floor_load, kSmall)
KUKU_SIDE_BY_SIDE(store_load, floor_load, kLargest)
KUKU_SIDE_BY_SIDE(store_save, floor_save, kSmall)
KUKU_SIDE_BY_SIDE(store_save, floor_save, kLargest)
BENCHMARK(store_save_bare_cr)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(store_find_name_line_last_dish)->Unit(benchmark::kMillisecond);
BENCHMARK(store_lookup_calories_last_dish)->Unit(benchmark::kMillisecond);
