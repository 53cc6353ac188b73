// The main window built from the real skin archive: its controls, menus,
// language, busy window, messages, routing, timer and the single-instance
// rule.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>

#include "app/mainwnd.h"
#include "app/platform/device_monitor.h"
#include "app/platform/language_setting.h"
#include "app/platform/single_instance.h"
#include "base/log.h"
#include "base/timing.h"
#include "ui/controls.h"
#include "ui/hooks.h"
#include "ui/language.h"
#include "ui/loader.h"
#include "ui/menu.h"
#include "ui/modal.h"
#include "ui/post.h"
#include "ui/skin.h"

namespace {

void EnsureApp() {
    if (QApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "mainwnd_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    ASSERT_EQ(ui::loadSkinFromResource(ui::kDefaultSkinPassword), ui::SkinResult::Ok);
    // The curve editor is registered by its own library; a plain widget
    // stands in for it so that its place in the layout can be checked.
    if (!ui::isControlRegistered(QStringLiteral("Curve")))
        ui::registerControl(QStringLiteral("Curve"), [](QWidget* p) { return new QWidget(p); });
}

struct Answered {
    QString kind, title, text;
};

class MainWndTest : public ::testing::Test {
  protected:
    MainWndTest() { EnsureApp(); }
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ui::setLanguage(QString::fromLatin1(ui::kLanguageEnglish));
        ui::setResponder([this](const ui::ModalRequest& r) -> std::optional<ui::ModalAnswer> {
            if (r.kind == QLatin1String("LoadingWnd")) return std::nullopt;  // shown for real
            answered_.push_back({r.kind, r.title, r.text});
            return ui::ModalAnswer{ui::kCloseConfirm, {}};
        });
    }
    void TearDown() override {
        ui::setResponder({});
        LogClose();
        ui::setLanguage(QString::fromLatin1(ui::kLanguageEnglish));
    }

    QString Ini() const { return dir_.filePath(QStringLiteral("sonavi.ini")); }
    QString LogPath() const { return dir_.filePath(QStringLiteral("save.log")); }
    void WriteLan(const QString& value) {
        QSettings s(Ini(), QSettings::IniFormat);
        s.setValue(QStringLiteral("config/lan"), value);
    }
    QString ReadLan() const {
        return QSettings(Ini(), QSettings::IniFormat)
            .value(QStringLiteral("config/lan"))
            .toString();
    }
    QString ReadLog() {
        QFile f(LogPath());
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }

    std::unique_ptr<CMainWnd> Make(ControllerHooks hooks = {}) {
        CMainWnd::Config c;
        c.iniPath = Ini();
        c.lockDir = dir_.filePath(QStringLiteral("lock"));
        QDir().mkpath(c.lockDir);
        c.monitorDevices = false;
        c.scale = 96;
        c.restart = [this] {
            ++restarts_;
            return true;
        };
        c.timing = timing_;
        auto w = std::make_unique<CMainWnd>(c);
        EXPECT_TRUE(w->Create(std::move(hooks)));
        return w;
    }

    void Click(CMainWnd* w, const QString& item, const QString& userData = {}) {
        auto click = std::make_unique<ui::MenuClick>();
        click->name = item;
        click->userData = userData;
        ui::post(w, WM_MENU_CLICK, 0, 0, std::move(click));
        QCoreApplication::sendPostedEvents(w);
    }

    QTemporaryDir dir_;
    Timing timing_;  // the windows' waits, as shipped unless a test shortens them
    std::vector<Answered> answered_;
    int restarts_ = 0;
};

// --- the layout -----------------------------------------------------------------

struct Family {
    const char* pattern;  // "%d" replaced by the index
    int first, last;
};

const char* const kSingles[] = {"equalizer",
                                "hp_freq",
                                "lp_freq",
                                "hp_type",
                                "lp_type",
                                "hp_slop",
                                "lp_slop",
                                "btn_reset_eq",
                                "btn_bypass",
                                "btn_arg_eq",
                                "btnConnect",
                                "soft_version",
                                "inner_fw_version",
                                "btn_debug",
                                "btn_input_source",
                                "minbtn",
                                "btnDpi",
                                "btn_amp_onoff",
                                "btn_rem_out1_onoff",
                                "btn_rem_out2_onoff",
                                "btn_2ohm_spk",
                                "btn_noise_gate",
                                "btn_option",
                                "btn_scene",
                                "btn_advance",
                                "btn_reset_output",
                                "btn_lock_output",
                                "btn_link_output",
                                "btn_reset_link",
                                "btn_delay_down",
                                "btn_delay_up",
                                "slider_main_volume",
                                "edit_main_volume",
                                "main_mute",
                                "slider_acc",
                                "edit_acc",
                                "slider_ch_volume",
                                "edit_ch_volume",
                                "ch_mute",
                                "ch_phase",
                                "label_channel_name",
                                "comb_ch_unit",
                                "channel_settings"};

const Family kFamilies[] = {{"eq_freq_%d", 0, 30},         {"eq_q_%d", 0, 30},
                            {"eq_gain_%d", 0, 30},         {"eq_slider_%d", 0, 30},
                            {"pt_enable_%d", 0, 30},       {"ch_show_%d", 0, 7},
                            {"ch_enable_%d", 0, 7},        {"ch_output_btn_%d", 0, 7},
                            {"slider_ch_volume_%d", 0, 7}, {"edit_ch_volume_%d", 0, 7},
                            {"ch_mute_%d", 0, 7},          {"ch_solo_%d", 0, 7},
                            {"ch_phase_%d", 0, 7},         {"slider_ch_delay_%d", 0, 7},
                            {"edit_ch_delay_%d", 0, 7},    {"delay_lable_%d", 0, 7},
                            {"ch_synchronize_%d", 0, 7},   {"delay_link_%d", 0, 7},
                            {"ch_border_top_%d", 0, 7},    {"ch_border_buttom_%d", 0, 7},
                            {"ch_border_left_%d", 0, 7},   {"ch_border_right_%d", 0, 7},
                            {"ch_bridge_%d", 0, 3},        {"bridge_checkbox_%d", 0, 3},
                            {"speaker_%d", 1, 24},         {"spk_con_%d", 1, 24},
                            {"spk_delay_%d", 1, 24}};

TEST_F(MainWndTest, CarriesEveryControlWithItsIndex) {
    auto w = Make();
    for (const char* name : kSingles)
        EXPECT_NE(w->find<QWidget>(QString::fromLatin1(name)), nullptr) << name;
    for (const Family& f : kFamilies) {
        for (int i = f.first; i <= f.last; ++i) {
            const QString expanded =
                QString::fromLatin1(f.pattern).replace("%d", QString::number(i));
            QWidget* c = w->find<QWidget>(expanded);
            ASSERT_NE(c, nullptr) << expanded.toStdString();
            EXPECT_EQ(ui::userDataInt(c), i) << expanded.toStdString();
        }
    }
    for (int in = 0; in < 6; ++in)
        for (int out = 0; out < 8; ++out)
            EXPECT_NE(
                w->find<QAbstractButton>(QStringLiteral("option_ch_in%1_%2").arg(in).arg(out)),
                nullptr);
    // Kinds the controller relies on.
    EXPECT_NE(w->find<QLineEdit>("eq_freq_", 30), nullptr);
    EXPECT_NE(w->find<QSlider>("eq_slider_", 0), nullptr);
    EXPECT_EQ(w->find<QSlider>("eq_slider_", 0)->minimum(), -180);
    EXPECT_EQ(w->find<QSlider>("eq_slider_", 0)->maximum(), 120);
    EXPECT_EQ(w->find<QComboBox>(QStringLiteral("hp_slop"))->count(), 9);  // off, orders 1-8
    EXPECT_EQ(w->find<QComboBox>(QStringLiteral("hp_type"))->count(), 4);  // index = type code
    EXPECT_EQ(w->find<QComboBox>(QStringLiteral("comb_ch_unit"))->count(), 3);
    auto* sources = w->find<QComboBox>(QStringLiteral("btn_input_source"));
    ASSERT_EQ(sources->count(), 9);  // index = source number
    auto* view = qobject_cast<QListView*>(sources->view());
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(view->isRowHidden(i), i == 1 || i == 4 || i == 6) << i;
    EXPECT_NE(qobject_cast<ui::CSButtonUI*>(w->find<QWidget>("ch_bridge_", 0)), nullptr);
    // The curve editor sits inside the main layout (not the channel strips).
    EXPECT_EQ(w->find<QWidget>(QStringLiteral("channel_settings"))
                  ->findChild<QWidget*>(QStringLiteral("equalizer")),
              nullptr);
    EXPECT_NE(w->find<QWidget>(QStringLiteral("channel_settings"))
                  ->findChild<QWidget*>(QStringLiteral("option_ch_in5_7")),
              nullptr);
}

TEST_F(MainWndTest, EveryLayoutTextIsALanguageKey) {
    auto w = Make();
    // Texts the window formats itself: channel names and version labels.
    const QStringList formatted = {"soft_version", "inner_fw_version"};
    int checked = 0;
    for (QWidget* c : w->findChildren<QWidget*>()) {
        QString text;
        if (auto* l = qobject_cast<QLabel*>(c))
            text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(c))
            text = b->text();
        else
            continue;
        if (text.isEmpty() || formatted.contains(c->objectName()) ||
            ui::familyIndex(c->objectName(), "ch_enable_") >= 0)
            continue;
        ++checked;
        const QString written = c->property("ui_key_text").toString();
        EXPECT_TRUE(written.startsWith(QLatin1String("${"))) << c->objectName().toStdString();
    }
    EXPECT_GT(checked, 50);
    EXPECT_EQ(w->find<QAbstractButton>("ch_enable_", 2)->text(), QStringLiteral("CH3"));
}

