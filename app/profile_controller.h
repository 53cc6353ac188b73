#pragma once

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "app/mainwnd.h"
#include "app/window_worker.h"
#include "control/profile_push.h"
#include "presets/profile_reader.h"

class DeviceLink;
class EqualizerManager;
struct ControllerModel;

// Messages the profile workers post to the main window (beside the
// connection's, app/connection_controller.h); EqualizerManager hands them to
// ProfileController::OnProfileMessage.
enum : uint32_t {
    WM_PROFILE_PROGRESS = 1320,  // wParam done, lParam total: the busy window's count
    WM_PROFILE_STORING = 1321,   // the unit writes its flash: the busy window says so
    WM_PROFILE_OUTCOME = 1322,   // wParam ProfileOutcome, lParam answered << 16 | requested
};

// How a worker's run ended, as the window tells the user.
enum class ProfileOutcome : uintptr_t {
    Pushed,          // every command answered: nothing to say
    PushIncomplete,  // commands went unanswered
    PushUnitLost,    // the unit went away during the push
    Saved,           // the whole configuration was read and written to its file
    SaveFailed,      // read, but the file could not be written
    ReadIncomplete,  // the unit's read was not complete: no file written
};

// The file dialogs' filter of a profile kind, in Qt's form ("Name(*.ext);;…"),
// the kind's own filter first; Chinese texts when `chinese`, else English.
QString ProfileFileFilter(ProfileKind kind, bool chinese);
// A typed name without an extension gets the kind's (".spf", ".wpf").
QString WithProfileExtension(const QString& path, ProfileKind kind);

// Profile files in the desktop tool: the scene menu's four file operations.
// The dialogs, the file reads and writes and the messages run on the window
// thread; pushing a loaded profile to the unit and reading the whole unit for
// a save run on a worker behind the busy window, which shows how far it has
// got. A worker hands its window-side steps over in order (the refresh
// through runOnWindowThread, the rest as posted messages). Owned by
// EqualizerManager, whose window, model, link and timing it works on.
class ProfileController {
  public:
    explicit ProfileController(EqualizerManager& owner) : owner_(owner) {}
    ProfileController(const ProfileController&) = delete;
    ProfileController& operator=(const ProfileController&) = delete;

    // LoadFile, SaveFile, LoadWhole, SaveWhole; false for any other route.
    bool OnMenu(MenuRoute route);
    // The workers' messages; true when `msg` was one of them.
    bool OnProfileMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam);

    // --- operations (see EqualizerManager) ---
    void LoadSenceConfigFromFile();
    void SaveSenceConfigToFile();
    void LoadWholeConfigFromFile();
    void SaveWholeConfigToFile();

    bool WorkerRunning() const { return worker_.Running(); }
    // Waits for the worker to end, handling the window's events meanwhile
    // (the worker hands its steps to the window thread).
    void JoinWorker();
    // Ends the worker's wait for the unit's flash and shows no more of its
    // messages; the owner then closes the link (which ends a push or a read)
    // and joins the worker.
    void Shutdown();

    // The busy window's count, posted only when its percentage moves; any
    // worker that runs a push or a read behind the main window's busy window
    // may report through it.
    ProgressFn Progress();

  private:
    CMainWnd& Window() const;
    ControllerModel& Model() const;
    DeviceLink& Link() const;
    // The open or save dialog of `kind`; empty when cancelled.
    QString ChooseFile(bool save, ProfileKind kind);
    // Shows the reader's message of a refused file; true when it was refused.
    bool Refused(ProfileKind kind, ProfileReadResult result);
    // Every control from the model; `asBaseline` as ConnectionController::ShowModel.
    void ShowModel(bool asBaseline);
    // One worker at a time: a new one waits for the last.
    void StartWorker(const char* startLog, const char* endLog, std::function<void()> body);
    // The push's tail on the worker: the window from the model, and what
    // the user is told.
    void FinishPush(const RequestTally& tally, bool whole);
    // Waits `ms` unless the unit goes away or the controller shuts down;
    // false when cut short.
    bool FlashWait(int ms);
    void PostOutcome(ProfileOutcome outcome, const RequestTally& tally);

    EqualizerManager& owner_;
    WindowWorker worker_;
    std::mutex cancelMutex_;
    std::condition_variable cancelCv_;
    bool cancel_ = false;  // under cancelMutex_
    bool shuttingDown_ = false;
};
