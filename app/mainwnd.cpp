#include "app/mainwnd.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QMetaObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

#include "app/equalizer_manager.h"
#include "app/platform/device_monitor.h"
#include "app/platform/display_scale.h"
#include "app/platform/language_setting.h"
#include "app/platform/single_instance.h"
#include "app/settings.h"
#include "base/identity.h"
#include "base/log.h"
#include "base/marker.h"
#include "base/timing.h"
#include "ui/language.h"
#include "ui/menu.h"
#include "ui/post.h"

namespace {

constexpr const char* kChannelSettingsLayout = "xml/channel_settings_6in_mixer.xml";
constexpr const char* kOptionMenu = "xml/option_menu.xml";
constexpr const char* kSceneMenu = "xml/scene_menu.xml";
constexpr const char* kAdvanceMenu = "xml/advance_menu.xml";
constexpr const char* kOutputMenu = "xml/output_menu.xml";
constexpr const char* kLinkGroupMenu = "xml/link_group_menu.xml";
constexpr const char* kDelayLinkGroupMenu = "xml/delay_link_group_menu.xml";

// The longest text a formatted message box shows.
constexpr int kMaxMessageChars = 1023;

// Properties that keep a control's geometry and style sheet at scale 96, so
// that repeated scaling never compounds rounding.
constexpr const char* kBaseGeometry = "corvel_base_geometry";
constexpr const char* kBaseStyle = "corvel_base_style";
constexpr const char* kBaseIconSize = "corvel_base_icon_size";

struct Single {
    const char* name;
    Route route;
};
struct Family {
    const char* prefix;
    Route route;
};
// One notification type (or several sharing a table) with its controls.
struct TypeTable {
    std::initializer_list<const char*> types;
    std::initializer_list<Single> singles;
    std::initializer_list<Family> families;
};

const TypeTable kTables[] = {
    {{"click"},
     {{"minbtn", Route::Minimise},
      {"btnDpi", Route::ApplyScale},
      {"btnConnect", Route::Connect},
      {"btn_amp_onoff", Route::ToggleSwitch},
      {"btn_rem_out1_onoff", Route::ToggleSwitch},
      {"btn_rem_out2_onoff", Route::ToggleSwitch},
      {"btn_2ohm_spk", Route::ToggleSwitch},
      {"btn_noise_gate", Route::ToggleSwitch},
      {"btn_option", Route::OpenOptionMenu},
      {"btn_scene", Route::OpenSceneMenu},
      {"btn_advance", Route::OpenAdvanceMenu},
      {"btn_reset_eq", Route::ResetEq},
      {"btn_bypass", Route::Bypass},
      {"btn_arg_eq", Route::EqMode},
      {"btn_reset_output", Route::ResetOutput},
      {"btn_lock_output", Route::LockOutput},
      {"btn_link_output", Route::LinkOutput},
      {"btn_reset_link", Route::ResetLink},
      {"btn_delay_down", Route::SpeakerDistanceStep},
      {"btn_delay_up", Route::SpeakerDistanceStep},
      {"btn_debug", Route::OpenMemoryWindow},
      {"advance_item_mixer", Route::OpenMixer},
      {"advance_item_noise_threshold", Route::OpenNoiseThreshold}},
     {{"ch_output_btn_", Route::OpenOutputMenu},
      {"ch_enable_", Route::SelectChannel},
      {"ch_bridge_", Route::Bridge},
      {"bridge_checkbox_", Route::Bridge},
      {"speaker_", Route::SpeakerFocus},
      {"pt_enable_", Route::BandEnable}}},
    {{"selectchanged"},
     {{"ch_mute", Route::Mute}, {"ch_phase", Route::Phase}, {"main_mute", Route::MainMute}},
     {{"ch_show_", Route::ShowChannelCurve},
      {"ch_mute_", Route::Mute},
      {"ch_phase_", Route::Phase},
      {"ch_solo_", Route::Solo},
      {"ch_synchronize_", Route::OpenLinkMenu},
      {"delay_link_", Route::OpenDelayLinkMenu}}},
    {{"valuechanged", "movevaluechanged"},
     {{"slider_main_volume", Route::MainVolumeSlider},
      {"slider_ch_volume", Route::ChannelVolumeSlider},
      {"slider_acc", Route::AccSlider}},
     {{"eq_slider_", Route::BandSlider},
      {"slider_ch_volume_", Route::ChannelVolumeSlider},
      {"slider_ch_delay_", Route::ChannelDelaySlider}}},
    {{"valuechangedup", "valuechangeddown"},
     {{"hp_freq", Route::BandStep},
      {"lp_freq", Route::BandStep},
      {"edit_main_volume", Route::VolumeStep},
      {"edit_acc", Route::VolumeStep},
      {"edit_ch_volume", Route::VolumeStep}},
     {{"eq_freq_", Route::BandStep},
      {"eq_q_", Route::BandStep},
      {"eq_gain_", Route::BandStep},
      {"edit_ch_volume_", Route::VolumeStep},
      {"edit_ch_delay_", Route::VolumeStep},
      {"spk_delay_", Route::VolumeStep}}},
    {{"return", "killfocus"},
     {{"edit_main_volume", Route::VolumeEditCommit},
      {"edit_acc", Route::VolumeEditCommit},
      {"edit_ch_volume", Route::VolumeEditCommit},
      {"hp_freq", Route::BandEditCommit},
      {"lp_freq", Route::BandEditCommit}},
     {{"edit_ch_volume_", Route::VolumeEditCommit}, {"edit_ch_delay_", Route::VolumeEditCommit}}},
    {{"return"},
     {},
     {{"spk_delay_", Route::SpeakerDistanceCommit},
      {"eq_freq_", Route::BandFocusNext},
      {"eq_q_", Route::BandFocusNext},
      {"eq_gain_", Route::BandFocusNext}}},
    {{"killfocus"},
     {},
     {{"eq_freq_", Route::BandEditCommit},
      {"eq_q_", Route::BandEditCommit},
      {"eq_gain_", Route::BandEditCommit}}},
    {{"valuechangedleft", "valuechangedright"},
     {{"hp_freq", Route::FocusMove},
      {"lp_freq", Route::FocusMove},
      {"edit_main_volume", Route::FocusMove},
      {"edit_acc", Route::FocusMove},
      {"edit_ch_volume", Route::FocusMove}},
     {{"eq_freq_", Route::FocusMove},
      {"eq_q_", Route::FocusMove},
      {"eq_gain_", Route::FocusMove},
      {"edit_ch_volume_", Route::FocusMove},
      {"edit_ch_delay_", Route::FocusMove},
      {"spk_delay_", Route::FocusMove}}},
    {{"itemselect"},
     {{"hp_type", Route::CrossoverOrUnit},
      {"lp_type", Route::CrossoverOrUnit},
      {"hp_slop", Route::CrossoverOrUnit},
      {"lp_slop", Route::CrossoverOrUnit},
      {"comb_ch_unit", Route::CrossoverOrUnit},
      {"btn_input_source", Route::InputSource}},
     {}},
};

bool TypeIn(const QString& type, std::initializer_list<const char*> types) {
    for (const char* t : types)
        if (type == QLatin1String(t)) return true;
    return false;
}

}  // namespace

