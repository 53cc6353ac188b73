#include "app/scene_controller.h"

#include <QPointer>
#include <array>

#include "app/equalizer_manager.h"
#include "app/scene_wnd.h"
#include "base/log.h"
#include "control/read_back.h"
#include "control/scene_names.h"
#include "device/command.h"
#include "panels/dialogs.h"
#include "ui/language.h"
#include "ui/modal.h"
#include "ui/post.h"
#include "ui/thread.h"

// The scene window's operations and their workers.

namespace se = scene_edits;

namespace {

QString NameText(const SceneName& name) {
    return QString::fromStdU16String(se::NameUnits(name));
}

// A yes/no question over the scene window.
bool Ask(QWidget* owner, const QString& text) {
    MsgButtons buttons;
    buttons.count = 2;
    return ShowMessageButtons(owner, QStringLiteral("${tips}"), text, buttons) == ui::kCloseConfirm;
}

QString Format(const char* key, const QVariantList& args) {
    return ui::formatText(ui::resolve(QString::fromLatin1(key)), args);
}

}  // namespace

bool SceneController::OnMenu(MenuRoute route) {
    switch (route) {
        case MenuRoute::LoadScene:
            LoadSenceConfigFromDSP();
            return true;
        case MenuRoute::SaveAsScene:
            SaveSenceConfigToDSP();
            return true;
        case MenuRoute::DeleteScene:
            DeleteDSPSenceConfig();
            return true;
        default:
            return false;
    }
}

// --- the window ---------------------------------------------------------------------------------

void SceneController::LoadSenceConfigFromDSP() {
    LogPrint("%s\n", "EqualizerManager::LoadSenceConfigFromDSP");
    Open(SceneMode::Load);
}

void SceneController::SaveSenceConfigToDSP() {
    LogPrint("%s\n", "EqualizerManager::SaveSenceConfigToDSP");
    Open(SceneMode::Save);
}

void SceneController::DeleteDSPSenceConfig() {
    LogPrint("%s\n", "EqualizerManager::DeleteDSPSenceConfig");
    Open(SceneMode::Delete);
}

void SceneController::Open(SceneMode mode) {
    if (wnd_ != nullptr) return;  // one scene window at a time
    CMainWnd& main = owner_.window_;
    // On the heap for one run: the main window is its parent while it runs.
    auto* wnd = new CSceneWnd(*this);
    QPointer<CSceneWnd> guard(wnd);
    wnd_ = wnd;
    wnd->ApplyDisplayScale(main.scaleValue());
    wnd->SetMode(mode);
    if (sceneId_ > 0) wnd->HighlightRow(se::RowOfScene(sceneId_));
    wnd->bindTarget(Target::Scene);
    // Queued, as every window-side request: the window thread never waits
    // for the unit. The answer (WM_SCENE_ID) highlights the current scene.
    owner_.link().Submit(dspcmd::Get_Scene_Id(), false);
    wnd->ShowNames(owner_.model());
    wnd->runModal(&main);
    wnd_ = nullptr;
    if (guard) ui::unbindTarget(Target::Scene, guard.data());
    delete guard.data();
}

void SceneController::Choose(int row, bool activated) {
    if (wnd_ == nullptr) return;
    const int scene = se::SceneOfRow(row);
    if (scene == 0) return;
    switch (wnd_->mode()) {
        case SceneMode::Save:
            LogPrint("SENCE_SAVE id = %d\n", row);
            if (SaveSence(scene) || activated) UpdateCurrentScene(row);
            return;
        case SceneMode::Load:
            LogPrint("SENCE_LOAD id = %d\n", row);
            LoadSence(scene);
            if (activated) UpdateCurrentScene(row);
            return;
        case SceneMode::Delete:
            LogPrint("SENCE_DELETE id = %d\n", row);
            DeleteSence(scene);
            return;
    }
}

void SceneController::UpdateCurrentScene(int row) {
    LogPrint("UpdateCurrentScene %d\n", row);
    if (wnd_ != nullptr) wnd_->HighlightRow(row);
}

// --- load
// -----------------------------------------------------------------------------------------

void SceneController::LoadSence(int n) {
    LogPrint("LoadSence\n");
    if (wnd_ == nullptr) return;
    const SceneName name = se::NameOf(owner_.model(), n);
    const QString question = se::IsEmptyName(name)
                                 ? Format("${load_scene_tips2}", {n})
                                 : Format("${load_scene_tips1}", {n, NameText(name)});
    if (!Ask(wnd_, question)) return;
    ui::Window* target = wnd_;
    ui::post(target, WM_SHOW_LOADING);
    sceneId_ = n;
    // The worker never reads the model: the band counts go with it.
    const auto bandCounts = BandCounts(owner_.model().current);
    DeviceLink& link = owner_.link();
    worker_.Start("LoadSenceThread start!\n", [this, &link, target, n, bandCounts] {
        // Nothing queued may slip between the recall and the read-back.
        link.DisableQueue();
        link.ReadScene(uint8_t(n), 0);
        // Its reports reach the main window, which applies and shows them.
        ReadBackResult result;
        PC_UI_Status_Init(link, bandCounts, &result);
        // Behind those reports on the window thread.
        ui::runOnWindowThread([this] { RefreshAfterLoad(); });
        link.EnableQueue();
        ui::post(target, WM_HIDE_LOADING);
        // A unit that stayed but left requests unanswered has settings the
        // window does not show; one that went away is told as a removal.
        if (result.outcome == ReadBackOutcome::Incomplete && !result.unitLost)
            ShowMessage(&owner_.window_, QStringLiteral("${readback_incomplete}"));
        LogPrint("LoadSenceThread end!\n");
    });
}

