// Screenshots of the dialogs for a look by eye (run under xvfb-run; not a test).
//
//   window_screenshots OUTPUT_FOLDER [WINDOW...]
//
// Writes OUTPUT_FOLDER/<window>.png for every window of the table below (or only the ones
// named). The program folder is the build folder unless QUILLON_HOME says otherwise.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AboutDialog.h"
#include "ChannelSettingsList.h"
#include "ChannelSettingDialog.h"
#include "ExePath.h"
#include "PasswordDlg.h"

using namespace quillon;

namespace {

// What every window of the table may use: an owner window and an empty channel list.
struct Context {
    // Parent of every window made, shown at the main window's size so the dialogs open over it.
    QWidget* owner;
    // The list the channel setting dialogs are built on; it stays empty.
    ChannelSettingsList* channels;
};

// name is the PNG file name and also the command-line word that picks the shot; make builds a new
// window for each capture.
struct Shot {
    const char* name;
    std::function<std::unique_ptr<QWidget>(Context&)> make;
};

// Fields are found by object name and given sample values, so the shot shows a filled-in channel.
std::unique_ptr<TfrmChannelSetting> FilledChannelDialog(Context& c) {
    auto d = std::make_unique<TfrmChannelSetting>(*c.channels, c.owner);
    d->findChild<QLineEdit*>("edtDescription")->setText("Line 1");
    d->findChild<QLineEdit*>("edtRuleFile")->setText(QString::fromStdString(ExePath() + "rules/demo.arp"));
    d->findChild<QLineEdit*>("edtScannedLocation")->setText("/srv/quillon/line1/in/");
    d->findChild<QLineEdit*>("edtProcessedLocation")->setText("/srv/quillon/line1/done/");
    d->findChild<QLineEdit*>("edtFileExt")->setText(".csv");
    d->findChild<QLineEdit*>("edtFileNameStartsWith")->setText("L1_");
    d->findChild<QSpinBox*>("setScanInterval")->setValue(1000);
    d->findChild<QComboBox*>("cbxDatabaseType")->setCurrentIndex(0);
    d->findChild<QLineEdit*>("edtDBServerName")->setText("db.plant.local");
    d->findChild<QLineEdit*>("edtDBName")->setText("measurements");
    d->findChild<QLineEdit*>("edtDBUserName")->setText("quillon");
    d->findChild<QLineEdit*>("edtDBPassword")->setText("secret");
    return d;
}

// Shots are taken in this order.
const std::vector<Shot> kShots = {
    {"channel-setting-new",
     [](Context& c) { return std::make_unique<TfrmChannelSetting>(*c.channels, c.owner); }},
    {"channel-setting", [](Context& c) { return FilledChannelDialog(c); }},
    // As during a connection test: the animation plays, the buttons wait.
    {"channel-setting-testing",
     [](Context& c) {
         auto d = FilledChannelDialog(c);
         // The three browse buttons, Test, OK and Cancel are all disabled.
         for (QPushButton* b : {d->findChild<QPushButton*>("btnBrowseScript"), d->findChild<QPushButton*>("btnBrowse"), d->findChild<QPushButton*>("btnBrowseProcessed"),
                                d->findChild<QPushButton*>("btnTest"), d->findChild<QPushButton*>("bbOK"), d->findChild<QPushButton*>("bbnCancel")})
             b->setEnabled(false);
         d->findChild<QLabel*>("Animate1")->setVisible(true);
         // The movie is started only if the label has one.
         if (d->findChild<QLabel*>("Animate1")->movie() != nullptr) d->findChild<QLabel*>("Animate1")->movie()->start();
         return d;
     }},
    {"password",
     [](Context& c) {
         auto d = std::make_unique<TPasswordDlg>(c.owner);
         d->findChild<QLineEdit*>("Password")->setText("secret");
         return d;
     }},
    {"about", [](Context& c) { return std::make_unique<TfrmAbout>(c.owner); }},
};

}  // namespace

int main(int argc, char** argv) {
    // A QUILLON_HOME already set is kept; otherwise it is set before QApplication and any dialog
    // is made.
    if (std::getenv("QUILLON_HOME") == nullptr) {
        // The program folder the build fills: one above this program.
        const std::string self = ExecutablePath();
        // The folder part of the program's path plus "/..": for /b/tests/window_screenshots it is
        // /b/tests/.. .
        setenv("QUILLON_HOME", (self.substr(0, self.rfind('/')) + "/..").c_str(), 1);
    }
    QApplication app(argc, argv);
    // Without an output folder the program prints its usage and returns 2.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [WINDOW...]\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QStringList wanted;
    // Further arguments limit the shots to those names; a name that matches no shot simply
    // captures nothing.
    for (int i = 2; i < argc; ++i) wanted << QString::fromLocal8Bit(argv[i]);

    QWidget owner;
    owner.setWindowTitle("Tavmere Quillon");
    owner.resize(688, 566);
    owner.show();
    ChannelSettingsList channels;
    Context context{&owner, &channels};

    int failed = 0;
    for (const Shot& shot : kShots) {
        // With names given, only listed shots are taken.
        if (!wanted.isEmpty() && !wanted.contains(shot.name)) continue;
        std::unique_ptr<QWidget> window = shot.make(context);
        window->show();
        window->raise();
        window->activateWindow();
        QEventLoop wait;
        QTimer::singleShot(600, &wait, &QEventLoop::quit);
        // A 600 ms local event loop lets the window be laid out and painted, and the animation
        // run, before the capture.
        wait.exec();
        // Only this window is grabbed, from the screen it is on.
        const QPixmap pixels = window->screen()->grabWindow(window->winId());
        const QString file = out + "/" + shot.name + ".png";
        const bool saved = pixels.save(file);
        std::printf("%s %s %dx%d\n", file.toLocal8Bit().constData(), saved ? "saved" : "NOT saved",
                    pixels.width(), pixels.height());
        // Each failed save counts; any failure makes the exit status 1.
        failed += saved ? 0 : 1;
        // Hidden before the unique_ptr destroys it at the end of the pass.
        window->hide();
    }
    return failed == 0 ? 0 : 1;
}
