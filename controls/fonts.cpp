#include "controls/fonts.h"

#include <QFont>
#include <QHash>

namespace {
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
} // namespace

void install_font_substitutions()
{
    for (auto it = substitutes().cbegin(); it != substitutes().cend(); ++it)
        QFont::insertSubstitution(it.key(), it.value());
}

QString installed_family(const QString& layout_family)
{
    return substitutes().value(layout_family, layout_family);
}
