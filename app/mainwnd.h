#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "base/timing.h"
#include "panels/dialogs.h"
#include "ui/notify.h"
#include "ui/window.h"

class DeviceMonitor;
class EqualizerManager;
class HidPort;
class SingleInstance;

namespace ui {
struct MenuClick;
class PopupMenu;
}  // namespace ui

// The timer that asks the unit for the main volume after a source switch.
inline constexpr int GET_MAIN_VOLUME_TIMER = 4114;
inline constexpr int kMainVolumeTimerTries = 10;

// The window's size at scale 96, before display scaling.
inline constexpr int kMainWidth = 1230;
inline constexpr int kMainHeight = 650;
inline constexpr const char* kMainTitle = "Corvel DSP Audio";

// What an event of the main window asks for. The window carries out the
// routes that need only the window itself (menus, language, busy window,
// messages, scale); every other route goes to the controller's handler,
// one place where the controller plugs in.
enum class Route {
    None,  // not routed: logged and handed on only
    // --- carried out by the window ---
    Minimise,
    ApplyScale,
    OpenOptionMenu,
    OpenSceneMenu,
    OpenAdvanceMenu,
    OpenOutputMenu,     // remembers the channel
    OpenLinkMenu,       // remembers the channel
    OpenDelayLinkMenu,  // remembers the channel
    // --- carried out by the controller ---
    Connect,
    ToggleSwitch,  // the five unit switches, by name
    ResetEq,
    Bypass,
    EqMode,
    ResetOutput,
    SelectChannel,
    Bridge,
    SpeakerFocus,
    BandEnable,
    LockOutput,
    LinkOutput,
    ResetLink,
    SpeakerDistanceStep,  // btn_delay_down / btn_delay_up
    OpenMemoryWindow,
    OpenMixer,
    OpenNoiseThreshold,
    ShowChannelCurve,
    Mute,   // index -1: current channel
    Phase,  // index -1: current channel
    Solo,
    MainMute,
    InputRouting,  // index: input, second index: output
    BandSlider,
    MainVolumeSlider,
    ChannelVolumeSlider,  // index -1: current channel
    ChannelDelaySlider,
    AccSlider,
    BandStep,          // eq_freq_/eq_q_/eq_gain_, hp_freq, lp_freq up or down
    VolumeStep,        // main, ACC, channel volume and delay, speaker distance up or down
    VolumeEditCommit,  // typed value of a volume, ACC or delay field
    SpeakerDistanceCommit,
    BandEditCommit,   // typed band or corner frequency
    BandFocusNext,    // Enter in a band field
    FocusMove,        // left / right between edit fields
    FocusChanged,     // setfocus of any control
    CrossoverOrUnit,  // hp_type, lp_type, hp_slop, lp_slop, comb_ch_unit
    InputSource,
    CurveDrag,  // equalizer_eq/_hp/_lp (and _release)
    Redraw,     // windowsize
};

const char* RouteName(Route route);

// Where a notification goes: its route and the family index (the number
// after the last "_"; -1 for single controls). For "option_ch_in%d_%d" the
// input is `index` and the output `second`.
struct RouteTarget {
    Route route = Route::None;
    int index = -1;
    int second = -1;
};
RouteTarget RouteFor(const QString& type, const QString& name);

// What a menu click asks for.
enum class MenuRoute {
    None,
    OutputType,      // "output_menu*" / "output_item*"
    LinkGroup,       // "link_group_*"
    DelayLinkGroup,  // "delay_link_group_*"
    FirmwareUpgrade,
    ResetDefault,
    About,
    LanguageToggle,
    LanguageEn,
    LanguageCn,
    LanguageRu,
    LoadScene,
    SaveAsScene,
    DeleteScene,
    LoadFile,
    SaveFile,
    LoadWhole,
    SaveWhole,
    Mixer,
    NoiseThreshold,
    Compressors,
};
MenuRoute MenuRouteFor(const QString& itemName);

