// SPDX-License-Identifier: GPL-3.0-or-later
#include "exchange/zip_archive.h"

#include "store/parallel.h"
#include "store/cp932.h"
#include "store/file_errors.h"

#include <QStringDecoder>

#include <zip.h>
#include <zlib.h>

#include <sys/resource.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <ctime>
#include <exception>
#include <future>
#include <memory>
#include <new>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// libzip's own lack of memory, or zlib's, which it passes on.
bool out_of_memory(zip_error_t* e)
{
    return zip_error_code_zip(e) == ZIP_ER_MEMORY
        || (zip_error_code_zip(e) == ZIP_ER_ZLIB && zip_error_system_type(e) == ZIP_ET_ZLIB
            && zip_error_code_system(e) == Z_MEM_ERROR);
}

// Why libzip failed, in Japanese: its own code, or the system's error
// number where it passes one on.
QString zip_error_text(zip_error_t* e)
{
    switch (zip_error_code_zip(e)) {
    case ZIP_ER_NOZIP: return QStringLiteral("zipファイルの目録が見つかりません");
    case ZIP_ER_INCONS: return QStringLiteral("目録と中身が食い違っています");
    case ZIP_ER_CRC: return QStringLiteral("中身が検査値と合いません");
    case ZIP_ER_ZLIB:
        if (out_of_memory(e))
            return describe_out_of_memory();
        return QStringLiteral("圧縮されたデータが壊れています");
    case ZIP_ER_COMPRESSED_DATA: return QStringLiteral("圧縮されたデータが壊れています");
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("対応していない圧縮方式です");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return QStringLiteral("暗号化されています（パスワード付きのzipファイルは読めません）");
    case ZIP_ER_MULTIDISK: return QStringLiteral("複数のファイルに分割されたzipファイルは読めません");
    case ZIP_ER_EOF: return QStringLiteral("途中で切れています");
    case ZIP_ER_MEMORY: return describe_out_of_memory();
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
    case ZIP_ER_WRITE:
    case ZIP_ER_OPEN:
    case ZIP_ER_CLOSE:
    case ZIP_ER_TMPOPEN:
        if (zip_error_system_type(e) == ZIP_ET_SYS)
            return describe_file_error(zip_error_code_system(e));
        return QStringLiteral("読み書きに失敗しました");
    case ZIP_ER_CANCELLED: return QStringLiteral("取り消されました");
    default: return QStringLiteral("zipファイルを扱えません（エラー番号 %1）").arg(zip_error_code_zip(e));
    }
}

struct Callbacks {
    const std::function<bool(qint64, qint64)>* progress;
    bool cancelled = false;
};

using Archive = std::unique_ptr<zip_t, void (*)(zip_t*)>;

// An archive over the bytes, which it only borrows; error says why not.
Archive open_archive(const QByteArray& zip, QString* error)
{
    zip_error_t e;
    zip_error_init(&e);
    zip_source_t* source = zip_source_buffer_create(zip.constData(), zip_uint64_t(zip.size()), 0, &e);
    if (!source) {
        if (error)
            *error = QStringLiteral("zipファイルを読めません（%1）。").arg(zip_error_text(&e));
        zip_error_fini(&e);
        return {nullptr, zip_discard};
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &e);
    if (!archive) {
        zip_source_free(source);
        if (error)
            *error = QStringLiteral("zipファイルではないか、壊れています（%1）。").arg(zip_error_text(&e));
    }
    zip_error_fini(&e);
    return {archive, zip_discard};
}

// How reading one entry went, on its own; the caps on the whole are
// applied afterwards in the archive's order.
struct EntryRead {
    enum State : quint8 { Unread, Read, OpenFailed, ReadFailed, Over, Stopped, NoMemory };
    State state = Unread;
    qint64 bytes = 0; // what came out before it ended
    QString why;
};

struct Shared {
    const QByteArray& zip;
    const ZipLimits& limits;
    const std::vector<zip_uint64_t>& index; // of each wanted entry
    const QStringList& names;
    std::vector<EntryRead>& reads;
    const std::function<void(qsizetype, ZipEntry&&)>& use;
    std::atomic<qsizetype> next{0};
    std::atomic<qsizetype> finished{0};
    // No entry after the first one that failed on its own is needed.
    std::atomic<qsizetype> first_failed{0};
    std::atomic<qint64> total{0};
    std::atomic<bool> stop{false};
};