TEST_F(MainWndTest, TitleFixedSizeAndVersionLabels) {
    auto w = Make();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Corvel DSP Audio"));
    EXPECT_EQ(w->size(), QSize(1230, 650));
    EXPECT_EQ(w->minimumSize(), QSize(1230, 650));
    EXPECT_EQ(w->maximumSize(), QSize(1230, 650));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(w->find<QLabel>(QStringLiteral("soft_version"))->text(),
              ui::text(QStringLiteral("soft_version")) + QStringLiteral(" v6.8.7"));
    EXPECT_EQ(w->find<QLabel>(QStringLiteral("inner_fw_version"))->text(),
              ui::text(QStringLiteral("inner_fw_version")) + QStringLiteral(" v1.20"));
    EXPECT_FALSE(w->find<QLabel>(QStringLiteral("inner_fw_version"))->isHidden());
    EXPECT_TRUE(w->find<QWidget>(QStringLiteral("btn_debug"))->isHidden());  // no debug.ini
}

TEST_F(MainWndTest, DebugButtonShownWithTheMarkerFile) {
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    QFile marker(dir_.filePath(QStringLiteral("debug.ini")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    auto w = Make();
    QDir::setCurrent(before);
    EXPECT_FALSE(w->find<QWidget>(QStringLiteral("btn_debug"))->isHidden());
}

TEST_F(MainWndTest, ScaleMovesAndSizesTheControls) {
    CMainWnd::Config c;
    c.iniPath = Ini();
    c.lockDir = dir_.path();
    c.monitorDevices = false;
    c.scale = 144;
    CMainWnd w(c);
    ASSERT_TRUE(w.Create());
    EXPECT_EQ(w.scaleValue(), 144);
    EXPECT_EQ(w.size(), QSize(1845, 975));
    // "btnConnect" sits at (1048, 7) and is 136 x 30 at 96.
    EXPECT_EQ(w.find<QWidget>(QStringLiteral("btnConnect"))->geometry(), QRect(1572, 11, 204, 45));
}

// --- menus -------------------------------------------------------------------------------

TEST_F(MainWndTest, MenusWhileTheUnitIsNotOpen) {
    auto w = Make();
    w->OpenMenu(Route::OpenOptionMenu, nullptr);
    ASSERT_NE(w->menu(), nullptr);
    for (const char* item :
         {"option_item_firmware_upgrade", "option_item_about", "option_item_language",
          "option_item_language_en", "option_item_language_cn", "option_item_language_ru"}) {
        ASSERT_NE(w->menu()->item(QString::fromLatin1(item)), nullptr) << item;
        EXPECT_TRUE(w->menu()->item(QString::fromLatin1(item))->isEnabled()) << item;
    }
    EXPECT_FALSE(w->menu()->item(QStringLiteral("option_item_reset_default"))->isEnabled());

    w->OpenMenu(Route::OpenSceneMenu, nullptr);
    const QList<QAction*> shown = w->menu()->menu()->actions();
    for (const char* removed :
         {"scene_item_load_scene", "scene_item_saveas_scene", "scene_item_delete_scene"})
        EXPECT_FALSE(shown.contains(w->menu()->item(QString::fromLatin1(removed)))) << removed;
    for (const char* kept : {"scene_item_load_file", "scene_item_save_file",
                             "scene_item_load_whole", "scene_item_save_whole"})
        EXPECT_TRUE(shown.contains(w->menu()->item(QString::fromLatin1(kept)))) << kept;

    w->OpenMenu(Route::OpenAdvanceMenu, nullptr);
    EXPECT_TRUE(w->menu()->item(QStringLiteral("advance_item_mixer"))->isVisible());
    EXPECT_TRUE(w->menu()->item(QStringLiteral("advance_item_compressors_on"))->isVisible());
    for (const char* hidden :
         {"advance_item_autocal", "advance_item_noise_threshold", "advance_item_poweroff_delay",
          "advance_item_ktv", "advance_item_compressor"})
        EXPECT_FALSE(w->menu()->item(QString::fromLatin1(hidden))->isVisible()) << hidden;
}

TEST_F(MainWndTest, MenusWithTheUnitOpenAndTheChannelMenus) {
    ControllerHooks hooks;
    hooks.unitOpen = [] { return true; };
    auto w = Make(hooks);
    w->OpenMenu(Route::OpenOptionMenu, nullptr);
    EXPECT_TRUE(w->menu()->item(QStringLiteral("option_item_reset_default"))->isEnabled());
    w->OpenMenu(Route::OpenSceneMenu, nullptr);
    EXPECT_TRUE(w->menu()->menu()->actions().contains(
        w->menu()->item(QStringLiteral("scene_item_delete_scene"))));

    w->OpenMenu(Route::OpenOutputMenu, nullptr, 5);
    EXPECT_EQ(w->menuChannel(), 5);
    for (const char* item :
         {"output_item_empty", "output_menu_front_left_high_freq",
          "output_menu_front_right_all_freq", "output_menu_rear_left_low_freq",
          "output_menu_rear_right_high_freq", "output_menu_center_all_freq",
          "output_menu_subwoof_left", "output_menu_subwoof_right", "output_menu_subwoof_low"})
        EXPECT_NE(w->menu()->item(QString::fromLatin1(item)), nullptr) << item;

    for (const auto& [route, prefix] : {std::pair{Route::OpenLinkMenu, "link_group_"},
                                        std::pair{Route::OpenDelayLinkMenu, "delay_link_group_"}}) {
        w->OpenMenu(route, nullptr, 3);
        EXPECT_EQ(w->menuChannel(), 3);
        for (int g = 0; g <= 6; ++g) {
            QAction* a = w->menu()->item(QString::fromLatin1(prefix) + QString::number(g));
            ASSERT_NE(a, nullptr) << prefix << g;
            EXPECT_EQ(a->property("userdata").toInt(), g);
        }
    }
}

TEST_F(MainWndTest, MenuClicksReachTheControllerWithTheRememberedChannel) {
    std::vector<std::pair<MenuRoute, int>> got;
    ControllerHooks hooks;
    hooks.menu = [&](MenuRoute r, const ui::MenuClick&, int ch) { got.push_back({r, ch}); };
    auto w = Make(hooks);
    w->OpenMenu(Route::OpenLinkMenu, nullptr, 4);
    Click(w.get(), QStringLiteral("link_group_2"), QStringLiteral("2"));
    Click(w.get(), QStringLiteral("output_menu_subwoof_low"));
    Click(w.get(), QStringLiteral("scene_item_save_whole"));
    Click(w.get(), QStringLiteral("no_such_item"));  // ignored
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], std::make_pair(MenuRoute::LinkGroup, 4));
    EXPECT_EQ(got[1].first, MenuRoute::OutputType);
    EXPECT_EQ(got[2].first, MenuRoute::SaveWhole);
}

