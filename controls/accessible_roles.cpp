// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/accessible_roles.h"

#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

namespace {
// These property names are stored on each widget. The factory and the accessible objects read them
// at every request, so a later call to the setters takes effect without rebuilding anything by
// hand.
const char kRole[] = "kukuAccessibleRole";
const char kWhat[] = "kukuAccessibleWhat";
const char kUnit[] = "kukuAccessibleUnit";

// The unit property already carries its leading space. So what "１人分のカロリー", shown "480" and unit "
// Kcal" make the name "１人分のカロリー 480 Kcal", and an empty label gives just the name.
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

// The name stays fixed while the value follows the current text, and the editable state follows
// the combo box itself.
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

// Also serves the value interface, so a screen reader can ask for the figures themselves as well
// as the text.
class NamedProgress : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit NamedProgress(QProgressBar* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) { }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        QProgressBar* b = bar();
        // A bar without a range only shows that work goes on: no figure.
        const QString shown = b->maximum() > b->minimum() ? b->text() : QString();
        if (t == QAccessible::Name) {
            QString name = b->property(kWhat).toString();
            if (!shown.isEmpty())
                name += (name.isEmpty() ? QString() : QStringLiteral(" ")) + shown;
            return name;
        }
        if (t == QAccessible::Value)
            return shown;
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return bar()->value(); }
    // Left empty: a screen reader may read the bar but never set it.
    void setCurrentValue(const QVariant&) override { }
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    QProgressBar* bar() const { return static_cast<QProgressBar*>(widget()); }
};

// Returns null for any widget not marked here, so Qt builds its own interface for it. A role is
// honoured only on a top-level widget. Any other marked widget must be a label, a combo box or a
// progress bar to get one of ours.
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
    if (auto* bar = qobject_cast<QProgressBar*>(w))
        return new NamedProgress(bar);
    return nullptr;
}

void install_factory()
{
    // The static is set up once, so the factory is installed a single time however many widgets
    // are named.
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
    // Drops the interface when its role differs, when it is not a QAccessibleWidget, or, for roles
    // other than window and dialog, when it is not one of ours. A window keeps a plain
    // QAccessibleWidget of the right role, since the factory would make the same.
    if (iface
        && (iface->role() != role || !dynamic_cast<QAccessibleWidget*>(iface)
            || (role != QAccessible::Window && role != QAccessible::Dialog && !dynamic_cast<NamedLabel*>(iface)
                && !dynamic_cast<NamedCombo*>(iface) && !dynamic_cast<NamedProgress*>(iface))))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}
} // namespace

void set_window_role(QWidget* window, QAccessible::Role role)
{
    install_factory();
    // The property is set before the old interface is dropped, so the next query sees it.
    window->setProperty(kRole, int(role));
    renew_interface(window, role);
}

void name_with_value(QLabel* label, const QString& what, const QString& unit)
{
    install_factory();
    label->setProperty(kWhat, what);
    // The leading space goes with the unit, so an empty unit adds nothing to the name.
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

void name_progress(QProgressBar* bar, const QString& what)
{
    install_factory();
    bar->setProperty(kWhat, what);
    renew_interface(bar, QAccessible::ProgressBar);
}