// The controller's side of the window, handed in when the controller exists.
// Each member may stay empty: the event is then logged and dropped.
struct ControllerHooks {
    // A control notification whose route the controller carries out.
    std::function<void(const RouteTarget&, const ui::Notify&)> notify;
    // A menu click the controller carries out (remembered channel given).
    std::function<void(MenuRoute, const ui::MenuClick&, int channel)> menu;
    // A posted device or worker message (WM_READ_*, WM_CONNECTED, ...).
    std::function<void(uint32_t msg, uintptr_t wParam, intptr_t lParam,
                       std::unique_ptr<Record> record)>
        message;
    std::function<void(bool showFailure)> connect;  // connect on start
    std::function<void()> disconnect;               // window closing
    std::function<void()> devicePlugin;
    std::function<void()> devicePlugOut;
    std::function<void()> requestMainVolume;  // Get_Main_Volume, queued
    std::function<void()> languageChanged;    // refresh the volume edit fields
    std::function<bool()> unitOpen;           // menu item states
    // The output-type menu opened for a channel, before it pops up: its item
    // states and pictures.
    std::function<void(ui::PopupMenu&, int channel)> prepareOutputMenu;
    std::function<AboutVersion()> aboutVersion;
    // Every control from the model as it stands (the window is built, no
    // unit read yet).
    std::function<void()> showModel;
    // The unit acknowledged a factory default and restarts.
    std::function<void()> unitRestarting;
};

class CMainWnd : public ui::Window {
    Q_OBJECT
  public:
    struct Config {
        QString iniPath;  // "sonavi.ini"; empty: SettingsPath()
        QString lockDir;  // single-instance lock; empty: the runtime directory
        bool monitorDevices = true;
        int scale = 0;  // display scale value; 0: chosen from the screens
        // Starts the program again after a display change; default: this
        // executable with the arguments it was given.
        std::function<bool()> restart;
        std::string unitSpec = "hid";  // the unit the controller will open
        Timing timing;                 // every wait of the window, its controller and its link
    };

    explicit CMainWnd(Config config);
    ~CMainWnd() override;

    // Builds "XML_MAIN" and runs the window initialisation: sub-layout,
    // fixed size, languages, "lan", scale, controller hooks, single instance,
    // connect on start and the device monitor. False when the layout could
    // not be built (the window is then empty).
    bool Create(ControllerHooks hooks = {});
    // The same with the program's controller, which opens the unit through
    // `port`; `watchPath` is a socket unit's path to look for while the unit
    // is away; `lossIsRemoval`: a failed exchange counts as the unit's
    // removal (false for the real unit, whose removal the monitor reports).
    bool CreateWithController(std::unique_ptr<HidPort> port, std::string watchPath = {},
                              bool lossIsRemoval = true);
    EqualizerManager* controller() const { return controller_.get(); }

    const Config& config() const { return config_; }
    bool secondInstance() const { return secondInstance_; }
    bool closing() const { return closing_; }
    DeviceMonitor* deviceMonitor() const { return monitor_.get(); }
    LoadingSlot& loading() { return loading_; }
    int scaleValue() const;
    int menuChannel() const { return menuChannel_; }
    int mainVolumeTries() const { return getMainVolumeTimer_; }

    // Language switch: "en" (0), "cn_zh" (1), "ru" (2).
    void SwitchLanguage(int value);
    void UpdateVersionLabels();

    // GET_MAIN_VOLUME_TIMER: ask once a second, at most ten times.
    void StartMainVolumeTimer();
    void StopMainVolumeTimer();

    // Device arrival and removal by device name (the monitor's signals).
    void OnDeviceArrived(const QString& name);
    void OnDeviceRemoved(const QString& name);
    // Display settings changed: start the program again and close.
    void OnDisplayChange();

    // Opens one of the menus over its button (also for tests).
    void OpenMenu(Route route, QWidget* anchor, int channel = -1);

  protected:
    void onNotify(const ui::Notify& n) override;
    void onMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam,
                   std::unique_ptr<Record> record) override;
    void onTimer(int id) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void InitWindow();
    void OnMenuClick(const ui::MenuClick& click);
    void ApplyDisplayScale(int value);
    void ScaleContent(int value);
    void CenterOnScreen();
    void LabelChannels();
    void PrepareSourceList();
    bool UnitOpen() const;
    QString IniPath() const;

    Config config_;
    std::unique_ptr<EqualizerManager> controller_;
    ControllerHooks hooks_;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<DeviceMonitor> monitor_;
    LoadingSlot loading_;
    bool secondInstance_ = false;
    bool closing_ = false;
    int menuChannel_ = -1;  // channel of the open output-type or link menu
    int getMainVolumeTimer_ = 0;
    int contentScale_ = 96;
};
