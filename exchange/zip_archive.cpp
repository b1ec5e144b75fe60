// SPDX-License-Identifier: GPL-3.0-or-later
#include "exchange/zip_archive.h"

#include <zip.h>

#include <memory>

namespace {

QString zip_error_text(zip_error_t* e) { return QString::fromLocal8Bit(zip_error_strerror(e)); }

struct Callbacks {
    const std::function<bool(qint64, qint64)>* progress;
    bool cancelled = false;
};

} // namespace

ZipRead read_zip(const QByteArray& zip, const std::function<bool(const QString&)>& want, const ZipLimits& limits,
                 const std::function<bool(qint64, qint64)>& progress)
{
    ZipRead out;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(zip.constData(), zip_uint64_t(zip.size()), 0, &error);
    if (!source) {
        out.error = QStringLiteral("zipファイルを読めません（%1）。").arg(zip_error_text(&error));
        zip_error_fini(&error);
        return out;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        zip_source_free(source);
        out.error = QStringLiteral("zipファイルではないか、壊れています（%1）。").arg(zip_error_text(&error));
        zip_error_fini(&error);
        return out;
    }
    zip_error_fini(&error);
    std::unique_ptr<zip_t, void (*)(zip_t*)> guard(archive, zip_discard);

    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0 || count > limits.max_entries) {
        out.error = QStringLiteral("zipファイルの項目が多すぎます（%1個まで）。").arg(limits.max_entries);
        return out;
    }
    qint64 total = 0;
    QByteArray buffer;
    for (zip_int64_t i = 0; i < count; ++i) {
        if (progress && !progress(i, count)) {
            out.cancelled = true;
            out.entries.clear();
            return out;
        }
        const char* raw = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            continue;
        const QString name = QString::fromUtf8(raw);
        if (name.endsWith(u'/') || !want(name))
            continue;
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file) {
            out.error = QStringLiteral("zipファイルの「%1」を読めません（%2）。")
                            .arg(name, zip_error_text(zip_get_error(archive)));
            out.entries.clear();
            return out;
        }
        // Read in pieces, counting what comes out: a stated size can lie.
        QByteArray data;
        char piece[65536];
        zip_int64_t got = 0;
        bool over = false;
        while ((got = zip_fread(file, piece, sizeof piece)) > 0) {
            total += got;
            if (data.size() + got > limits.max_entry || total > limits.max_total) {
                over = true;
                break;
            }
            data.append(piece, qsizetype(got));
        }
        const bool failed = got < 0;
        const QString why = failed ? zip_error_text(zip_file_get_error(file)) : QString();
        zip_fclose(file);
        if (over) {
            out.error = QStringLiteral("zipファイルの中身が大きすぎます（1項目%1MB、合計%2MBまで）。")
                            .arg(limits.max_entry >> 20)
                            .arg(limits.max_total >> 20);
            out.entries.clear();
            return out;
        }
        if (failed) {
            out.error = QStringLiteral("zipファイルの「%1」が壊れています（%2）。").arg(name, why);
            out.entries.clear();
            return out;
        }
        out.entries.append({name, std::move(data)});
    }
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
