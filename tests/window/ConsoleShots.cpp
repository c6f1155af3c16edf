// Pictures of the console's windows for a person to look at: both pages of the main window
// (with two channels and some monitor lines), the channel settings dialog, the password
// prompt and the About box, written as PNG files into the folder given (default "shots").
// Run under a virtual display so that the real platform draws them:
//
//     xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/console_shots shots
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTabWidget>
#include <cstdio>

#include "AboutDialog.h"
#include "ChannelSettingDialog.h"
#include "ConsoleKit.h"
#include "ExePath.h"
#include "MainWindow.h"
#include "PasswordDlg.h"

using namespace quillon;

namespace {

bool Shoot(QWidget& widget, const QString& file) {
    widget.show();
    testsupport::Pump(300);
    const bool ok = widget.grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("shots");
    QDir().mkpath(folder);
    if (!testsupport::PrepareProgramFolder()) {
        std::fprintf(stderr, "the program folder could not be prepared\n");
        return 1;
    }
    const std::string root = testsupport::Root() + "/";
    testsupport::ChannelRow line1 =
        testsupport::Row("Line 1", root + "in1/", root + "done1/", ExePath() + "rules/demo.arp", root + "line1.fdb");
    line1.disabled = true;  // nothing starts while the pictures are taken
    testsupport::ChannelRow weather = testsupport::Row("Weather station", root + "in2/", root + "done2/",
                                                   ExePath() + "rules/demo.arc", "quillon_data");
    weather.disabled = true;
    weather.dbType = "MySQL";
    weather.dbServerName = "127.0.0.1/3306";
    weather.logged = true;
    std::string error;
    if (!testsupport::ResetProgramFolder({line1, weather}, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    bool ok = true;
    {
        TfrmMain window;
        for (int i = 0; i < 5; ++i) window.LogMessage("Processing file \"/data/in/sample" + std::to_string(i) + ".txt\"");
        ok &= Shoot(window, folder + "/main-monitor.png");
        window.findChild<QTabWidget*>("pclMain")->setCurrentWidget(window.findChild<QWidget*>("tstSettings"));
        ok &= Shoot(window, folder + "/main-settings.png");

        TfrmChannelSetting channel(window.EditChannels(), &window);
        ok &= Shoot(channel, folder + "/channel-setting.png");
        channel.hide();
        TPasswordDlg password(&window);
        ok &= Shoot(password, folder + "/password.png");
        password.hide();
        TfrmAbout about(&window);
        ok &= Shoot(about, folder + "/about.png");
        about.hide();
        window.SetConfirmExit(false);
    }
    return ok ? 0 : 1;
}
