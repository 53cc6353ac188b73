// corvel-dsp: the desktop tuning tool.
//
// Start-up order: the diagnostic log (when "savelog.ini" is present), the
// program identity, the skin archive, the main window with its
// initialisation (sub-layout, language, scale, single instance, device
// monitor), then the message loop.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/mainwnd.h"
#include "app/settings.h"
#include "base/identity.h"
#include "base/log.h"
#include "curve_view/ui_equalizer.h"
#include "ui/skin.h"
#include "units/unit_select.h"

namespace {

constexpr const char* kUsage =
    "usage: corvel-dsp [--unit=hid|sim|unix:PATH] [--simulate]\n"
    "  --unit=SPEC  the unit to open (default: hid, or CORVEL_DSP_UNIT)\n"
    "  --simulate   short for --unit=sim\n";

// True when every argument is one of the program's two options.
bool ArgumentsValid(int argc, char** argv, bool* help) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            *help = true;
            continue;
        }
        if (std::strcmp(argv[i], "--simulate") == 0) continue;
        if (std::strncmp(argv[i], "--unit=", 7) == 0 && argv[i][7] != '\0') continue;
        std::fprintf(stderr, "corvel-dsp: unknown argument: %s\n", argv[i]);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    LogStartFromMarker();

    // Checked before the window system is reached, so that a mistyped option
    // is told even without a display. Qt's own settings come from its
    // environment variables (QT_QPA_PLATFORM, QT_SCALE_FACTOR, ...).
    bool help = false;
    if (!ArgumentsValid(argc, argv, &help)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // The unit is chosen before the window exists, so that a bad choice is
    // told on the terminal.
    const std::string unitSpec = UnitSpecFromArgs(argc, argv);
    const Timing timing;  // the waits as shipped, for the whole process
    std::string unitError;
    std::unique_ptr<HidPort> port = MakeUnitPort(unitSpec, timing, &unitError);
    if (!port) {
        std::fprintf(stderr, "corvel-dsp: %s\n", unitError.c_str());
        std::fputs(kUsage, stderr);
        return 2;
    }
    QApplication app(argc, argv);
    // The installed desktop entry's name: Wayland compositors find the
    // window's icon and menu entry through it.
    QGuiApplication::setDesktopFileName(QStringLiteral("corvel-dsp"));

    InitProgramIdentity();
    const ui::SkinResult skin = ui::loadSkinFromResource(ui::skinPasswordSetting(SettingsPath()));
    if (skin != ui::SkinResult::Ok)
        LogPrint("skin archive: %s\n", ui::SkinResultText(skin));  // no message box

    UIEqualizer::Register();
    CMainWnd::Config config;
    config.unitSpec = unitSpec;
    config.timing = timing;
    CMainWnd window(std::move(config));
    // A socket unit has no removal events: its path is watched while it is away.
    const std::string watchPath = unitSpec.rfind("unix:", 0) == 0 ? unitSpec.substr(5) : "";
    // The real unit's removal comes from the device monitor; the others'
    // from a failed exchange.
    window.CreateWithController(std::move(port), watchPath, unitSpec != "hid");
    if (!window.secondInstance()) window.show();
    app.exec();
    return 0;
}
