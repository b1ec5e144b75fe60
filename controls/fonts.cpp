// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/fonts.h"

#include <QCoreApplication>
#include <QDynamicPropertyChangeEvent>
#include <QFont>
#include <QHash>
#include <QVariant>
#include <QWidget>

namespace {
constexpr char kPointSizeF[] = "pointSizeF";

const QHash<QString, QString>& substitutes()
{
    static const QHash<QString, QString> map = {
        {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")},
        {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic")},
        {QStringLiteral("ＭＳ 明朝"), QStringLiteral("IPAMincho")},
        {QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("IPAPMincho")},
    };
    return map;
}

void apply_one(QWidget* w)
{
    QFont f = w->font();
    // A widget names the installed family itself rather than leaving it to
    // the substitution: a family that is not installed sends every font the
    // widget draws with through a search of all fallbacks first.
    QStringList families = f.families();
    for (QString& family : families)
        family = installed_family(family);
    f.setFamilies(families);
    const QVariant size = w->property(kPointSizeF);
    if (size.isValid())
        f.setPointSizeF(size.toDouble());
    if (f != w->font())
        w->setFont(f);
}
} // namespace

LayoutFontScope::LayoutFontScope() { QCoreApplication::instance()->installEventFilter(this); }

LayoutFontScope::~LayoutFontScope() { QCoreApplication::instance()->removeEventFilter(this); }

bool LayoutFontScope::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::FontChange) {
        // A font of its own: an inherited one follows the parent's, which
        // is mapped in its turn.
        if (w->testAttribute(Qt::WA_SetFont))
            apply_one(w);
    } else if (event->type() == QEvent::DynamicPropertyChange) {
        if (static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == kPointSizeF)
            apply_one(w);
    }
    return false;
}

void install_font_substitutions()
{
    for (auto it = substitutes().cbegin(); it != substitutes().cend(); ++it)
        QFont::insertSubstitution(it.key(), it.value());
}

QString installed_family(const QString& layout_family) { return substitutes().value(layout_family, layout_family); }

void apply_layout_fonts(QWidget* root)
{
    // Parents first: a child that inherits its font has the parent's new
    // font by then, and a child's own size is not overwritten by the
    // parent's font propagating later.
    apply_one(root);
    const auto children = root->findChildren<QWidget*>();
    for (QWidget* w : children)
        apply_one(w);
}
