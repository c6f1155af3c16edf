/*
 * Builds the About box. A sunken panel holds an icon with the name and version, a description, the
 * libraries with their licences, and a web link beside a painted logo, with a centred Close button
 * below. The icon and logo pixmaps are painted in code, and showEvent centres the box on its
 * screen each time it is shown.
 */
#include "AboutDialog.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace quillon {

namespace {

// The program icon as the application carries it, else a drawn quill on a blue tile.
QPixmap ProgramIcon() {
    // An icon that lists no sizes is treated like no icon, so the painted tile is used.
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull() && !icon.availableSizes().isEmpty()) return icon.pixmap(48, 48);
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 90, 160));
    p.drawRoundedRect(QRectF(2, 2, 44, 44), 8, 8);
    // Two curves run from the top right down to the nib at (12, 40) and back, closing a leaf
    // shape; the short line below the nib draws its tip.
    QPainterPath quill;
    quill.moveTo(38, 8);
    quill.cubicTo(22, 12, 14, 26, 12, 40);
    quill.cubicTo(20, 30, 30, 24, 38, 8);
    p.setBrush(Qt::white);
    p.drawPath(quill);
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(12, 40), QPointF(9, 44));
    return pixmap;
}

// The maker's logo: its name in a framed band.
QPixmap Logo() {
    QPixmap pixmap(120, 28);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 90, 160), 2));
    p.setBrush(QColor(235, 242, 250));
    // The 2-pixel pen is centred on a rectangle inset by 1, so the whole frame stays inside the
    // 120 by 28 pixmap.
    p.drawRoundedRect(QRectF(1, 1, 118, 26), 5, 5);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(15);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    p.setFont(font);
    p.setPen(QColor(30, 90, 160));
    p.drawText(QRectF(0, 0, 120, 28), Qt::AlignCenter, "TAVMERE");
    return pixmap;
}

}  // namespace

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("frmAbout");
    setWindowTitle("About Tavmere Quillon");

    // Widgets are created without a parent; installing the layouts on the panel and the dialog
    // reparents them, so the dialog frees them all.
    auto* panel = new QFrame;
    panel->setObjectName("Panel1");
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);

    auto* icon = new QLabel;
    icon->setObjectName("ProgramIcon");
    icon->setPixmap(ProgramIcon());
    icon->setAccessibleName("Tavmere Quillon icon");
    auto* product = new QLabel("Tavmere Quillon");
    product->setObjectName("ProductName");
    QFont big = product->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    product->setFont(big);
    auto* version = new QLabel("Version 1.0");
    version->setObjectName("Version");
    auto* notice = new QLabel(
        "Loads measurement and log lines from text files into MySQL and Firebird databases, "
        "one rule per channel.\n\nCopyright \u00A9 Tavmere. All rights reserved.");
    notice->setObjectName("Comments");
    notice->setWordWrap(true);
    // The libraries the program is built on, with the licences under which they come.
    auto* licences = new QLabel(
        "Built with:\n"
        "Qt 6 \u2013 GNU Lesser General Public License v3\n"
        "QScintilla \u2013 GNU General Public License v3\n"
        "Firebird client \u2013 Initial Developer's Public License and InterBase Public License\n"
        "MariaDB Connector/C \u2013 GNU Lesser General Public License v2.1");
    licences->setObjectName("Licences");
    licences->setWordWrap(true);
    // Selectable, so the licence text can be copied.
    licences->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* link = new QLabel(QString("<a href=\"%1\">%1</a>").arg(kWebAddress));
    link->setObjectName("HyperlinkLabel1");
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // A click opens the address in the system's browser instead of only emitting linkActivated.
    link->setOpenExternalLinks(true);
    auto* logo = new QLabel;
    logo->setObjectName("Image1");
    logo->setPixmap(Logo());
    logo->setAccessibleName("Tavmere logo");

    auto* heading = new QVBoxLayout;
    heading->addWidget(product);
    heading->addWidget(version);
    heading->addStretch(1);
    auto* head = new QHBoxLayout;
    head->addWidget(icon, 0, Qt::AlignTop);
    head->addSpacing(8);
    head->addLayout(heading, 1);
    auto* foot = new QHBoxLayout;
    foot->addWidget(link, 1, Qt::AlignBottom);
    foot->addWidget(logo, 0, Qt::AlignBottom);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->addLayout(head);
    panelLayout->addSpacing(8);
    panelLayout->addWidget(notice);
    panelLayout->addSpacing(8);
    panelLayout->addWidget(licences);
    panelLayout->addSpacing(8);
    panelLayout->addLayout(foot);

    bbClose = new QPushButton("&Close");
    bbClose->setObjectName("bbClose");
    bbClose->setToolTip("Close");
    bbClose->setDefault(true);
    connect(bbClose, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bbClose);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addLayout(buttons);
    // With SetFixedSize the dialog keeps its size hint and cannot be resized; the fixed panel
    // width decides where the wrapped texts break, and so the height.
    panel->setFixedWidth(430);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Skipped when the dialog has no screen. Example: a 1920 by 1040 available area at the origin
    // has centre (959, 519), and a 450 by 300 box has rect centre (224, 149), so the box moves to
    // (735, 370).
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

}  // namespace quillon