void SceneController::RefreshAfterLoad() {
    if (shuttingDown_) return;
    // ShowModel relabels the channels from their speaker types (clearing the
    // speaker marks), rebuilds every curve with its channel's EQ bypass and
    // refreshes the editing panel and the curve editor (UpdateEqualizer(-1)).
    owner_.ShowModel();
}

// --- save
// -----------------------------------------------------------------------------------------

bool SceneController::SaveSence(int n) {
    LogPrint("SaveSence\n");
    if (wnd_ == nullptr) return false;
    std::array<uint8_t, kSceneNameBytes> outgoing{};
    ControllerModel& model = owner_.model();
    const SceneName previous = se::NameOf(model, n);
    if (!se::IsEmptyName(previous) && !Ask(wnd_, Format("${save_scene_overwrite}", {n})))
        return false;
    QString entered = NameText(previous);
    if (ShowNameEntry(wnd_, entered, se::kNameUnits, QStringLiteral("${save_as_scene}"),
                      QStringLiteral("${input_scene_name}")) != ui::kCloseConfirm)
        return false;
    const SceneName name = se::NameFromUnits(entered.toStdU16String());
    SceneNameToCodepage(name, outgoing);
    const se::NameResult named = se::NameScene(model, n, name);
    if (!named.accepted) {
        // The scene keeps its previous name; nothing is sent.
        LogPrint("scene name used by scene %d already\n", named.clashScene);
        ShowMessage(wnd_,
                    Format("${same_name_tips}", {NameText(name), named.clashScene,
                                                 NameText(se::NameOf(model, named.clashScene))}));
        return false;
    }
    wnd_->ShowName(se::RowOfScene(n), name);
    ui::Window* target = wnd_;
    ui::post(target, WM_SHOW_LOADING);
    sceneId_ = n;
    saveAcknowledged_ = false;
    DeviceLink& link = owner_.link();
    worker_.Start("SaveSenceThread start!\n", [&link, target, n, outgoing] {
        link.SetSceneName(uint8_t(n), reinterpret_cast<const char*>(outgoing.data()),
                          outgoing.size());
        link.SaveScene(uint8_t(n), 0);
        ui::post(target, WM_HIDE_LOADING);
        ui::post(target, WM_SCENE_SAVE_DONE, uintptr_t(n));
        LogPrint("SaveSenceThread end!\n");
    });
    return true;
}

void SceneController::OnSaveAcknowledged(int scene) {
    if (wnd_ == nullptr) return;
    saveAcknowledged_ = true;
    wnd_->Loading().Hide();
    se::MarkSaved(owner_.model(), scene);
    ShowMessage(wnd_, QStringLiteral("${save_scene_ok}"));
}

// --- delete
// ---------------------------------------------------------------------------------------

void SceneController::DeleteSence(int n) {
    LogPrint("DeleteSence\n");
    if (wnd_ == nullptr) return;
    ui::Window* target = wnd_;
    ui::post(target, WM_SHOW_LOADING);
    sceneId_ = n;
    se::ClearName(owner_.model(), n);
    wnd_->ShowNames(owner_.model());
    deleteAcknowledged_ = false;
    DeviceLink& link = owner_.link();
    worker_.Start("DeleteSenceThread start!\n", [&link, target, n] {
        // Waits the link's flash time for the unit's answer at most.
        link.DeleteScene(uint8_t(n));
        ui::post(target, WM_SCENE_DELETE_DONE, uintptr_t(n));
        LogPrint("DeleteSenceThread end!\n");
    });
}

void SceneController::OnDeleteAcknowledged(int scene) {
    if (wnd_ == nullptr) return;
    deleteAcknowledged_ = true;
    se::MarkDeleted(owner_.model(), scene);
    wnd_->Loading().Hide();
}

void SceneController::OnSaveDone(int scene) {
    // The acknowledgement was read by the save command itself, so it is
    // handled before this.
    if (wnd_ == nullptr || saveAcknowledged_) return;
    LogPrint("the unit did not confirm saving scene %d\n", scene);
    ShowMessage(wnd_, QStringLiteral("${save_scene_unconfirmed}"));
}

void SceneController::OnDeleteDone(int scene) {
    // The acknowledgement, when the unit sent one, was read before the
    // command came back and is handled already.
    if (wnd_ == nullptr || deleteAcknowledged_) return;
    LogPrint("the unit did not confirm deleting scene %d\n", scene);
    wnd_->Loading().Hide();
    ShowMessage(wnd_, QStringLiteral("${delete_scene_unconfirmed}"));
}

// --- the current scene
// ----------------------------------------------------------------------------

void SceneController::OnSceneId(int value) {
    sceneId_ = value;
    LogPrint("FLASH_SCENE_ID/mSceneId %d\n", sceneId_);
    if (value > 0 && se::RowOfScene(value) >= 0) UpdateCurrentScene(value - 1);
}

// --- the worker
// -----------------------------------------------------------------------------------

void SceneController::JoinWorker() {
    worker_.Join();
}

void SceneController::Shutdown() {
    shuttingDown_ = true;
    JoinWorker();
}