// --- language ---------------------------------------------------------------------------

TEST_F(MainWndTest, LanguageAtStartFromTheSetting) {
    const struct {
        const char* lan;
        const char* expected;
    } cases[] = {{"0", "en"}, {"1", "cn_zh"}, {"2", "ru"}, {"7", "en"}, {nullptr, "en"}};
    for (const auto& c : cases) {
        QFile::remove(Ini());
        if (c.lan != nullptr) WriteLan(QString::fromLatin1(c.lan));
        ui::setLanguage(QStringLiteral("en"));
        {
            auto w = Make();
            EXPECT_EQ(ui::language(), QString::fromLatin1(c.expected)) << (c.lan ? c.lan : "none");
        }
        // Nothing is written at start.
        EXPECT_EQ(ReadLan(), c.lan != nullptr ? QString::fromLatin1(c.lan) : QString());
    }
    // From 7 the language menu writes a valid value.
    WriteLan(QStringLiteral("7"));
    auto w = Make();
    Click(w.get(), QStringLiteral("option_item_language"));
    EXPECT_EQ(ReadLan(), QStringLiteral("1"));
    EXPECT_EQ(ui::language(), QStringLiteral("cn_zh"));
}

TEST_F(MainWndTest, LanguageSwitchWritesTheSettingAndResolvesTextsAgain) {
    ASSERT_TRUE(LogOpen(LogPath().toStdString()));
    auto w = Make();
    auto* bypass = w->find<QAbstractButton>(QStringLiteral("btn_bypass"));
    auto* soft = w->find<QLabel>(QStringLiteral("soft_version"));
    Click(w.get(), QStringLiteral("option_item_language_cn"));
    EXPECT_EQ(ui::language(), QStringLiteral("cn_zh"));
    EXPECT_EQ(ReadLan(), QStringLiteral("1"));
    EXPECT_EQ(bypass->text(), ui::resolve(QStringLiteral("${bypass_eq}")));
    EXPECT_EQ(soft->text(), ui::text(QStringLiteral("soft_version")) + QStringLiteral(" v6.8.7"));

    // Already current: nothing written, nothing logged.
    WriteLan(QStringLiteral("5"));
    Click(w.get(), QStringLiteral("option_item_language_cn"));
    EXPECT_EQ(ReadLan(), QStringLiteral("5"));

    // The toggle goes back to English; Russian is accepted without a table.
    Click(w.get(), QStringLiteral("option_item_language"));
    EXPECT_EQ(ReadLan(), QStringLiteral("0"));
    Click(w.get(), QStringLiteral("option_item_language_ru"));
    EXPECT_EQ(ReadLan(), QStringLiteral("2"));
    EXPECT_EQ(ui::language(), QStringLiteral("ru"));
    LogClose();
    const QString log = ReadLog();
    EXPECT_EQ(log.count(QStringLiteral("change language to cn_zh - 1\n")), 1);
    EXPECT_EQ(log.count(QStringLiteral("change language to en - 0\n")), 1);
    EXPECT_EQ(log.count(QStringLiteral("change language to ru - 2\n")), 1);
    EXPECT_EQ(log.count(QStringLiteral("change language finish\n")), 3);
}

