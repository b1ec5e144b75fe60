// Layout files hold whole point sizes only; the exact sizes (9.75, 14.25
// points...) ride along as a "pointSizeF" property and are applied here.
#pragma once

class QWidget;

// Gives every widget under root (root included) that carries a "pointSizeF"
// property that point size.
void apply_point_sizes(QWidget* root);
