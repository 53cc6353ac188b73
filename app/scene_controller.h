#pragma once

#include "app/mainwnd.h"
#include "app/window_worker.h"
#include "control/scene_edits.h"

class CSceneWnd;
class EqualizerManager;

// The scenes stored in the unit's flash, from the scene menu: load one into
// the unit's current configuration, save the current configuration as one
// under a name, delete one. All three open the scene window (CSceneWnd) in
// their mode over the main window and run it modally; the unit's commands
// go out on a worker behind the window's busy window. The rules (which row,
// which name) are control/scene_edits.h. Window thread unless stated; owned
// by EqualizerManager, whose window, model, link and timing it works on.
class SceneController {
  public:
    using SceneMode = scene_edits::SceneMode;

    explicit SceneController(EqualizerManager& owner) : owner_(owner) {}
    SceneController(const SceneController&) = delete;
    SceneController& operator=(const SceneController&) = delete;

    // The scene menu's load, save-as and delete items; false for any other.
    bool OnMenu(MenuRoute route);

    // --- operations (frozen names) ---
    void LoadSenceConfigFromDSP();
    void SaveSenceConfigToDSP();
    void DeleteDSPSenceConfig();
    // Row `row` of the open window chosen by a double click (`activated`) or
    // the confirm button; nothing for no row or one past the tenth.
    void Choose(int row, bool activated);
    void UpdateCurrentScene(int row);
    // Asks, then makes stored scene n the unit's current configuration and
    // reads the unit back.
    void LoadSence(int n);
    // Asks (overwrite, name), then names and stores the current
    // configuration as scene n; false when the user or the name check
    // stopped it.
    bool SaveSence(int n);
    // Clears scene n's name at once and deletes it in the unit.
    void DeleteSence(int n);

    // --- the open window's messages ---
    void OnSaveAcknowledged(int scene);
    void OnDeleteAcknowledged(int scene);
    // The delete worker's command came back; without the unit's
    // acknowledgement the busy window goes and the user is told.
    void OnDeleteDone(int scene);
    // The same for a save: a save the unit never acknowledged is told.
    void OnSaveDone(int scene);
    void OnSceneId(int value);

    // --- state ---
    // The scene the unit reports as current (0 none), or the one the user
    // last loaded, saved or deleted.
    int sceneId() const { return sceneId_; }
    CSceneWnd* window() const { return wnd_; }
    bool WorkerRunning() const { return worker_.Running(); }
    // Waits for the worker to end, handling the window's events meanwhile
    // (its window-side step runs there).
    void JoinWorker();
    // The program ends: the worker's window-side step is skipped from now on.
    void Shutdown();

  private:
    void Open(SceneMode mode);
    // After a load: every control from the model, the curves with each
    // channel's EQ bypass, the curve editor.
    void RefreshAfterLoad();

    EqualizerManager& owner_;
    CSceneWnd* wnd_ = nullptr;  // the window while it runs
    int sceneId_ = 0;
    bool deleteAcknowledged_ = false;
    bool saveAcknowledged_ = false;
    bool shuttingDown_ = false;
    WindowWorker worker_;
};