const char* RouteName(Route route) {
    switch (route) {
        case Route::None:
            return "None";
        case Route::Minimise:
            return "Minimise";
        case Route::ApplyScale:
            return "ApplyScale";
        case Route::OpenOptionMenu:
            return "OpenOptionMenu";
        case Route::OpenSceneMenu:
            return "OpenSceneMenu";
        case Route::OpenAdvanceMenu:
            return "OpenAdvanceMenu";
        case Route::OpenOutputMenu:
            return "OpenOutputMenu";
        case Route::OpenLinkMenu:
            return "OpenLinkMenu";
        case Route::OpenDelayLinkMenu:
            return "OpenDelayLinkMenu";
        case Route::Connect:
            return "Connect";
        case Route::ToggleSwitch:
            return "ToggleSwitch";
        case Route::ResetEq:
            return "ResetEq";
        case Route::Bypass:
            return "Bypass";
        case Route::EqMode:
            return "EqMode";
        case Route::ResetOutput:
            return "ResetOutput";
        case Route::SelectChannel:
            return "SelectChannel";
        case Route::Bridge:
            return "Bridge";
        case Route::SpeakerFocus:
            return "SpeakerFocus";
        case Route::BandEnable:
            return "BandEnable";
        case Route::LockOutput:
            return "LockOutput";
        case Route::LinkOutput:
            return "LinkOutput";
        case Route::ResetLink:
            return "ResetLink";
        case Route::SpeakerDistanceStep:
            return "SpeakerDistanceStep";
        case Route::OpenMemoryWindow:
            return "OpenMemoryWindow";
        case Route::OpenMixer:
            return "OpenMixer";
        case Route::OpenNoiseThreshold:
            return "OpenNoiseThreshold";
        case Route::ShowChannelCurve:
            return "ShowChannelCurve";
        case Route::Mute:
            return "Mute";
        case Route::Phase:
            return "Phase";
        case Route::Solo:
            return "Solo";
        case Route::MainMute:
            return "MainMute";
        case Route::InputRouting:
            return "InputRouting";
        case Route::BandSlider:
            return "BandSlider";
        case Route::MainVolumeSlider:
            return "MainVolumeSlider";
        case Route::ChannelVolumeSlider:
            return "ChannelVolumeSlider";
        case Route::ChannelDelaySlider:
            return "ChannelDelaySlider";
        case Route::AccSlider:
            return "AccSlider";
        case Route::BandStep:
            return "BandStep";
        case Route::VolumeStep:
            return "VolumeStep";
        case Route::VolumeEditCommit:
            return "VolumeEditCommit";
        case Route::SpeakerDistanceCommit:
            return "SpeakerDistanceCommit";
        case Route::BandEditCommit:
            return "BandEditCommit";
        case Route::BandFocusNext:
            return "BandFocusNext";
        case Route::FocusMove:
            return "FocusMove";
        case Route::FocusChanged:
            return "FocusChanged";
        case Route::CrossoverOrUnit:
            return "CrossoverOrUnit";
        case Route::InputSource:
            return "InputSource";
        case Route::CurveDrag:
            return "CurveDrag";
        case Route::Redraw:
            return "Redraw";
    }
    return "?";
}