// --- busy window and messages -------------------------------------------------------------

int VisibleLoadingWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("LoadingWnd") && w->isVisible()) ++n;
    return n;
}

TEST_F(MainWndTest, ShowLoadingTwiceLeavesOneBusyWindow) {
    auto w = Make();
    w->show();
    int seen = -1;
    bool openInside = false;
    // Runs inside the second busy window's modal loop.
    QTimer::singleShot(50, [&] {
        seen = VisibleLoadingWindows();
        openInside = w->loading().IsOpen();
        ui::post(w.get(), WM_HIDE_LOADING);
    });
    ui::post(w.get(), WM_SHOW_LOADING);
    ui::post(w.get(), WM_SHOW_LOADING);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen >= 0 && !w->loading().IsOpen(); }, 10000));
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(openInside);
    QCoreApplication::processEvents();
    EXPECT_EQ(VisibleLoadingWindows(), 0);

    // Hiding without a busy window does nothing.
    ui::post(w.get(), WM_HIDE_LOADING);
    QCoreApplication::sendPostedEvents(w.get());
    EXPECT_FALSE(w->loading().IsOpen());
    EXPECT_EQ(VisibleLoadingWindows(), 0);
}

TEST_F(MainWndTest, DeviceMessagesShowTheirTexts) {
    std::vector<uint32_t> toController;
    ControllerHooks hooks;
    hooks.message = [&](uint32_t msg, uintptr_t, intptr_t, std::unique_ptr<Record>) {
        toController.push_back(msg);
    };
    auto w = Make(hooks);
    const struct {
        uint32_t msg;
        uintptr_t wParam;
        intptr_t lParam;
        QString text;
    } cases[] = {
        {WM_CONNECT_FAIL, 0, 0, ui::resolve(QStringLiteral("${device_connect_fail}"))},
        {WM_DEVICE_REBOOT, 0, 0, ui::resolve(QStringLiteral("${device_reboot}"))},
        {WM_DEVICE_ABNORMAL, 0, 0, ui::resolve(QStringLiteral("${device_status_unnormal}"))},
        {WM_DSP_FW_NEWER, 1, 21,
         ui::formatText(ui::resolve(QStringLiteral("${dsp_fw_new_tips}")), {1, 21, 1, 20})},
    };
    for (const auto& c : cases) {
        answered_.clear();
        ui::post(w.get(), c.msg, c.wParam, c.lParam);
        QCoreApplication::sendPostedEvents(w.get());
        ASSERT_EQ(answered_.size(), 1u) << c.msg;
        EXPECT_EQ(answered_[0].kind, QStringLiteral("MsgWnd"));
        EXPECT_EQ(answered_[0].title, ui::resolve(QStringLiteral("${tips}")));
        EXPECT_EQ(answered_[0].text, c.text) << c.msg;
    }
    EXPECT_TRUE(ui::resolve(QStringLiteral("${dsp_fw_new_tips}")).contains(QLatin1String("%d")));
    // The device layer's read-backs go on to the controller.
    for (uint32_t msg : {WM_READ_DSP_VALUE, WM_READ_MCU_VALUE, WM_CONNECTED, WM_DISCONNECTED})
        ui::post(w.get(), msg);
    QCoreApplication::sendPostedEvents(w.get());
    EXPECT_EQ(toController,
              (std::vector<uint32_t>{WM_DEVICE_ABNORMAL, WM_READ_DSP_VALUE, WM_READ_MCU_VALUE,
                                     WM_CONNECTED, WM_DISCONNECTED}));
}

