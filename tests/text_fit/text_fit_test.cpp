// Every text fits its control: the main window (with the unit's read-back,
// ordinary and extreme values), the dialogs and the popup menus, at display
// scales 77, 96 and 144 in English, Chinese and Russian; and the window at
// 1366 x 768.
//
// CORVEL_FIT_PNG_DIR=<folder> also writes each main window checked as a
// picture (main_<language>_<scale>_<state>[_disabled].png) and the dialogs at
// scale 96 (dialog_<language>_<which>.png) and the scene window in each mode
// (scene_<language>_<scale>_<mode>.png) to look at.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QXmlStreamReader>

#include "app/platform/display_scale.h"
#include "app/scene_controller.h"
#include "control/scene_edits.h"
#include "panels/dialogs.h"
#include "tests/text_fit/fit_fixture.h"
#include "ui/menu.h"

namespace fit {
namespace {

QString Context(int scale, const Language& language, const char* state = nullptr) {
    QString c = QStringLiteral("scale %1, %2").arg(scale).arg(QLatin1String(language.name));
    if (state != nullptr) c += QStringLiteral(", ") + QLatin1String(state);
    return c;
}

void SavePicture(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("CORVEL_FIT_PNG_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// --- the main window ---------------------------------------------------------------

struct Case {
    int scale;
    Language language;
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.language.name << " at " << c.scale;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.language.name) + "_" + std::to_string(info.param.scale);
}

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (const Language& l : AllLanguages())
        for (int s : AllScales()) cases.push_back({s, l});
    return cases;
}

class MainWindowFit : public WindowTest, public ::testing::WithParamInterface<Case> {
  protected:
    void Check(const char* state, const std::function<void(SimUnit&)>& prepare) {
        const Case c = GetParam();
        Built b = BuildWindow(Folder(QString::fromLatin1(state)), c.scale, c.language, prepare);
        ASSERT_TRUE(b.wnd);
        SavePicture(b.wnd.get(), QStringLiteral("main_%1_%2_%3")
                                     .arg(QLatin1String(c.language.name))
                                     .arg(c.scale)
                                     .arg(QLatin1String(state)));
        const auto misfits = CheckTree(b.wnd.get(), QStringLiteral("MainWnd"),
                                       MainWindowAlternatives, SkippedControls());
        EXPECT_TRUE(misfits.empty()) << Report(misfits, Context(c.scale, c.language, state));
        // Every strip: the disabled look of the link buttons (while L/R link
        // is on, the delay-link buttons are disabled) and the output buttons.
        for (int ch = 0; ch < kOutputChannels; ++ch)
            for (const char* family : {"delay_link_", "ch_synchronize_", "ch_output_btn_"})
                if (auto* button = b.wnd->find<QAbstractButton>(family, ch))
                    button->setEnabled(false);
        SavePicture(b.wnd.get(), QStringLiteral("main_%1_%2_%3_disabled")
                                     .arg(QLatin1String(c.language.name))
                                     .arg(c.scale)
                                     .arg(QLatin1String(state)));
        const auto disabled = CheckTree(b.wnd.get(), QStringLiteral("MainWnd"),
                                        MainWindowAlternatives, SkippedControls());
        EXPECT_TRUE(disabled.empty())
            << Report(disabled, Context(c.scale, c.language, state) + QStringLiteral(", disabled"));
        b.wnd.reset();
    }
};

TEST_P(MainWindowFit, EveryTextFitsWithTheUnitsValues) {
    Check("read_back", {});
}

TEST_P(MainWindowFit, EveryTextFitsWithExtremeValues) {
    Check("extremes", PrepareExtremes);
}

INSTANTIATE_TEST_SUITE_P(ScalesAndLanguages, MainWindowFit, ::testing::ValuesIn(AllCases()),
                         CaseName);

// --- the window on a 1366 x 768 screen ------------------------------------------------

class SmallScreen : public WindowTest {};

TEST_F(SmallScreen, TheWindowAndBand31FitA1366x768Screen) {
    Screens screens;
    screens.main = {0, 0, 1366, 768};
    const int scale = ChooseScale(screens);
    ASSERT_EQ(scale, 96);
    for (const Language& language : AllLanguages()) {
        Built b = BuildWindow(Folder(QString::fromLatin1(language.name)), scale, language,
                              PrepareExtremes);
        ASSERT_TRUE(b.wnd);
        const QString context = Context(scale, language, "1366x768");
        // The window with a title bar (30 px) and a task bar (40 px) on the screen.
        EXPECT_LE(b.wnd->width(), 1366) << context.toStdString();
        EXPECT_LE(b.wnd->height() + 30 + 40, 768) << context.toStdString();
        auto* band31 = b.wnd->find<QLineEdit>("eq_freq_", 30);
        ASSERT_NE(band31, nullptr);
        EXPECT_EQ(band31->text().size(), 5) << band31->text().toStdString();  // 5 digits
        EXPECT_TRUE(ShownIn(band31, b.wnd.get()));
        const QString fits = CheckText(band31, band31->text());
        EXPECT_TRUE(fits.isEmpty())
            << "eq_freq_30 \"" << band31->text().toStdString() << "\": " << fits.toStdString()
            << " [" << context.toStdString() << "]";
        const QString inside = CheckInsideAncestors(band31, b.wnd.get());
        EXPECT_TRUE(inside.isEmpty())
            << inside.toStdString() << " [" << context.toStdString() << "]";
        const QRect onScreen(band31->mapTo(b.wnd.get(), QPoint(0, 0)), band31->size());
        EXPECT_TRUE(QRect(QPoint(0, 0), QSize(1366, 768 - 30 - 40)).contains(onScreen))
            << context.toStdString();
        b.wnd.reset();
    }
}

// --- dialogs ---------------------------------------------------------------------------------

// The keys of the English table, in its order.
QStringList TableKeys() {
    QByteArray xml;
    EXPECT_TRUE(ui::skinFile(QStringLiteral("lan/lan_en.xml"), &xml));
    QStringList keys;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("text"))
            keys << reader.attributes().value(QLatin1String("key")).toString();
    }
    return keys;
}