RouteTarget RouteFor(const QString& type, const QString& name) {
    if (type == QLatin1String("windowsize")) return {Route::Redraw};
    if (type == QLatin1String("setfocus")) {
        // The controller reads the field's family from the name itself.
        return {Route::FocusChanged};
    }
    if (type.startsWith(QLatin1String("equalizer_")) && name == QLatin1String("equalizer")) {
        static const QRegularExpression kCurve(QStringLiteral("^equalizer_(eq|hp|lp)(_release)?$"));
        if (kCurve.match(type).hasMatch()) return {Route::CurveDrag};
        return {};
    }
    if (type == QLatin1String("selectchanged")) {
        static const QRegularExpression kRouting(QStringLiteral("^option_ch_in(\\d+)_(\\d+)$"));
        const QRegularExpressionMatch m = kRouting.match(name);
        if (m.hasMatch()) {
            bool ok1 = false;
            bool ok2 = false;
            const int input = m.captured(1).toInt(&ok1);
            const int output = m.captured(2).toInt(&ok2);
            if (ok1 && ok2) return {Route::InputRouting, input, output};
        }
    }
    for (const TypeTable& table : kTables) {
        if (!TypeIn(type, table.types)) continue;
        for (const Single& s : table.singles)
            if (name == QLatin1String(s.name)) return {s.route, -1};
        for (const Family& f : table.families) {
            const int index = ui::familyIndex(name, f.prefix);
            if (index >= 0) return {f.route, index};
        }
    }
    return {};
}

