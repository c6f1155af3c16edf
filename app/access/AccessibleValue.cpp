#include "AccessibleValue.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QVariant>
#include <QWidget>

namespace quillon {

namespace {

constexpr const char* kProperty = "quillonAccessibleValue";

// The widget's own interface, with the value kept in its property.
class ValueInterface : public QAccessibleWidget {
public:
    explicit ValueInterface(QWidget* widget)
        : QAccessibleWidget(widget, qobject_cast<QLabel*>(widget) != nullptr
                                        ? QAccessible::StaticText
                                        : QAccessible::Indicator) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return widget()->property(kProperty).toString();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || !widget->property(kProperty).isValid()) return nullptr;
    return new ValueInterface(widget);
}

}  // namespace

void SetAccessibleValue(QWidget* widget, const QString& value) {
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
    const bool first = !widget->property(kProperty).isValid();
    widget->setProperty(kProperty, value);
    // An interface made before the widget had a value is the plain one; Qt keeps one per
    // object, so it is dropped to let the factory make ours.
    if (first) {
        if (QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(widget);
            cached != nullptr && dynamic_cast<ValueInterface*>(cached) == nullptr)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
    }
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(widget, value);
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace quillon
