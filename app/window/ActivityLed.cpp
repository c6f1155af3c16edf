#include "ActivityLed.h"

#include <QPainter>
#include <QRadialGradient>

#include "AccessibleValue.h"

namespace quillon {

ActivityLed::ActivityLed(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    SetAccessibleValue(this, "off");  // a screen reader hears the lamp's state
}

void ActivityLed::SetStatus(bool on) {
    if (status_ == on) return;
    status_ = on;
    SetAccessibleValue(this, on ? "on" : "off");
    update();
}

void ActivityLed::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF lamp = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    // A highlight towards the top left makes it read as a lamp.
    QRadialGradient shine(lamp.center() - QPointF(lamp.width() / 5, lamp.height() / 5), lamp.width() / 1.6);
    shine.setColorAt(0, CurrentColor().lighter(160));
    shine.setColorAt(1, CurrentColor());
    painter.setBrush(shine);
    painter.setPen(QPen(CurrentColor().darker(170), 1));
    painter.drawEllipse(lamp);
}

}  // namespace quillon