MenuRoute MenuRouteFor(const QString& item) {
    if (item.startsWith(QLatin1String("output_menu")) ||
        item.startsWith(QLatin1String("output_item")))
        return MenuRoute::OutputType;
    if (item.startsWith(QLatin1String("link_group_"))) return MenuRoute::LinkGroup;
    if (item.startsWith(QLatin1String("delay_link_group_"))) return MenuRoute::DelayLinkGroup;
    static const struct {
        const char* name;
        MenuRoute route;
    } kItems[] = {
        {"option_item_firmware_upgrade", MenuRoute::FirmwareUpgrade},
        {"option_item_reset_default", MenuRoute::ResetDefault},
        {"option_item_about", MenuRoute::About},
        {"option_item_language", MenuRoute::LanguageToggle},
        {"option_item_language_en", MenuRoute::LanguageEn},
        {"option_item_language_cn", MenuRoute::LanguageCn},
        {"option_item_language_ru", MenuRoute::LanguageRu},
        {"scene_item_load_scene", MenuRoute::LoadScene},
        {"scene_item_saveas_scene", MenuRoute::SaveAsScene},
        {"scene_item_delete_scene", MenuRoute::DeleteScene},
        {"scene_item_load_file", MenuRoute::LoadFile},
        {"scene_item_save_file", MenuRoute::SaveFile},
        {"scene_item_load_whole", MenuRoute::LoadWhole},
        {"scene_item_save_whole", MenuRoute::SaveWhole},
        {"advance_item_mixer", MenuRoute::Mixer},
        {"advance_item_noise_threshold", MenuRoute::NoiseThreshold},
        {"advance_item_compressors_on", MenuRoute::Compressors},
    };
    for (const auto& i : kItems)
        if (item == QLatin1String(i.name)) return i.route;
    return MenuRoute::None;
}

// -----------------------------------------------------------------------------

CMainWnd::CMainWnd(Config config)
    : ui::Window(QStringLiteral("MainWnd")), config_(std::move(config)) {
    if (!config_.restart) {
        config_.restart = [] {
            return QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                           QCoreApplication::arguments().mid(1));
        };
    }
    bindTarget(Target::Main);
}

CMainWnd::~CMainWnd() {
    if (monitor_) monitor_->Stop();
    // The controller's workers post to this window and wait on it; they end
    // while the window is still whole.
    hooks_ = {};
    controller_.reset();
}

QString CMainWnd::IniPath() const {
    return config_.iniPath.isEmpty() ? SettingsPath() : config_.iniPath;
}

bool CMainWnd::Create(ControllerHooks hooks) {
    hooks_ = std::move(hooks);
    // The language tables come first so that the layout's texts resolve as
    // it is built, whatever language the settings ask for.
    ui::registerSkinLanguages();
    const bool built = loadLayout(QStringLiteral("XML_MAIN"));
    ui::setWindowTitle(this, QString::fromLatin1(kMainTitle));
    resize(kMainWidth, kMainHeight);
    CenterOnScreen();
    InitWindow();
    return built;
}

bool CMainWnd::CreateWithController(std::unique_ptr<HidPort> port, std::string watchPath,
                                    bool lossIsRemoval) {
    controller_ = std::make_unique<EqualizerManager>(*this, std::move(port), config_.timing,
                                                     std::move(watchPath), lossIsRemoval);
    return Create(controller_->Hooks());
}

