/*
 * Handles the scene and whole-configuration profile files: choosing a path, reading or writing the
 * file on the window thread, and pushing a loaded profile to the unit or reading the whole unit
 * for saving, on a single worker behind the loading window. Workers show no dialogs. They post
 * WM_PROFILE_PROGRESS, WM_PROFILE_STORING, WM_HIDE_LOADING and finally WM_PROFILE_OUTCOME with
 * packed counts, and OnProfileMessage turns these into progress and messages on the window thread.
 * A worker's model changes and refreshes go through ui::runOnWindowThread. Shutdown sets a cancel
 * flag under cancelMutex_ that ends the flash wait early and silences late outcomes.
 */
#include "app/profile_controller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <memory>

#include "app/equalizer_manager.h"
#include "base/log.h"
#include "base/timing.h"
#include "control/controller_model.h"
#include "control/whole_read.h"
#include "panels/dialogs.h"
#include "presets/profile_codec.h"
#include "ui/language.h"
#include "ui/modal.h"
#include "ui/post.h"
#include "ui/thread.h"

// Profile files: the dialogs, reads and writes on the window thread, the
// pushes and the whole read on a worker behind the busy window.

namespace {

// Every stored scene holds data once a whole push has saved them all.
constexpr int32_t kAllScenesValid = (1 << kStoredScenes) - 1;
// How often the wait for the unit's flash looks whether the unit is still there.
constexpr int kFlashWaitSliceMs = 100;

std::string LocalPath(const QString& path) {
    // encodeName gives the local 8-bit file-name encoding for the codec functions, which take
    // std::string paths.
    return QFile::encodeName(path).toStdString();
}

// Counts as the connection's incomplete read-back carries them.
intptr_t PackCounts(const RequestTally& tally) {
    // answered goes into the high bits, clamped to 0x7FFF so the packed value stays non-negative
    // in 32 bits, and requested into the low 16 bits; 300 of 512 packs to (300 << 16) | 512, which
    // OnProfileMessage splits with >> 16 and & 0xFFFF.
    return intptr_t(std::clamp(tally.answered, 0, 0x7FFF)) << 16 |
           intptr_t(std::clamp(tally.requested, 0, 0xFFFF));
}

}  // namespace

QString ProfileFileFilter(ProfileKind kind, bool chinese) {
    if (kind == ProfileKind::Scene)
        return chinese ? QStringLiteral("场景配置文件(*.spf);;所有文件(*.*)")
                       : QStringLiteral("Scene Profile(*.spf);;All Files(*.*)");
    return chinese ? QStringLiteral("整机配置文件(*.wpf);;所有文件(*.*)")
                   : QStringLiteral("Whole Config Profile(*.wpf);;All Files(*.*)");
}

QString WithProfileExtension(const QString& path, ProfileKind kind) {
    // An extension is added only when the name has none: "mix" becomes "mix.spf", but "mix.txt" is
    // kept as it is.
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
    return path + (kind == ProfileKind::Scene ? QStringLiteral(".spf") : QStringLiteral(".wpf"));
}

CMainWnd& ProfileController::Window() const {
    return owner_.window_;
}

ControllerModel& ProfileController::Model() const {
    return owner_.model_;
}

DeviceLink& ProfileController::Link() const {
    return *owner_.link_;
}

// --- routing ----------------------------------------------------------------------------------

bool ProfileController::OnMenu(MenuRoute route) {
    switch (route) {
        case MenuRoute::LoadFile:
            LoadSenceConfigFromFile();
            return true;
        case MenuRoute::SaveFile:
            SaveSenceConfigToFile();
            return true;
        case MenuRoute::LoadWhole:
            LoadWholeConfigFromFile();
            return true;
        case MenuRoute::SaveWhole:
            SaveWholeConfigToFile();
            return true;
        default:
            return false;
    }
}