void failed(Shared& s, qsizetype k, EntryRead::State state)
{
    s.reads[size_t(k)].state = state;
    qsizetype first = s.first_failed.load();
    while (k < first && !s.first_failed.compare_exchange_weak(first, k)) { }
}

void read_entry_or_throw(zip_t* archive, Shared& s, qsizetype k)
{
    EntryRead& r = s.reads[size_t(k)];
    auto failed = [&](EntryRead::State state) { ::failed(s, k, state); };
    zip_file_t* file = zip_fopen_index(archive, s.index[size_t(k)], 0);
    if (!file) {
        if (out_of_memory(zip_get_error(archive)))
            throw std::bad_alloc();
        r.why = zip_error_text(zip_get_error(archive));
        failed(EntryRead::OpenFailed);
        return;
    }
    const std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closing(file, zip_fclose);
    // Read to the end, counting what comes out: a stated size can lie, so
    // it only sizes the first buffer, and at most a MiB of it (a header
    // claiming the most an entry may hold would take that on every thread).
    zip_stat_t st;
    zip_stat_init(&st);
    qint64 room = 65536;
    if (zip_stat_index(archive, s.index[size_t(k)], 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
        room = qint64(qMin<zip_uint64_t>(st.size, zip_uint64_t(qMin(s.limits.max_entry, qint64(1) << 20)))) + 1;
    QByteArray data(qsizetype(room), Qt::Uninitialized);
    qint64 size = 0;
    zip_int64_t got = 0;
    for (;;) {
        if (size == data.size())
            data.resize(qsizetype(qMin(size * 2, s.limits.max_entry + 1)));
        got = zip_fread(file, data.data() + size, zip_uint64_t(data.size() - size));
        if (got <= 0)
            break;
        size += got;
        if (size > s.limits.max_entry) {
            r.state = EntryRead::Over;
            break;
        }
        // Past the cap on the whole, some entry up to here is over it.
        if (s.total.fetch_add(got) + got > s.limits.max_total) {
            r.state = EntryRead::Stopped;
            s.stop = true;
            break;
        }
    }
    r.bytes = size;
    if (got < 0 && out_of_memory(zip_file_get_error(file)))
        throw std::bad_alloc();
    if (got < 0) {
        r.why = zip_error_text(zip_file_get_error(file));
        failed(EntryRead::ReadFailed);
    } else if (r.state == EntryRead::Over) {
        failed(EntryRead::Over);
    }
    if (r.state != EntryRead::Unread)
        return;
    r.state = EntryRead::Read;
    data.resize(qsizetype(size));
    if (s.use)
        s.use(k, {s.names[k], std::move(data)});
}

// On any thread: running out of memory there stops every reader and is
// reported as this entry's fault, never let out of the thread.
void read_entry(zip_t* archive, Shared& s, qsizetype k)
{
    try {
        read_entry_or_throw(archive, s, k);
    } catch (const std::bad_alloc&) {
        failed(s, k, EntryRead::NoMemory);
        s.stop = true;
    }
}

// How many reading threads the address space allows, the calling one among
// them. Each helper costs what an address-space limit (prlimit --as, as
// containers set) counts though it is hardly used: a stack, the malloc
// arena glibc gives a thread (64 MiB reserved), an entry's buffer. Under
// such a limit, helpers take at most half of the room left, the rest kept
// for the recipes; no limit, no cap.
int threads_affordable(const ZipLimits& limits)
{
    rlimit as{};
    if (::getrlimit(RLIMIT_AS, &as) != 0 || as.rlim_cur == RLIM_INFINITY)
        return INT_MAX;
    rlimit stack{};
    const qint64 stack_size = ::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY
        ? qint64(stack.rlim_cur)
        : qint64(8) << 20;
    qint64 used = -1;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        long long pages = 0;
        if (std::fscanf(f, "%lld", &pages) == 1)
            used = pages * ::sysconf(_SC_PAGESIZE);
        std::fclose(f);
    }
    if (used < 0)
        return 1;
    const qint64 each = stack_size + (qint64(64) << 20) + 2 * limits.max_entry;
    const qint64 room = qint64(as.rlim_cur) - used;
    return 1 + (room > 0 ? int(qMin<qint64>(room / 2 / each, 1024)) : 0);
}

// Takes wanted entries one at a time until none is left or all stop;
// tick, on the calling thread, may stop them all.
void work(zip_t* archive, Shared& s, const std::function<bool()>& tick = {})
{
    for (;;) {
        if (s.stop || (tick && !tick()))
            return;
        const qsizetype k = s.next.fetch_add(1);
        if (k >= qsizetype(s.index.size()) || k > s.first_failed)
            return;
        read_entry(archive, s, k);
        ++s.finished;
    }
}

} // namespace