void CMainWnd::InitWindow() {
    // 1. The output channels' strips and routing into their container.
    if (auto* container = find<QWidget>(QStringLiteral("channel_settings")))
        instantiate(QString::fromLatin1(kChannelSettingsLayout), container, {});
    // 2. Neither resizable nor maximisable.
    setFixedSize(kMainWidth, kMainHeight);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    // 3. The language tables were registered before the layout was built;
    // 4. the language the user chose last.
    const QString language = LanguageForSetting(ReadLanguageSetting(IniPath()));
    if (!language.isEmpty()) ui::setLanguage(language);
    // 5. Display scale.
    ApplyDisplayScale(config_.scale > 0 ? config_.scale : ChooseScaleForDesktop());
    // 6. Controls the window itself keeps.
    if (auto* debug = find<QWidget>(QStringLiteral("btn_debug")))
        debug->setVisible(MarkerPresent(kMarkerDebug));
    LabelChannels();
    PrepareSourceList();
    UpdateVersionLabels();
    CenterOnScreen();
    // 7. One running copy only.
    instance_ = std::make_unique<SingleInstance>(config_.lockDir);
    if (!instance_->Acquire()) {
        secondInstance_ = true;
        ShowMessage(this, QStringLiteral("${mutex_tips}"));
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    // 8. Connect on start, then listen for the unit coming and going.
    // Until a unit is read, the window shows the model's own defaults.
    if (hooks_.showModel) hooks_.showModel();
    if (hooks_.connect) hooks_.connect(false);
    if (config_.monitorDevices) {
        monitor_ = std::make_unique<DeviceMonitor>();
        connect(monitor_.get(), &DeviceMonitor::arrived, this, &CMainWnd::OnDeviceArrived);
        connect(monitor_.get(), &DeviceMonitor::removed, this, &CMainWnd::OnDeviceRemoved);
        monitor_->Start();  // logs "RegisterDeviceNotification" when it cannot
        // A change of the display settings restarts the program.
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (app != nullptr) {
            connect(app, &QGuiApplication::screenAdded, this, &CMainWnd::OnDisplayChange);
            connect(app, &QGuiApplication::screenRemoved, this, &CMainWnd::OnDisplayChange);
            for (QScreen* screen : QGuiApplication::screens())
                connect(screen, &QScreen::geometryChanged, this, &CMainWnd::OnDisplayChange);
        }
    }
}

void CMainWnd::CenterOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void CMainWnd::PrepareSourceList() {
    auto* list = find<QComboBox>(QStringLiteral("btn_input_source"));
    if (list == nullptr) return;
    // Coaxial, low-level and DMP are not offered; their indices stay the
    // unit's source numbers minus 81.
    auto* view = qobject_cast<QListView*>(list->view());
    for (int hidden : {1, 4, 6})
        if (view != nullptr && hidden < list->count()) view->setRowHidden(hidden, true);
}

void CMainWnd::LabelChannels() {
    for (int c = 0; c < 8; ++c)
        if (auto* button = find<QAbstractButton>("ch_enable_", c))
            button->setText(QStringLiteral("CH%1").arg(c + 1));
}

int CMainWnd::scaleValue() const {
    return CurrentScale(this);
}

void CMainWnd::ApplyDisplayScale(int value) {
    if (value <= 0) return;
    ApplyScale(this, value);
    ScaleContent(value);
}

// The layouts place their controls at fixed positions drawn for scale 96;
// positions, sizes and the style sheets' pixel sizes follow the scale.
void CMainWnd::ScaleContent(int value) {
    if (content() == nullptr || value == contentScale_) return;
    QList<QWidget*> widgets = content()->findChildren<QWidget*>();
    widgets.prepend(content());
    for (QWidget* w : widgets) {
        if (w->isWindow()) continue;
        if (!w->styleSheet().isEmpty()) {
            if (!w->property(kBaseStyle).isValid()) w->setProperty(kBaseStyle, w->styleSheet());
            w->setStyleSheet(ScaleStylePixels(w->property(kBaseStyle).toString(), value));
        }
        if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->icon().isNull()) {
            if (!w->property(kBaseIconSize).isValid())
                w->setProperty(kBaseIconSize, button->iconSize());
            const QSize base = w->property(kBaseIconSize).toSize();
            button->setIconSize(
                QSize((base.width() * value + 48) / 96, (base.height() * value + 48) / 96));
        }
        if (w == content()) continue;  // sized by the window
        if (!w->property(kBaseGeometry).isValid()) w->setProperty(kBaseGeometry, w->geometry());
        const QRect g = w->property(kBaseGeometry).toRect();
        const auto s = [value](int v) { return (v * value + 48) / 96; };
        w->setGeometry(s(g.x()), s(g.y()), std::max(1, s(g.width())), std::max(1, s(g.height())));
    }
    contentScale_ = value;
}

void CMainWnd::UpdateVersionLabels() {
    if (auto* soft = find<QLabel>(QStringLiteral("soft_version")))
        ui::setText(soft, FormatSoftVersion());
    if (auto* inner = find<QLabel>(QStringLiteral("inner_fw_version"))) {
        inner->setVisible(true);
        ui::setText(inner, FormatInnerFwVersion());
    }
}

bool CMainWnd::UnitOpen() const {
    return hooks_.unitOpen ? hooks_.unitOpen() : false;
}

// --- notifications ---------------------------------------------------------------