// Returns false for messages that are not the profile messages, so the caller can route them
// elsewhere.
bool ProfileController::OnProfileMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    switch (msg) {
        case WM_PROFILE_PROGRESS:
            Window().loading().SetProgress(int(wParam), int(lParam));
            return true;
        case WM_PROFILE_STORING:
            Window().loading().SetMessage(QStringLiteral("${profile_storing}"));
            return true;
        case WM_PROFILE_OUTCOME:
            break;
        default:
            return false;
    }
    // After Shutdown, outcomes are consumed without opening any dialog.
    if (shuttingDown_) return true;
    // Unpacked as answered, then requested, the order in which the format text receives them.
    const QVariantList counts{int(lParam >> 16), int(lParam & 0xFFFF)};
    switch (ProfileOutcome(wParam)) {
        // A complete push shows no message: FinishPush has already shown the model.
        case ProfileOutcome::Pushed:
            break;
        case ProfileOutcome::PushIncomplete:
            ShowMessage(
                &Window(),
                ui::formatText(ui::resolve(QStringLiteral("${profile_push_incomplete}")), counts));
            break;
        case ProfileOutcome::PushUnitLost:
            ShowMessage(&Window(), QStringLiteral("${profile_push_unit_lost}"));
            break;
        case ProfileOutcome::Saved:
            ShowMessage(&Window(), QStringLiteral("${profile_save_ok}"));
            break;
        case ProfileOutcome::SaveFailed:
            ShowMessage(&Window(), QStringLiteral("${profile_create_error}"));
            break;
        case ProfileOutcome::ReadIncomplete:
            ShowMessage(
                &Window(),
                ui::formatText(ui::resolve(QStringLiteral("${profile_read_incomplete}")), counts));
            break;
    }
    return true;
}

// --- the four operations ------------------------------------------------------------------------

void ProfileController::SaveSenceConfigToFile() {
    LogPrint("%s\n", "EqualizerManager::SaveSenceConfigToFile");
    const QString path = ChooseFile(true, ProfileKind::Scene);
    if (path.isEmpty()) return;
    const bool ok =
        WriteSceneProfileFile(Model().current, LocalPath(path)) == ProfileWriteResult::Ok;
    ShowMessage(&Window(), ok ? QStringLiteral("${profile_save_ok}")
                              : QStringLiteral("${profile_create_error}"));
}

void ProfileController::LoadSenceConfigFromFile() {
    LogPrint("%s\n", "EqualizerManager::LoadSenceConfigFromFile");
    const QString path = ChooseFile(false, ProfileKind::Scene);
    if (path.isEmpty()) return;
    if (Refused(ProfileKind::Scene, ReadSceneProfileFile(LocalPath(path), Model().current))) return;
    if (!Link().IsConnected()) {
        // Shown as an edit made with no unit: the next connection offers to
        // write it to the unit.
        ShowModel(false);
        return;
    }
    // The worker gets a copy of the scene, so the window thread may go on changing the model
    // during the push.
    const SceneConfig scene = Model().current;
    ui::post(&Window(), WM_SHOW_LOADING);
    StartWorker("SetCurSceneThread start!\n", "SetCurSceneThread end!\n", [this, scene] {
        FinishPush(SetReadCurProfileToMCU(Link(), scene, Progress()), false);
    });
}

void ProfileController::LoadWholeConfigFromFile() {
    LogPrint("%s\n", "EqualizerManager::LoadWholeConfigFromFile");
    const QString path = ChooseFile(false, ProfileKind::Whole);
    if (path.isEmpty()) return;
    ControllerModel& m = Model();
    // A whole read fills the current scene, the stored scenes and their names in the model at
    // once.
    if (Refused(ProfileKind::Whole,
                ReadWholeProfileFile(LocalPath(path), m.current, m.stored, m.sceneNames)))
        return;
    if (!Link().IsConnected()) {
        ShowModel(false);
        ShowMessage(&Window(), QStringLiteral("${profile_whole_offline}"));
        return;
    }
    // An immutable snapshot the worker reads while the window thread keeps the live model; the
    // lambda holds only a shared pointer to it.
    auto model = std::make_shared<const ControllerModel>(m);
    ui::post(&Window(), WM_SHOW_LOADING);
    StartWorker("SetWholeProfileThread start!\n", "SetWholeProfileThread end!\n", [this, model] {
        FinishPush(SetReadWholeProfileToMCU(Link(), *model, Progress()), true);
    });
}

