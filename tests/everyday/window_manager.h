// SPDX-License-Identifier: GPL-3.0-or-later
// What the window manager says of the windows, read with xprop: the tests
// that run under openbox ask it rather than Qt, which only knows what it
// asked for.
#pragma once

#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

inline QString xprop(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xprop"), args);
    p.waitForFinished(5000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The window ids an xprop line names, in its order.
inline QList<quint64> window_ids(const QString& xprop_line)
{
    QList<quint64> ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto it = hex.globalMatch(xprop_line); it.hasNext();)
        ids.append(it.next().captured().toULongLong(nullptr, 16));
    return ids;
}

// Client windows from bottom to top, as the window manager stacks them.
inline QList<quint64> stacking() { return window_ids(xprop({"-root", "_NET_CLIENT_LIST_STACKING"}).section(':', 1)); }
