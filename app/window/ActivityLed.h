// A small round lamp: lit in its on colour, silver when off. The main window's activity
// light. Main thread only.
#pragma once

#include <QColor>
#include <QWidget>

namespace quillon {

class ActivityLed : public QWidget {
    Q_OBJECT

public:
    explicit ActivityLed(QWidget* parent = nullptr);

    bool Status() const { return status_; }
    void SetStatus(bool on);
    QColor ColorOn() const { return colorOn_; }
    QColor ColorOff() const { return colorOff_; }
    // The colour shown now.
    QColor CurrentColor() const { return status_ ? colorOn_ : colorOff_; }

    QSize sizeHint() const override { return {17, 17}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool status_ = false;
    QColor colorOn_{0x00, 0xD0, 0x00};
    QColor colorOff_{0xC0, 0xC0, 0xC0};  // silver
};

}  // namespace quillon