void CMainWnd::onNotify(const ui::Notify& n) {
    LogPrint("Notify %s\n", n.type.toUtf8().constData());
    const RouteTarget target = RouteFor(n.type, n.name);
    switch (target.route) {
        case Route::None:
            break;
        case Route::Minimise:
            showMinimized();
            break;
        case Route::ApplyScale: {
            const int value = n.userDataInt(0);
            ApplyDisplayScale(value > 0 ? value : ChooseScaleForDesktop());
            break;
        }
        case Route::OpenOptionMenu:
        case Route::OpenSceneMenu:
        case Route::OpenAdvanceMenu:
        case Route::OpenOutputMenu:
        case Route::OpenLinkMenu:
        case Route::OpenDelayLinkMenu:
            OpenMenu(target.route, n.sender, target.index);
            break;
        default:
            if (hooks_.notify) hooks_.notify(target, n);
            break;
    }
    ui::Window::onNotify(n);  // the toolkit's default handling
}

// --- menus ------------------------------------------------------------------------------

void CMainWnd::OpenMenu(Route route, QWidget* anchor, int channel) {
    ui::PopupMenu* m = nullptr;
    switch (route) {
        case Route::OpenOptionMenu:
            m = createMenu(QString::fromLatin1(kOptionMenu));
            if (m != nullptr)
                m->setItemEnabled(QStringLiteral("option_item_reset_default"), UnitOpen());
            break;
        case Route::OpenSceneMenu:
            m = createMenu(QString::fromLatin1(kSceneMenu));
            if (m != nullptr && !UnitOpen()) {
                m->removeItem(QStringLiteral("scene_item_load_scene"));
                m->removeItem(QStringLiteral("scene_item_saveas_scene"));
                m->removeItem(QStringLiteral("scene_item_delete_scene"));
            }
            break;
        case Route::OpenAdvanceMenu:
            m = createMenu(QString::fromLatin1(kAdvanceMenu));
            if (m != nullptr) {
                for (const char* hidden :
                     {"advance_item_autocal", "advance_item_noise_threshold",
                      "advance_item_poweroff_delay", "advance_item_ktv", "advance_item_compressor"})
                    m->setItemVisible(QString::fromLatin1(hidden), false);
            }
            break;
        case Route::OpenOutputMenu:
            menuChannel_ = channel;
            m = createMenu(QString::fromLatin1(kOutputMenu));
            if (m != nullptr && hooks_.prepareOutputMenu) hooks_.prepareOutputMenu(*m, channel);
            break;
        case Route::OpenLinkMenu:
            menuChannel_ = channel;
            m = createMenu(QString::fromLatin1(kLinkGroupMenu));
            break;
        case Route::OpenDelayLinkMenu:
            menuChannel_ = channel;
            m = createMenu(QString::fromLatin1(kDelayLinkGroupMenu));
            break;
        default:
            return;
    }
    if (m == nullptr) return;
    // Menus are windows of their own: they take the layout's look explicitly.
    if (content() != nullptr) m->menu()->setStyleSheet(content()->styleSheet());
    if (anchor != nullptr) m->popupAt(anchor);
}

void CMainWnd::OnMenuClick(const ui::MenuClick& click) {
    const MenuRoute route = MenuRouteFor(click.name);
    switch (route) {
        case MenuRoute::None:
            return;  // an item no rule knows is ignored
        case MenuRoute::LanguageToggle:
            SwitchLanguage(ui::language() == QLatin1String(ui::kLanguageChinese) ? 0 : 1);
            return;
        case MenuRoute::LanguageEn:
        case MenuRoute::LanguageCn:
        case MenuRoute::LanguageRu: {
            const int value =
                route == MenuRoute::LanguageEn ? 0 : (route == MenuRoute::LanguageCn ? 1 : 2);
            if (SettingForLanguage(ui::language()) != value) SwitchLanguage(value);
            return;
        }
        case MenuRoute::About:
            ShowAbout(this, hooks_.aboutVersion ? hooks_.aboutVersion() : AboutVersion{});
            return;
        default:
            if (hooks_.menu) hooks_.menu(route, click, menuChannel_);
            return;
    }
}

void CMainWnd::SwitchLanguage(int value) {
    const QString language = LanguageForSetting(value);
    if (language.isEmpty()) return;
    LogPrint("change language to %s - %d\n", language.toUtf8().constData(), value);
    ui::setLanguage(language);
    WriteLanguageSetting(IniPath(), value);
    update();
    ui::retranslateAll();
    LogPrint("change language finish\n");
    if (hooks_.languageChanged) hooks_.languageChanged();
    UpdateVersionLabels();
}