QString zip_entry_name(QByteArrayView raw)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = utf8.decode(raw);
    return utf8.hasError() ? cp932_decode(raw) : name;
}

ZipRead read_zip_each(const QByteArray& zip, const std::function<bool(const QString&)>& want, const ZipLimits& limits,
                      const std::function<bool(qint64, qint64)>& progress,
                      const std::function<void(qsizetype)>& prepare,
                      const std::function<void(qsizetype, ZipEntry&&)>& use, int threads)
{
    ZipRead out;
    std::vector<zip_uint64_t> index;
    QStringList names;
    std::vector<EntryRead> reads;
    Shared s{zip, limits, index, names, reads, use};

    // Opening an archive reads its whole directory: the helpers open theirs
    // while this thread opens its own and reads the names, then wait for
    // the word to go. Small zips are read on one thread.
    threads = qMin(threads > 0 ? threads : worker_count(zip.size(), 32 << 10), threads_affordable(limits));
    std::promise<bool> go;
    const std::shared_future<bool> ready = go.get_future().share();
    std::vector<std::thread> helpers;
    try {
        helpers.reserve(size_t(threads));
        for (int t = 1; t < threads; ++t)
            helpers.emplace_back([&s, ready] {
                const Archive own = open_archive(s.zip, nullptr);
                // The calling thread reads what a helper cannot.
                if (ready.get() && own)
                    work(own.get(), s);
            });
    } catch (const std::exception&) {
        // Out of threads or memory: those started and this one read it all.
    }
    // However this ends, the helpers are told and waited for.
    struct Helpers {
        std::promise<bool>& go;
        std::vector<std::thread>& threads;
        bool told = false;
        void start(bool work)
        {
            if (!told)
                go.set_value(work);
            told = true;
        }
        ~Helpers()
        {
            start(false);
            for (std::thread& t : threads)
                t.join();
        }
    } helping{go, helpers};

    const Archive archive = open_archive(zip, &out.error);
    if (!archive)
        return out;

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0 || count > limits.max_entries) {
        out.error = QStringLiteral("zipファイルの項目が多すぎます（%1個まで）。").arg(limits.max_entries);
        return out;
    }
    // The names first, as stored: the UTF-8 mark is often missing.
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!raw)
            continue;
        const QString name = zip_entry_name(raw);
        if (name.endsWith(u'/') || !want(name))
            continue;
        index.push_back(zip_uint64_t(i));
        names.append(name);
    }
    const qsizetype wanted = qsizetype(index.size());
    if (prepare)
        prepare(wanted);
    reads.resize(index.size());
    s.first_failed = wanted;
    helping.start(true);

    // The caller's share: progress is asked here only, between entries.
    work(archive.get(), s, [&] {
        if (progress && !progress(s.finished, wanted)) {
            out.cancelled = true;
            s.stop = true;
        }
        return !out.cancelled;
    });
    // The helpers may still be busy with the last entries.
    for (std::thread& t : helpers)
        t.join();
    helpers.clear();
    if (out.cancelled)
        return out;

    // Out of memory anywhere, the readers stopped wherever they were: that
    // is the reason, whatever else they left unread.
    for (qsizetype k = 0; k < wanted; ++k)
        if (reads[size_t(k)].state == EntryRead::NoMemory) {
            out.error = QStringLiteral("zipファイルの「%1」を読めません。%2。").arg(names[k], describe_out_of_memory());
            return out;
        }
    // The first fault in the archive's order, with the caps counted in it.
    qint64 total = 0;
    for (qsizetype k = 0; k < wanted; ++k) {
        const EntryRead& r = reads[size_t(k)];
        total += r.bytes;
        // An entry left unread or cut short here lies after the whole went
        // over its cap, which some entry up to this one did.
        if (r.state == EntryRead::Over || r.state == EntryRead::Stopped || r.state == EntryRead::Unread
            || total > limits.max_total) {
            out.error = QStringLiteral("zipファイルの中身が大きすぎます（1項目%1MB、合計%2MBまで）。")
                            .arg(limits.max_entry >> 20)
                            .arg(limits.max_total >> 20);
            return out;
        }
        if (r.state == EntryRead::OpenFailed) {
            out.error = QStringLiteral("zipファイルの「%1」を読めません（%2）。").arg(names[k], r.why);
            return out;
        }
        if (r.state == EntryRead::ReadFailed) {
            out.error = QStringLiteral("zipファイルの「%1」が壊れています（%2）。").arg(names[k], r.why);
            return out;
        }
    }
    return out;
}