// --- notification routing --------------------------------------------------------------------

TEST(RouteTable, NotificationsFindTheirOperation) {
    const struct {
        const char* type;
        const char* name;
        Route route;
        int index;
        int second;
    } cases[] = {
        {"click", "minbtn", Route::Minimise, -1, -1},
        {"click", "btnConnect", Route::Connect, -1, -1},
        {"click", "btn_noise_gate", Route::ToggleSwitch, -1, -1},
        {"click", "ch_output_btn_6", Route::OpenOutputMenu, 6, -1},
        {"click", "bridge_checkbox_3", Route::Bridge, 3, -1},
        {"click", "speaker_24", Route::SpeakerFocus, 24, -1},
        {"click", "pt_enable_30", Route::BandEnable, 30, -1},
        {"click", "advance_item_noise_threshold", Route::OpenNoiseThreshold, -1, -1},
        {"selectchanged", "ch_mute", Route::Mute, -1, -1},
        {"selectchanged", "ch_mute_7", Route::Mute, 7, -1},
        {"selectchanged", "ch_synchronize_2", Route::OpenLinkMenu, 2, -1},
        {"selectchanged", "delay_link_5", Route::OpenDelayLinkMenu, 5, -1},
        {"selectchanged", "option_ch_in5_7", Route::InputRouting, 5, 7},
        {"movevaluechanged", "eq_slider_12", Route::BandSlider, 12, -1},
        {"valuechanged", "slider_ch_volume", Route::ChannelVolumeSlider, -1, -1},
        {"valuechanged", "slider_ch_delay_1", Route::ChannelDelaySlider, 1, -1},
        {"valuechangedup", "eq_q_3", Route::BandStep, 3, -1},
        {"valuechangeddown", "lp_freq", Route::BandStep, -1, -1},
        {"valuechangedup", "spk_delay_9", Route::VolumeStep, 9, -1},
        {"killfocus", "edit_ch_delay_4", Route::VolumeEditCommit, 4, -1},
        {"return", "spk_delay_9", Route::SpeakerDistanceCommit, 9, -1},
        {"killfocus", "spk_delay_9", Route::None, -1, -1},
        {"killfocus", "eq_gain_0", Route::BandEditCommit, 0, -1},
        {"return", "eq_gain_0", Route::BandFocusNext, 0, -1},
        {"return", "hp_freq", Route::BandEditCommit, -1, -1},
        {"valuechangedright", "edit_acc", Route::FocusMove, -1, -1},
        {"setfocus", "edit_ch_delay_2", Route::FocusChanged, -1, -1},
        {"itemselect", "lp_slop", Route::CrossoverOrUnit, -1, -1},
        {"itemselect", "btn_input_source", Route::InputSource, -1, -1},
        {"equalizer_hp_release", "equalizer", Route::CurveDrag, -1, -1},
        {"equalizer_eq", "eq_gain_1", Route::None, -1, -1},
        {"windowsize", "", Route::Redraw, -1, -1},
        {"click", "ch_enable_x", Route::None, -1, -1},
        {"click", "not_a_control", Route::None, -1, -1},
        {"selectchanged", "btn_amp_onoff", Route::None, -1, -1},
    };
    for (const auto& c : cases) {
        const RouteTarget t = RouteFor(QString::fromLatin1(c.type), QString::fromLatin1(c.name));
        EXPECT_EQ(t.route, c.route) << c.type << " " << c.name << " -> " << RouteName(t.route);
        EXPECT_EQ(t.index, c.index) << c.type << " " << c.name;
        EXPECT_EQ(t.second, c.second) << c.type << " " << c.name;
    }
    EXPECT_EQ(MenuRouteFor(QStringLiteral("output_item_empty")), MenuRoute::OutputType);
    EXPECT_EQ(MenuRouteFor(QStringLiteral("delay_link_group_3")), MenuRoute::DelayLinkGroup);
    EXPECT_EQ(MenuRouteFor(QStringLiteral("option_item_language_ru")), MenuRoute::LanguageRu);
    EXPECT_EQ(MenuRouteFor(QStringLiteral("option_item")), MenuRoute::None);
}