void ProfileController::SaveWholeConfigToFile() {
    LogPrint("%s\n", "EqualizerManager::SaveWholeConfigToFile");
    // Checked before the dialog, so no path is asked for when it could not be used.
    if (!Link().IsConnected()) {
        // The whole configuration is the unit's: its stored scenes live there.
        ShowMessage(&Window(), QStringLiteral("${profile_needs_unit}"));
        return;
    }
    const QString path = ChooseFile(true, ProfileKind::Whole);
    if (path.isEmpty()) return;
    // Band counts are taken from the model on the window thread before the worker starts.
    const auto bandCounts = BandCounts(Model().current);
    ui::post(&Window(), WM_SHOW_LOADING);
    StartWorker(
        "SaveWholeSceneThread start!\n", "SaveWholeSceneThread end!\n", [this, path, bandCounts] {
            const WholeReadResult read = ReadWholeUnit(Link(), bandCounts, Progress());
            // The tally sums both reads, e.g. stored 40 of 40 and current 9 of 10 give 49 of 50.
            RequestTally tally = read.stored;
            tally.requested += read.current.tally.requested;
            tally.answered += read.current.tally.answered;
            tally.unitLost = read.unitLost;
            // Only a complete read is the unit's configuration.
            ProfileOutcome outcome = ProfileOutcome::ReadIncomplete;
            // An incomplete read writes no file and reports ReadIncomplete with the counts.
            if (read.Complete()) {
                // Queued behind every reply the read posted: the model holds them all.
                ui::runOnWindowThread([this, &path, &outcome] {
                    const ControllerModel& m = Model();
                    outcome = WriteWholeProfileFile(m.current, m.stored, m.sceneNames,
                                                    LocalPath(path)) == ProfileWriteResult::Ok
                                  ? ProfileOutcome::Saved
                                  : ProfileOutcome::SaveFailed;
                });
            }
            // The busy window is hidden before the outcome is posted, so the message appears
            // without it.
            ui::post(&Window(), WM_HIDE_LOADING);
            PostOutcome(outcome, tally);
        });
}

// --- window-thread helpers ----------------------------------------------------------------------

QString ProfileController::ChooseFile(bool save, ProfileKind kind) {
    const bool chinese = ui::language() == QLatin1String(ui::kLanguageChinese);
    const QString filter = ProfileFileFilter(kind, chinese);
    // Both dialogs open in the process's current directory.
    const QString dir = QDir::currentPath();
    QString path;
    if (save) {
        const QString title = kind == ProfileKind::Scene ? QStringLiteral("${save_file}")
                                                         : QStringLiteral("${save_whole}");
        // Only save paths get the default extension; open paths are taken as chosen.
        path = WithProfileExtension(ui::chooseSaveFile(&Window(), title, dir, filter), kind);
    } else {
        const QString title = kind == ProfileKind::Scene ? QStringLiteral("${load_file}")
                                                         : QStringLiteral("${load_whole}");
        path = ui::chooseOpenFile(&Window(), title, dir, filter);
    }
    if (!path.isEmpty())
        LogPrint(save ? "GetSaveFileName %s ok\n" : "GetOpenFileName %s ok\n",
                 path.toUtf8().constData());
    return path;
}

bool ProfileController::Refused(ProfileKind kind, ProfileReadResult result) {
    // Returns true, after the message and log line, when the read failed, so callers stop.
    if (result == ProfileReadResult::Ok) return false;
    ShowMessage(&Window(), QString::fromLatin1(ProfileReadMessage(kind, result)));
    LogPrint("read profile file error! error1\n");
    return true;
}

