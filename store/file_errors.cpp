// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/file_errors.h"

#include <cerrno>

// Related codes share one text (EACCES with EPERM, ENOSPC with EDQUOT, EMFILE with ENFILE, EBUSY
// with ETXTBSY), so a message tells the user what to do rather than which of two near causes
// struck; any code not listed falls to the default.
QString describe_file_error(int err)
{
    switch (err) {
    case EACCES:
    case EPERM: return QStringLiteral("アクセスする許可がありません");
    case EISDIR: return QStringLiteral("ファイルではなくフォルダーです");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("ディスクに空きがありません");
    case EROFS: return QStringLiteral("読み取り専用の場所です");
    case EIO: return QStringLiteral("入出力エラーが起きました");
    case ENOENT: return QStringLiteral("ファイルがありません");
    case EFBIG: return QStringLiteral("ファイルが大きすぎます（4 GB 未満のファイルしか読めません）");
    case ELOOP: return QStringLiteral("シンボリックリンクが多すぎるか、輪になっています");
    case ENAMETOOLONG: return QStringLiteral("ファイルやフォルダーの名前が長すぎます");
    case ENOTDIR: return QStringLiteral("途中の名前がフォルダーではありません");
    case ENOLCK:
        return QStringLiteral("ロックを使えません（ファイルシステムがロックに対応していないか、ロックが多すぎます）");
    // The same text as describe_out_of_memory, so a failed system call and a failed allocation
    // read alike.
    case ENOMEM: return describe_out_of_memory();
    case EMFILE:
    case ENFILE: return QStringLiteral("開いているファイルが多すぎます");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("ほかのプログラムが使用中です");
    case EAGAIN: return QStringLiteral("いまは使えません。しばらくしてからもう一度お試しください");
    case ESTALE: return QStringLiteral("ネットワーク上のファイルが見つからなくなりました");
    case EXDEV: return QStringLiteral("別のファイルシステムをまたいでいます");
    case EINTR: return QStringLiteral("途中で中断されました");
    case EOVERFLOW: return QStringLiteral("ファイルが大きすぎて扱えません");
    // The number goes in through %1, so an unlisted code still reads out as itself, e.g. err 9999
    // shows 9999.
    default: return QStringLiteral("予期しないエラーが起きました（エラー番号 %1）").arg(err);
    }
}

QString describe_out_of_memory()
{
    return QStringLiteral("メモリーが足りません（ほかのプログラムを終了するか、使えるメモリーの上限を上げてください）");
}

QString describe_not_regular_file()
{
    // Kept apart from describe_file_error because no error number stands for this case.
    return QStringLiteral("通常のファイルではありません（名前付きパイプやデバイスなど）");
}