TEST_F(MainWndTest, NotificationsAreLoggedAndRouted) {
    ASSERT_TRUE(LogOpen(LogPath().toStdString()));
    std::vector<RouteTarget> got;
    ControllerHooks hooks;
    hooks.notify = [&](const RouteTarget& t, const ui::Notify&) { got.push_back(t); };
    auto w = Make(hooks);
    // A user's drag of band 4's slider and a click on an output type button.
    auto* slider = w->find<QSlider>("eq_slider_", 4);
    ui::setValue(slider, 35, true);
    QTest::mouseClick(w->find<QAbstractButton>(QStringLiteral("btn_option")), Qt::LeftButton);
    w->notify({QStringLiteral("click"), nullptr, QStringLiteral("unknown_ctl"), {}, -1});
    LogClose();
    ASSERT_EQ(got.size(), 1u);  // the option menu is the window's own
    EXPECT_EQ(got[0].route, Route::BandSlider);
    EXPECT_EQ(got[0].index, 4);
    ASSERT_NE(w->menu(), nullptr);
    EXPECT_NE(w->menu()->item(QStringLiteral("option_item_about")), nullptr);
    const QString log = ReadLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Notify valuechanged\n")));
    EXPECT_EQ(log.count(QStringLiteral("Notify click\n")), 2);
}