void ProfileController::ShowModel(bool asBaseline) {
    // asBaseline is true after a push, when the unit holds what is shown, and false for a load
    // with no unit.
    owner_.connection_.ShowModel(asBaseline);
}

// --- the worker ---------------------------------------------------------------------------------

void ProfileController::StartWorker(const char* startLog, const char* endLog,
                                    std::function<void()> body) {
    // Waiting for the previous worker first keeps it from seeing cancel_ cleared while it still
    // runs.
    JoinWorker();
    {
        std::lock_guard<std::mutex> lock(cancelMutex_);
        cancel_ = false;
    }
    worker_.Start(startLog, [endLog, body = std::move(body)] {
        body();
        // The end line is logged after the body, including its outcome posting.
        LogPrint("%s", endLog);
    });
}

ProgressFn ProfileController::Progress() {
    CMainWnd* wnd = &Window();
    // Posts only when the whole percent changes or the work is done: with a total of 1000, done 1
    // posts 0 %, done 2 to 9 are skipped and done 10 posts 1 %.
    return [wnd, lastPercent = -1](int done, int total) mutable {
        if (total <= 0) return;
        const int percent = int(int64_t(done) * 100 / total);
        if (percent == lastPercent && done < total) return;
        lastPercent = percent;
        ui::post(wnd, WM_PROFILE_PROGRESS, uintptr_t(std::max(done, 0)), intptr_t(total));
    };
}

void ProfileController::FinishPush(const RequestTally& tally, bool whole) {
    // The model holds the profile whatever the unit took: the window shows it.
    ui::runOnWindowThread([this, &tally, whole] {
        if (shuttingDown_) return;
        // The valid mask is set only when every request of a whole push was answered.
        if (whole && tally.Complete()) Model().sceneValidMask = kAllScenesValid;
        ShowModel(true);
    });
    // The unit writes the stored scenes to its flash after a whole push.
    if (whole && !tally.unitLost) {
        ui::post(&Window(), WM_PROFILE_STORING);
        // The result is not used: the wait simply ends at the timeout, a disconnect or
        // cancellation.
        FlashWait(owner_.timing_.wholePushCloseMs);
    }
    ui::post(&Window(), WM_HIDE_LOADING);
    // A lost unit takes precedence over completion when the outcome is chosen.
    const ProfileOutcome outcome = tally.unitLost     ? ProfileOutcome::PushUnitLost
                                   : tally.Complete() ? ProfileOutcome::Pushed
                                                      : ProfileOutcome::PushIncomplete;
    PostOutcome(outcome, tally);
}

// Returns true only when the full time passes with the unit connected and no cancellation. The
// connection is checked at least every 100 ms, e.g. about 30 checks for 3000 ms. wait_for releases
// the mutex while waiting, so Shutdown can set cancel_.
bool ProfileController::FlashWait(int ms) {
    const long long end = TickMs() + ms;
    std::unique_lock<std::mutex> lock(cancelMutex_);
    while (!cancel_) {
        const long long left = end - TickMs();
        if (left <= 0) return true;
        if (!Link().IsConnected()) return false;
        cancelCv_.wait_for(lock,
                           std::chrono::milliseconds(std::min<long long>(left, kFlashWaitSliceMs)));
    }
    return false;
}

void ProfileController::PostOutcome(ProfileOutcome outcome, const RequestTally& tally) {
    ui::post(&Window(), WM_PROFILE_OUTCOME, uintptr_t(outcome), PackCounts(tally));
}

void ProfileController::JoinWorker() {
    worker_.Join();
}

void ProfileController::Shutdown() {
    // Marks shutdown so OnProfileMessage and FinishPush stop showing messages and refreshing.
    shuttingDown_ = true;
    {
        std::lock_guard<std::mutex> lock(cancelMutex_);
        cancel_ = true;
    }
    // Notifying after the lock is released wakes FlashWait at once instead of at the end of its
    // slice.
    cancelCv_.notify_all();
}