ZipRead read_zip(const QByteArray& zip, const std::function<bool(const QString&)>& want, const ZipLimits& limits,
                 const std::function<bool(qint64, qint64)>& progress)
{
    QList<ZipEntry> entries;
    ZipRead out = read_zip_each(
        zip, want, limits, progress, [&](qsizetype n) { entries.resize(n); },
        [&](qsizetype k, ZipEntry&& e) { entries[k] = std::move(e); });
    if (out.error.isEmpty() && !out.cancelled)
        out.entries = std::move(entries);
    return out;
}

ZipWrite write_zip(const QList<ZipEntry>& entries, const std::function<bool(qint64, qint64)>& progress)
{
    ZipWrite out;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target) {
        out.error = zip_error_text(&error);
        zip_error_fini(&error);
        return out;
    }
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!archive) {
        out.error = zip_error_text(&error);
        zip_source_free(target);
        zip_error_fini(&error);
        return out;
    }
    zip_error_fini(&error);
    // The target outlives the archive: its bytes are the result.
    zip_source_keep(target);
    std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> target_guard(target, zip_source_free);

    for (const ZipEntry& e : entries) {
        zip_source_t* s = zip_source_buffer(archive, e.data.constData(), zip_uint64_t(e.data.size()), 0);
        const QByteArray name = e.name.toUtf8();
        if (!s || zip_file_add(archive, name.constData(), s, ZIP_FL_ENC_UTF_8) < 0) {
            if (s)
                zip_source_free(s);
            out.error = zip_error_text(zip_get_error(archive));
            zip_discard(archive);
            return out;
        }
    }
    Callbacks cb{&progress};
    if (progress) {
        zip_register_progress_callback_with_state(
            archive, 0.001,
            [](zip_t*, double done, void* ud) {
                auto* c = static_cast<Callbacks*>(ud);
                if (!c->cancelled && !(*c->progress)(qint64(done * 1000), 1000))
                    c->cancelled = true;
            },
            nullptr, &cb);
        zip_register_cancel_callback_with_state(
            archive, [](zip_t*, void* ud) { return static_cast<Callbacks*>(ud)->cancelled ? 1 : 0; }, nullptr, &cb);
    }
    if (zip_close(archive) < 0) {
        out.cancelled = cb.cancelled;
        out.error = zip_error_text(zip_get_error(archive));
        zip_discard(archive);
        return out;
    }
    if (zip_source_open(target) < 0) {
        out.error = zip_error_text(zip_source_error(target));
        return out;
    }
    zip_source_seek(target, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(target);
    zip_source_seek(target, 0, SEEK_SET);
    if (size > 0) {
        out.bytes.resize(qsizetype(size));
        if (zip_source_read(target, out.bytes.data(), zip_uint64_t(size)) != size) {
            out.error = zip_error_text(zip_source_error(target));
            out.bytes.clear();
        }
    }
    zip_source_close(target);
    return out;
}

void name_local_time_zone_once()
{
    if (!qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", ":/etc/localtime");
        tzset();
    }
}
