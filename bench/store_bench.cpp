// SPDX-License-Identifier: GPL-3.0-or-later
// The recipe store against its floors: loading the data file against reading
// and decoding the same bytes (cold against cold, warm against warm), a save
// against reading the file, writing it with a flush and reading it again,
// memory over 20 saves, and the two lookups at the end of the largest file.
//
// Each case runs right after its floor's twin on the same file: store_x/N
// next to floor_x/N. "per_line" is the time per line of the file.
#include "bench/datagen.h"

#include "store/line_table.h"
#include "store/recipe_file.h"
#include "store/record.h"
#include "store/record_change.h"
#include "store/record_history.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <map>
#include <memory>
#include <sys/mman.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const BenchFile& bench_file(qsizetype lines) { return cached_bench_file(QString(), lines); }

QByteArray read_whole(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open bench file");
    struct stat st { };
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
    state.counters["per_line"] = benchmark::Counter(
        double(lines), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Fresh pages for a cold floor: straight from the system and given back
// after each iteration, as the table's own arrays are at start-up (a buffer
// from malloc would come back warm from its free list).
class FreshPages {
public:
    explicit FreshPages(size_t bytes) : size_(std::max<size_t>(bytes, 1))
    {
        data_ = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data_ == MAP_FAILED)
            throw std::bad_alloc();
        if (size_ >= (size_t(2) << 20))
            ::madvise(data_, size_, MADV_HUGEPAGE); // as the table asks
    }
    ~FreshPages() { ::munmap(data_, size_); }
    char* data() const { return static_cast<char*>(data_); }

private:
    void* data_;
    size_t size_;
};

qsizetype file_size(const QString& path) { return QFileInfo(path).size(); }

// Reads the whole file into to (room for it); returns the bytes read.
size_t read_into(const QString& path, char* to, size_t room)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open bench file");
    size_t got = 0;
    for (ssize_t r; got < room && (r = ::read(fd, to + got, room - got)) > 0;)
        got += size_t(r);
    ::close(fd);
    return got;
}

// The least a load must do: read the bytes and decode them with iconv.
size_t iconv_decode(iconv_t cd, char* in, size_t in_left, char* out, size_t out_left)
{
    const size_t room = out_left;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    iconv(cd, &in, &in_left, &out, &out_left);
    return (room - out_left) / 2;
}

// Cold: a fresh table each time, as at start-up; every page is new.
void store_load_cold(benchmark::State& state)
{
    const BenchFile& f = bench_file(state.range(0));
    for (auto _ : state) {
        LineTable table;
        load_lines(table, f.path);
        if (table.line_count() != f.lines)
            state.SkipWithError("wrong line count");
        benchmark::DoNotOptimize(table.rec_values(0));
        state.PauseTiming(); // giving the pages back is no part of a load
        table = LineTable();
        state.ResumeTiming();
    }
    set_per_line(state, f.lines);
}

// Its floor: read and decode into fresh pages each time.
void floor_load_cold(benchmark::State& state)
{
    const BenchFile& f = bench_file(state.range(0));
    const size_t size = size_t(file_size(f.path));
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    for (auto _ : state) {
        auto bytes = std::make_unique<FreshPages>(size + 1);
        auto text = std::make_unique<FreshPages>(2 * size);
        const size_t got = read_into(f.path, bytes->data(), size + 1);
        benchmark::DoNotOptimize(iconv_decode(cd, bytes->data(), got, text->data(), 2 * size));
        state.PauseTiming();
        bytes.reset();
        text.reset();
        state.ResumeTiming();
    }
    iconv_close(cd);
    set_per_line(state, f.lines);
}

// Warm: one table loads two files of the same size by turns. They differ in
// their first byte, so every line is decoded again, into pages the table
// already holds.
void store_load_warm(benchmark::State& state)
{
    const BenchFile& f = bench_file(state.range(0));
    const QString other = f.path + QStringLiteral(".other");
    QByteArray bytes = read_whole(f.path);
    bytes[0] = bytes[0] == 'X' ? 'Y' : 'X';
    write_whole(other, bytes, false);
    LineTable table;
    load_lines(table, f.path);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        load_lines(table, flip ? other : f.path);
        if (table.line_count() != f.lines)
            state.SkipWithError("wrong line count");
    }
    QFile::remove(other);
    set_per_line(state, f.lines);
}