// The dialog running modally now.
ui::Window* OpenDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<ui::Window*>(w); d != nullptr && d->inModalRun()) return d;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* d = qobject_cast<ui::Window*>(w); d != nullptr && d->inModalRun()) return d;
    return nullptr;
}

class DialogFit : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        ui::setResponder({});  // the dialogs are shown for real
    }
    // Runs `show` (which opens one dialog modally) and checks the dialog once
    // it is on screen (after `prepare`, when given, has set it up).
    void CheckDialog(const QString& what, const QString& context, const std::function<void()>& show,
                     const QString& picture = {}, const std::function<void()>& prepare = {}) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            ui::Window* d = OpenDialog();
            if (d == nullptr) return;
            seen = true;
            if (prepare) prepare();
            const auto misfits = CheckTree(d, d->kind() + QStringLiteral("(") + what + ')');
            EXPECT_TRUE(misfits.empty()) << Report(misfits, context);
            if (!picture.isEmpty()) SavePicture(d, picture);
            d->closeWith(ui::kCloseCancel);
        });
        show();
        EXPECT_TRUE(seen) << what.toStdString() << " [" << context.toStdString() << "]";
    }
};

TEST_F(DialogFit, EveryDialogAtEveryScaleAndLanguage) {
    QStringList messages;  // every sentence of the table, as a message box would show it
    for (const QString& key : TableKeys()) {
        const QString en = ui::resolve(QStringLiteral("${%1}").arg(key));
        if (en.size() >= 24 || en.contains(u'?') || en.endsWith(u'.')) messages << key;
    }
    ASSERT_GT(messages.size(), 30);
    for (const Language& language : AllLanguages()) {
        for (int scale : AllScales()) {
            CMainWnd::Config config = window_driver::WindowConfig(
                Folder(QStringLiteral("%1_%2").arg(QLatin1String(language.name)).arg(scale)),
                FastTiming());
            config.scale = scale;
            ASSERT_TRUE(WriteLanguageSetting(config.iniPath, language.setting));
            CMainWnd owner(config);
            ASSERT_TRUE(owner.Create());
            owner.show();
            const QString context = Context(scale, language);
            for (const QString& key : messages) {
                const QString text = QStringLiteral("${%1}").arg(key);
                MsgButtons three;
                three.confirm = QStringLiteral("${default}");
                three.third = QStringLiteral("${emptied}");
                three.count = 3;
                CheckDialog(
                    key, context,
                    [&] { ShowMessageButtons(&owner, QStringLiteral("${tips}"), text, three); },
                    scale == 96 && key == QLatin1String("empty_output_tips")
                        ? QStringLiteral("dialog_%1_message").arg(QLatin1String(language.name))
                        : QString());
            }
            MsgButtons two;
            two.count = 2;
            CheckDialog(QStringLiteral("confirm/cancel"), context, [&] {
                ShowMessageButtons(&owner, QStringLiteral("${tips}"),
                                   QStringLiteral("${lock_output_tips}"), two);
            });
            const QString picture =
                scale == 96 ? QStringLiteral("dialog_%1_").arg(QLatin1String(language.name))
                            : QString();
            CheckDialog(
                QStringLiteral("two choices"), context,
                [&] {
                    ShowTwoChoice(&owner, QStringLiteral("${tips}"), QStringLiteral("${link_tips}"),
                                  QStringLiteral("${copy_left_to_right}"),
                                  QStringLiteral("${copy_right_to_left}"));
                },
                picture.isEmpty() ? picture : picture + QStringLiteral("choice"));
            CheckDialog(QStringLiteral("offline edits"), context, [&] {
                ShowTwoChoice(&owner, QStringLiteral("${tips}"),
                              QStringLiteral("${offline_edits_choice}"),
                              QStringLiteral("${offline_write_edits}"),
                              QStringLiteral("${offline_keep_unit}"));
            });
            QString name;
            CheckDialog(
                QStringLiteral("name entry"), context,
                [&] {
                    ShowNameEntry(&owner, name, 8, QStringLiteral("${save_as_scene}"),
                                  QStringLiteral("${input_scene_name}"));
                },
                picture.isEmpty() ? picture : picture + QStringLiteral("name"));
            CheckDialog(
                QStringLiteral("about"), context,
                [&] {
                    ShowAbout(&owner, AboutVersion{89, 1, 20});
                },
                picture.isEmpty() ? picture : picture + QStringLiteral("about"));
            CheckDialog(QStringLiteral("busy"), context, [&] { owner.loading().Show(&owner); });
            // A profile push counting its commands, then the unit storing its scenes.
            const QString busy =
                scale != 77
                    ? QStringLiteral("busy_%1_%2_").arg(QLatin1String(language.name)).arg(scale)
                    : QString();
            CheckDialog(
                QStringLiteral("busy, counting"), context, [&] { owner.loading().Show(&owner); },
                busy.isEmpty() ? busy : busy + QStringLiteral("count"),
                [&] { owner.loading().SetProgress(1234, 1843); });
            CheckDialog(
                QStringLiteral("busy, storing"), context, [&] { owner.loading().Show(&owner); },
                busy.isEmpty() ? busy : busy + QStringLiteral("storing"),
                [&] { owner.loading().SetMessage(QStringLiteral("${profile_storing}")); });
        }
    }
}

