// SPDX-License-Identifier: GPL-3.0-or-later
// The program's style: the platform's own, except that icons the window
// asks for but may never show are only read from their files when shown.
#pragma once

#include <QProxyStyle>

class AppStyle : public QProxyStyle {
public:
    // Over the style Qt would choose (or the one the user asked for).
    AppStyle() = default;

    // The menu bar's "more items" button is only seen when the menu bar is
    // too narrow for its menus, which ours never is; reading its picture at
    // once would load every image format plugin there is.
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