// Its floor: read and decode into the same two buffers every time.
void floor_load_warm(benchmark::State& state)
{
    const BenchFile& f = bench_file(state.range(0));
    const size_t size = size_t(file_size(f.path));
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    FreshPages bytes(size + 1), text(2 * size);
    std::memset(text.data(), 0, 2 * size);
    read_into(f.path, bytes.data(), size + 1);
    for (auto _ : state) {
        const size_t got = read_into(f.path, bytes.data(), size + 1);
        benchmark::DoNotOptimize(iconv_decode(cd, bytes.data(), got, text.data(), 2 * size));
    }
    iconv_close(cd);
    set_per_line(state, f.lines);
}

// A reload of the unchanged file (the first step of every save).
void store_reload_same(benchmark::State& state)
{
    const BenchFile& f = bench_file(state.range(0));
    LineTable table;
    load_lines(table, f.path);
    for (auto _ : state)
        load_lines(table, f.path);
    set_per_line(state, f.lines);
}

// Its floor: read the file into a buffer held from the last time.
void floor_read_warm(benchmark::State& state)
{
    const BenchFile& f = bench_file(state.range(0));
    const size_t size = size_t(file_size(f.path));
    FreshPages bytes(size + 1);
    read_into(f.path, bytes.data(), size + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(read_into(f.path, bytes.data(), size + 1));
    set_per_line(state, f.lines);
}

// One save: reload, duplicate test, rewrite (flushed to disk), reload. The
// file is put back and loaded between iterations, untimed, so every save
// starts as a user's would: the table holding the file on disk.
void store_save(benchmark::State& state)
{
    const BenchFile& f = bench_file(state.range(0));
    const QByteArray original = read_whole(f.path);
    const RecipeFields fields{QStringLiteral("ベンチマーク用肉じゃが"),
                              QStringLiteral("和食"),
                              QStringLiteral("肉料理"),
                              QStringLiteral("煮る"),
                              QStringLiteral("350"),
                              QStringLiteral("分量\r\n＜２人分＞\r\n\r\n材料\r\n牛肉　２００ｇ\r\n\r\n作り方\r\n"
                                             "煮る。\r\n\r\nメモ\r\n\r\n注意")};
    LineTable table;
    for (auto _ : state) {
        state.PauseTiming();
        // Flushed here, as a file the user saved long ago is: left dirty, its
        // bytes would go to disk with the save's own flush and be timed there.
        write_whole(f.path, original, true);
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

// The least any save must do: read the file, write it and flush it, read it
// again. The reads go to a buffer held from the last time, as the table's
// reloads go to bytes it holds.
void floor_save(benchmark::State& state)
{
    const BenchFile& f = bench_file(state.range(0));
    const QString copy = f.path + QStringLiteral(".floor");
    const size_t size = size_t(file_size(f.path));
    FreshPages bytes(size + 1);
    read_into(f.path, bytes.data(), size + 1);
    for (auto _ : state) {
        const size_t got = read_into(f.path, bytes.data(), size + 1);
        write_whole(copy, QByteArray::fromRawData(bytes.data(), qsizetype(got)), true);
        benchmark::DoNotOptimize(read_into(f.path, bytes.data(), size + 1));
    }
    QFile::remove(copy);
    set_per_line(state, f.lines);
}

long resident_kb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Memory over 20 saves in one run, each adding a recipe: how much the
// resident size grows beyond what the added lines hold ("growth_kB"), and
// per added line ("per_added_line"). The first save of a process also
// loads the code page converter and builds the lookup's tables once; what
// it costs is reported apart ("first_save_kB") and the 20 saves follow it.
void store_save_memory(benchmark::State& state)
{
    const BenchFile& f = bench_file(state.range(0));
    const QByteArray original = read_whole(f.path);
    constexpr int kSaves = 20;
    auto fields = [](int i) {
        return RecipeFields{QStringLiteral("メモリ確認用の料理%1").arg(i),
                            QStringLiteral("和食"),
                            QStringLiteral("肉料理"),
                            QStringLiteral("煮る"),
                            QStringLiteral("350"),
                            QStringLiteral("分量\r\n＜２人分＞\r\n\r\n材料\r\n牛肉\r\n\r\n作り方\r\n"
                                           "煮る。\r\n\r\nメモ\r\n\r\n注意")};
    };
    for (auto _ : state) {
        LineTable table;
        load_lines(table, f.path);
        const long loaded = resident_kb();
        if (save_recipe(table, fields(-1), f.path).status != SaveStatus::Saved) {
            state.SkipWithError("save failed");
            break;
        }
        const long before = resident_kb();
        const qsizetype lines_before = table.line_count();
        for (int i = 0; i < kSaves; ++i) {
            if (save_recipe(table, fields(i), f.path).status != SaveStatus::Saved) {
                state.SkipWithError("save failed");
                break;
            }
        }
        const long after = resident_kb();
        const qsizetype added = table.line_count() - lines_before;
        state.counters["rss_loaded_MB"] = double(loaded) / 1024;
        state.counters["first_save_kB"] = double(before - loaded);
        state.counters["growth_kB"] = double(after - before);
        state.counters["added_lines"] = double(added);
        state.counters["per_added_line"] = added > 0 ? double(after - before) * 1024 / double(added) : 0.0;
        write_whole(f.path, original, false);
    }
}

// A hostile file: 10 MB of lone CRs, ten million empty lines. Every one
// becomes CR LF in the rewrite, so the cost per line is all there is.
void store_save_bare_cr(benchmark::State& state)
{
    static QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("bare_cr.txt"));
    const QByteArray original(10 * 1000 * 1000, '\r');
    const RecipeFields fields{QStringLiteral("肉じゃが"), QStringLiteral("和食"), QStringLiteral("肉料理"),
                              QStringLiteral("煮る"),     QStringLiteral("350"),  QStringLiteral("分量")};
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

constexpr qsizetype kLargest = 3000000;
// The file the history cases take their dishes from: 1,000 of them at least.
constexpr qsizetype kHistoryFile = 1000000;

void store_find_name_line_last_dish(benchmark::State& state)
{
    const BenchFile& f = cached_bench_file(QString(), kLargest);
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
    const BenchFile& f = cached_bench_file(QString(), kLargest);
    LineTable table;
    load_lines(table, f.path);
    for (auto _ : state)
        benchmark::DoNotOptimize(lookup_calories(table, f.last_dish));
    if (!lookup_calories(table, f.last_dish))
        state.SkipWithError("last dish not found");
    set_per_line(state, f.lines);
}


// A correction or deletion of the record in the middle of the file: lock,
// reload, the record found and compared, duplicate test, the old lines
// appended to the history and flushed, the rewrite (flushed), reload. As
// for a save, the file is put back, flushed and loaded between iterations,
// and the history holds one earlier entry, so every change appends to a
// file that is there already.
void change_case(benchmark::State& state, bool remove)
{
    const BenchFile& f = bench_file(state.range(0));
    const QByteArray original = read_whole(f.path);
    const QString history = QFileInfo(f.path).dir().filePath(QStringLiteral("kukudat2.history.txt"));
    LineTable table;
    load_lines(table, f.path);
    const auto labels = table.label_lines(LineTag::NameLabel);
    const QString name = table.rec_lines(labels[labels.size() / 2] + 1);
    const std::optional<OpenedRecord> first = open_record(table, name);
    const QByteArray earlier = history_header() + history_entry(HistoryAction::Corrected, QDateTime::currentDateTime(),
                                                                first->lines, cp932_encode(name).bytes);
    const RecipeFields fields{name, QStringLiteral("和食"), QStringLiteral("肉料理"), QStringLiteral("煮る"),
                              QStringLiteral("350"), QStringLiteral("分量\r\n＜２人分＞\r\n\r\n材料\r\n牛肉　２００ｇ")};
    for (auto _ : state) {
        state.PauseTiming();
        write_whole(f.path, original, true);
        write_whole(history, earlier, true);
        load_lines(table, f.path);
        const std::optional<OpenedRecord> opened = open_record(table, name);
        state.ResumeTiming();
        const ChangeResult r
            = remove ? delete_record(table, *opened, f.path) : correct_record(table, *opened, fields, f.path);
        if (r.status != ChangeStatus::Done) {
            state.SkipWithError("change failed");
            break;
        }
    }
    write_whole(f.path, original, false);
    QFile::remove(history);
    set_per_line(state, f.lines);
}

void store_correct(benchmark::State& state) { change_case(state, false); }
void store_delete(benchmark::State& state) { change_case(state, true); }

// Opening the history window: the history file read and indexed, then every
// name's versions with their dates and what happened, as the list shows
// them. 10,000 earlier versions: 1,000 dishes corrected ten times each.
void store_history_list(benchmark::State& state)
{
    const BenchFile& f = bench_file(kHistoryFile);
    LineTable table;
    load_lines(table, f.path);
    const auto labels = table.label_lines(LineTag::NameLabel);
    const QString history = QFileInfo(f.path).dir().filePath(QStringLiteral("kukudat2.history.txt"));
    QByteArray bytes = history_header();
    const QDateTime when = QDateTime::currentDateTime();
    for (qsizetype i = 0; i < state.range(0); ++i) {
        const QString name = table.rec_lines(labels[size_t(i % 1000)] + 1);
        const std::optional<OpenedRecord> r = open_record(table, name);
        bytes += history_entry(i % 3 == 2 ? HistoryAction::Restored : HistoryAction::Corrected, when.addSecs(i),
                               r->lines, cp932_encode(name).bytes);
    }
    write_whole(history, bytes, true);
    qsizetype shown = 0;
    for (auto _ : state) {
        HistoryIndex index;
        if (!index.load(f.path)) {
            state.SkipWithError("history not read");
            break;
        }
        shown = 0;
        for (const QString& name : index.names())
            for (const qsizetype e : index.versions_of(name)) {
                const HistoryEntry& entry = index.entries()[e];
                benchmark::DoNotOptimize(entry.when.size() + history_action_text(entry.action).size());
                ++shown;
            }
    }
    if (shown != state.range(0))
        state.SkipWithError("wrong number of versions");
    QFile::remove(history);
    state.counters["history_kB"] = double(bytes.size()) / 1024;
}

} // namespace

constexpr qsizetype kSmall = 30001;
constexpr qsizetype kMillion = 1000000;
// Wall-clock time: a save waits for the disk, which CPU time would not show.
#define KUKU_SIDE_BY_SIDE(store, floor, lines)                                                                         \
    BENCHMARK(store)->Arg(lines)->Unit(benchmark::kMillisecond)->UseRealTime();                                        \
    BENCHMARK(floor)->Arg(lines)->Unit(benchmark::kMillisecond)->UseRealTime();
#define KUKU_SIZES(store, floor)                                                                                       \
    KUKU_SIDE_BY_SIDE(store, floor, kSmall)                                                                            \
    KUKU_SIDE_BY_SIDE(store, floor, kMillion)                                                                          \
    KUKU_SIDE_BY_SIDE(store, floor, kLargest)

KUKU_SIZES(store_load_cold, floor_load_cold)
KUKU_SIZES(store_load_warm, floor_load_warm)
KUKU_SIZES(store_reload_same, floor_read_warm)
KUKU_SIZES(store_save, floor_save)
BENCHMARK(store_save_memory)->Arg(kLargest)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(store_save_bare_cr)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(store_find_name_line_last_dish)->Unit(benchmark::kMillisecond);
BENCHMARK(store_lookup_calories_last_dish)->Unit(benchmark::kMillisecond);
// A correction and a deletion at 3,000,000 lines, each right after the
// save's floor: goal 1.3 times the floor.
KUKU_SIDE_BY_SIDE(store_correct, floor_save, kLargest)
KUKU_SIDE_BY_SIDE(store_delete, floor_save, kLargest)
BENCHMARK(store_history_list)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