// --- timer, devices, display change, second instance -------------------------------------------

TEST_F(MainWndTest, MainVolumeTimerAsksTenTimesThenStops) {
    timing_.mainVolumeTimerMs = 1;
    int asked = 0;
    ControllerHooks hooks;
    hooks.requestMainVolume = [&] { ++asked; };
    auto w = Make(hooks);
    w->StartMainVolumeTimer();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !w->windowTimerActive(GET_MAIN_VOLUME_TIMER); }, 5000));
    EXPECT_EQ(asked, 10);
    EXPECT_EQ(w->mainVolumeTries(), 0);
    // A report stops it early.
    w->StartMainVolumeTimer();
    w->StopMainVolumeTimer();
    EXPECT_FALSE(w->windowTimerActive(GET_MAIN_VOLUME_TIMER));
}

TEST_F(MainWndTest, OnlyTheUnitsArrivalAndRemovalReachTheController) {
    int plugged = 0;
    int unplugged = 0;
    ControllerHooks hooks;
    hooks.devicePlugin = [&] { ++plugged; };
    hooks.devicePlugOut = [&] { ++unplugged; };
    auto w = Make(hooks);
    w->OnDeviceArrived(MakeDeviceName(0x0483, 0x5740, QStringLiteral("hidraw1")));
    w->OnDeviceRemoved(MakeDeviceName(0x0483, 0x5740, QStringLiteral("hidraw1")));
    EXPECT_EQ(plugged + unplugged, 0);
    w->OnDeviceArrived(MakeDeviceName(0x0483, 0x5750, QStringLiteral("hidraw2")));
    w->OnDeviceRemoved(MakeDeviceName(0x0483, 0x5750, QStringLiteral("hidraw2")));
    EXPECT_EQ(plugged, 1);
    EXPECT_EQ(unplugged, 1);
}

