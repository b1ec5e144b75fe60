// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/accessible_roles.h"

#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {
const char kRole[] = "kukuAccessibleRole";
const char kWhat[] = "kukuAccessibleWhat";
const char kUnit[] = "kukuAccessibleUnit";

class NamedLabel : public QAccessibleWidget {
public:
    explicit NamedLabel(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) { }
    QString text(QAccessible::Text t) const override
    {
        auto* label = static_cast<QLabel*>(widget());
        const QString shown = label->text();
        if (t == QAccessible::Name) {
            // Read at every request: the name never freezes an old value.
            QString name = label->property(kWhat).toString();
            if (!shown.isEmpty())
                name += QLatin1Char(' ') + shown + label->property(kUnit).toString();
            return name;
        }
        if (t == QAccessible::Value)
            return shown;
        return QAccessibleWidget::text(t);
    }
};

class NamedCombo : public QAccessibleWidget {
public:
    explicit NamedCombo(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) { }
    QString text(QAccessible::Text t) const override
    {
        auto* combo = static_cast<QComboBox*>(widget());
        if (t == QAccessible::Name)
            return combo->property(kWhat).toString();
        if (t == QAccessible::Value)
            return combo->currentText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = static_cast<QComboBox*>(widget())->isEditable();
        return s;
    }
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    auto* w = qobject_cast<QWidget*>(object);
    if (!w)
        return nullptr;
    const QVariant role = w->property(kRole);
    if (role.isValid() && w->isWindow())
        return new QAccessibleWidget(w, QAccessible::Role(role.toInt()));
    if (!w->property(kWhat).isValid())
        return nullptr;
    if (auto* label = qobject_cast<QLabel*>(w))
        return new NamedLabel(label);
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return new NamedCombo(combo);
    return nullptr;
}

void install_factory()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

// Qt makes and keeps an interface for a widget as soon as its text or
// title is set, screen reader or not; one made before our settings is
// dropped so that the next question gets ours.
void renew_interface(QWidget* w, QAccessible::Role role)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    if (iface && (iface->role() != role || !dynamic_cast<QAccessibleWidget*>(iface)
                  || (role != QAccessible::Window && role != QAccessible::Dialog
                      && !dynamic_cast<NamedLabel*>(iface) && !dynamic_cast<NamedCombo*>(iface))))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}
} // namespace

void set_window_role(QWidget* window, QAccessible::Role role)
{
    install_factory();
    window->setProperty(kRole, int(role));
    renew_interface(window, role);
}

void name_with_value(QLabel* label, const QString& what, const QString& unit)
{
    install_factory();
    label->setProperty(kWhat, what);
    label->setProperty(kUnit, unit.isEmpty() ? QString() : QLatin1Char(' ') + unit);
    renew_interface(label, QAccessible::StaticText);
}

void name_combo(QComboBox* combo, const QString& what)
{
    install_factory();
    combo->setProperty(kWhat, what);
    renew_interface(combo, QAccessible::ComboBox);
    // Its text field says what it holds under the same name.
    if (combo->lineEdit())
        combo->lineEdit()->setAccessibleName(what);
}