TEST_F(DialogFit, TheSceneWindowInEachModeAtEveryScaleAndLanguage) {
    // The widest names a scene can have (eight code units) and the current
    // scene's highlighted row.
    const std::u16string names[] = {u"WWWWWWWW", u"一二三四五六七八", u"ЖЖЖЖЖЖЖЖ"};
    const struct {
        const char* what;
        void (SceneController::*open)();
    } modes[] = {{"load", &SceneController::LoadSenceConfigFromDSP},
                 {"save", &SceneController::SaveSenceConfigToDSP},
                 {"delete", &SceneController::DeleteDSPSenceConfig}};
    for (const Language& language : AllLanguages()) {
        for (int scale : AllScales()) {
            Built b = BuildWindow(
                Folder(QStringLiteral("scenes_%1_%2").arg(QLatin1String(language.name)).arg(scale)),
                scale, language);
            ASSERT_TRUE(b.wnd);
            EqualizerManager& ctrl = *b.wnd->controller();
            for (int i = 0; i < kStoredScenes; ++i)
                ctrl.model().sceneNames[size_t(i)] = scene_edits::NameFromUnits(names[i % 3]);
            ctrl.scenes().OnSceneId(4);
            for (const auto& mode : modes) {
                CheckDialog(
                    QStringLiteral("scenes, %1").arg(QLatin1String(mode.what)),
                    Context(scale, language), [&] { (ctrl.scenes().*mode.open)(); },
                    QStringLiteral("scene_%1_%2_%3")
                        .arg(QLatin1String(language.name))
                        .arg(scale)
                        .arg(QLatin1String(mode.what)));
            }
            b.wnd.reset();
        }
    }
}

// --- popup menus --------------------------------------------------------------------------------

TEST_F(DialogFit, EveryPopupMenuItemFits) {
    for (const Language& language : AllLanguages()) {
        for (int scale : AllScales()) {
            CMainWnd::Config config = window_driver::WindowConfig(
                Folder(QStringLiteral("menu_%1_%2").arg(QLatin1String(language.name)).arg(scale)),
                FastTiming());
            config.scale = scale;
            ASSERT_TRUE(WriteLanguageSetting(config.iniPath, language.setting));
            ControllerHooks hooks;
            hooks.unitOpen = [] { return true; };
            CMainWnd w(config);
            ASSERT_TRUE(w.Create(hooks));
            w.show();
            const QString context = Context(scale, language);
            for (Route route :
                 {Route::OpenOptionMenu, Route::OpenSceneMenu, Route::OpenAdvanceMenu,
                  Route::OpenOutputMenu, Route::OpenLinkMenu, Route::OpenDelayLinkMenu}) {
                w.OpenMenu(route, nullptr, 0);
                ASSERT_NE(w.menu(), nullptr) << RouteName(route);
                const auto misfits =
                    CheckMenu(w.menu()->menu(), QString::fromLatin1(RouteName(route)));
                EXPECT_TRUE(misfits.empty()) << Report(misfits, context);
            }
        }
    }
}

}  // namespace
}  // namespace fit