TEST_F(MainWndTest, ArrivalOfTheUnitEndsAnOpenMessageBox) {
    int plugged = 0;
    ControllerHooks hooks;
    hooks.devicePlugin = [&] { ++plugged; };
    auto w = Make(hooks);
    w->show();
    ui::setResponder({});  // the box is shown for real
    int code = -1;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(50, [&] {
            // Another device first: the box stays open.
            w->OnDeviceArrived(MakeDeviceName(0x0483, 0x5740, QStringLiteral("hidraw4")));
            QTimer::singleShot(50, [&] {
                EXPECT_EQ(code, -1);
                w->OnDeviceArrived(MakeDeviceName(0x0483, 0x5750, QStringLiteral("hidraw5")));
            });
        });
        code = ShowMessage(w.get(), QStringLiteral("${device_plugout}"));
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return code != -1; }, 10000));
    EXPECT_EQ(code, ui::kCloseCancel);
    EXPECT_EQ(plugged, 1);
}

TEST_F(MainWndTest, DisplayChangeRestartsAndCloses) {
    int disconnected = 0;
    ControllerHooks hooks;
    hooks.disconnect = [&] { ++disconnected; };
    auto w = Make(hooks);
    w->show();
    w->OnDisplayChange();
    EXPECT_EQ(restarts_, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 5000));
    EXPECT_EQ(disconnected, 1);  // closing disconnects the unit
}

TEST_F(MainWndTest, SecondInstanceShowsTheTipAndCloses) {
    const QString lockDir = dir_.filePath(QStringLiteral("lock"));
    QDir().mkpath(lockDir);
    SingleInstance first(lockDir);
    ASSERT_TRUE(first.Acquire());
    int connects = 0;
    ControllerHooks hooks;
    hooks.connect = [&](bool) { ++connects; };
    auto w = Make(hooks);  // never shown, as the program leaves it
    EXPECT_TRUE(w->secondInstance());
    ASSERT_EQ(answered_.size(), 1u);
    EXPECT_EQ(answered_[0].kind, QStringLiteral("MsgWnd"));
    EXPECT_EQ(answered_[0].text, ui::resolve(QStringLiteral("${mutex_tips}")));
    EXPECT_EQ(answered_[0].title, ui::resolve(QStringLiteral("${tips}")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->closing(); }, 5000));
    EXPECT_EQ(connects, 0);
    EXPECT_TRUE(first.Held());  // the first copy is unaffected
}

TEST_F(MainWndTest, FirstInstanceConnectsOnStart) {
    std::vector<bool> connects;
    ControllerHooks hooks;
    hooks.connect = [&](bool showFailure) { connects.push_back(showFailure); };
    auto w = Make(hooks);
    EXPECT_FALSE(w->secondInstance());
    EXPECT_EQ(connects, std::vector<bool>{false});  // no failure message at start
    EXPECT_TRUE(answered_.empty());
}

}  // namespace