// --- messages ------------------------------------------------------------------------

void CMainWnd::onMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam,
                         std::unique_ptr<Record> record) {
    switch (msg) {
        case WM_MENU_CLICK:
            if (auto* click = dynamic_cast<ui::MenuClick*>(record.get())) OnMenuClick(*click);
            return;  // the record is freed here
        case WM_DEVICE_REBOOT:
            loading_.Hide();
            if (hooks_.unitRestarting) hooks_.unitRestarting();
            ShowMessage(this, QStringLiteral("${device_reboot}"));
            return;
        case WM_CONNECT_FAIL:
            ShowMessage(this, QStringLiteral("${device_connect_fail}"));
            return;
        case WM_DEVICE_ABNORMAL:
            ShowMessage(this, QStringLiteral("${device_status_unnormal}"));
            // The firmware update window follows (the controller's part).
            break;
        case WM_DSP_FW_NEWER: {
            // The unit's version travels as wParam (main) and lParam (sub).
            QString text = ui::formatText(
                ui::resolve(QStringLiteral("${dsp_fw_new_tips}")),
                {static_cast<int>(wParam), static_cast<int>(lParam), kInnerFwMain, kInnerFwSub});
            if (text.size() > kMaxMessageChars) text.truncate(kMaxMessageChars);
            ShowMessage(this, text);
            return;
        }
        case WM_SHOW_LOADING:
            loading_.Show(this);  // nested: further messages arrive inside
            return;
        case WM_HIDE_LOADING:
            loading_.Hide();
            return;
        default:
            break;
    }
    // WM_READ_*, WM_CONNECTED, WM_DISCONNECTED, WM_FORCE_UPDATE, WM_DEVICE_ABNORMAL's
    // update window: the controller's.
    if (hooks_.message) hooks_.message(msg, wParam, lParam, std::move(record));
}

// --- timers ----------------------------------------------------------------------------

void CMainWnd::StartMainVolumeTimer() {
    getMainVolumeTimer_ = kMainVolumeTimerTries;
    startWindowTimer(GET_MAIN_VOLUME_TIMER, config_.timing.mainVolumeTimerMs);
}

void CMainWnd::StopMainVolumeTimer() {
    stopWindowTimer(GET_MAIN_VOLUME_TIMER);
}

void CMainWnd::onTimer(int id) {
    if (id == GET_MAIN_VOLUME_TIMER) {
        LogPrint("GET_MAIN_VOLUME_TIMER, getMainVolumeTimer=%d\n", getMainVolumeTimer_);
        if (getMainVolumeTimer_ > 0) {
            if (hooks_.requestMainVolume) hooks_.requestMainVolume();
            --getMainVolumeTimer_;
        } else {
            stopWindowTimer(GET_MAIN_VOLUME_TIMER);
        }
        return;
    }
    ui::Window::onTimer(id);
}

// --- device arrival and removal, display change, closing ------------------------------

void CMainWnd::OnDeviceArrived(const QString& name) {
    LogPrint("Message DBT_DEVICEARRIVAL\n");
    if (!IsUnitDeviceName(name)) return;
    CloseOpenMessageBoxes();
    if (hooks_.devicePlugin) hooks_.devicePlugin();
}

void CMainWnd::OnDeviceRemoved(const QString& name) {
    LogPrint("Message DBT_DEVICEREMOVECOMPLETE\n");
    if (!IsUnitDeviceName(name)) return;
    CloseOpenMessageBoxes();
    if (hooks_.devicePlugOut) hooks_.devicePlugOut();
}

void CMainWnd::OnDisplayChange() {
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    if (config_.restart && !config_.restart()) LogPrint("restart after display change failed\n");
}

void CMainWnd::closeEvent(QCloseEvent* event) {
    if (!closing_) {
        closing_ = true;
        if (hooks_.disconnect) hooks_.disconnect();
        CloseOpenMessageBoxes();
        loading_.Hide();
        if (monitor_) monitor_->Stop();
        QCoreApplication::exit(0);  // ends the message loop (nothing without one)
    }
    ui::Window::closeEvent(event);
}
