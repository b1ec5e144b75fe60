#include "controls/point_sizes.h"

#include <QVariant>
#include <QWidget>

namespace {
void apply_one(QWidget* w)
{
    const QVariant size = w->property("pointSizeF");
    if (!size.isValid())
        return;
    QFont f = w->font();
    f.setPointSizeF(size.toDouble());
    w->setFont(f);
}
} // namespace

void apply_point_sizes(QWidget* root)
{
    // Parents first, so a child's own size is not overwritten by the
    // parent's font propagating later.
    apply_one(root);
    const auto children = root->findChildren<QWidget*>();
    for (QWidget* w : children)
        apply_one(w);
}
