#pragma once

#include <QString>
#include <functional>

#include "app/mainwnd.h"
#include "app/window_worker.h"
#include "control/edit_result.h"

class ChannelStripController;
class EqualizerManager;
struct ControllerModel;

// The window side of the output configuration: speaker types and their menu,
// bridging, link groups, lock, link, output reset and the factory default. It
// asks the questions, turns the answers and the clicks into the operations of
// control/output_edits.h, sends their commands through the link and refreshes
// what they name (the strips' part through the strip controller). Bridging,
// output reset and the factory default run on a worker behind the busy
// window: the edit itself runs on the window thread, the worker sends its
// commands and waits for the queue. Owned by EqualizerManager.
class OutputConfigController {
  public:
    OutputConfigController(EqualizerManager& owner, ChannelStripController& strip)
        : owner_(owner), strip_(strip) {}
    OutputConfigController(const OutputConfigController&) = delete;
    OutputConfigController& operator=(const OutputConfigController&) = delete;

    // Menu clicks of the output-type and link-group menus and the factory default.
    void OnMenu(MenuRoute route, const ui::MenuClick& click, int channel);
    // Bridge switches, lock, link, link-group reset, output reset. True when handled.
    bool OnOutputNotify(const RouteTarget& target, const ui::Notify& n);

    // Refreshes what an edit names, the strips' part last.
    void Show(const EditResult& r);

    // --- operations (see EqualizerManager) ---
    void PrepareOutputMenu(ui::PopupMenu& menu, int channel);
    void SetBridge(int pair, bool on);
    void SetLinkGroup(int channel, int group);
    void SetDelayLinkGroup(int channel, int group);
    void ResetLinkGroups();
    void SetOutpuLock();
    void SetOutputLink();
    void SetOutputReset();
    void ResetMcuFactoryDefault();

    bool WorkerRunning() const { return worker_.Running(); }
    // Waits for the worker to end, handling the window's events meanwhile
    // (the worker hands its edit to the window thread).
    void JoinWorker();

    // --- refreshes ---
    void ShowChannelTypes();
    void ShowBridge();
    void ShowLinkGroups();
    void ShowLink();
    void ShowLock();

  private:
    CMainWnd& Window() const;
    ControllerModel& Model() const;
    void Commit(const EditResult& r);
    // One worker at a time: a new one waits for the last.
    void StartWorker(const char* startLog, std::function<void()> body);
    // On the worker: the edit on the window thread (model and refresh), then
    // its commands, then the wait for the queue, then the busy window goes.
    void RunEditOnWorker(const std::function<EditResult()>& edit, int idleChecks);
    void WaitQueueIdle(int maxChecks);

    EqualizerManager& owner_;
    ChannelStripController& strip_;
    WindowWorker worker_;
};
