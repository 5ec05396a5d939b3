/*
 * Keeps one set of callbacks into the main window and forwards the secondary windows' reads and
 * writes to it.
 */
#include "ui/dialogs/MainWindowHooks.h"

namespace dialogs {

namespace {
MainWindowHooks g_hooks;
// Only compared, never dereferenced, so a window may pass its own address while it is being
// destroyed.
const void* g_owner = nullptr;
}  // namespace

void setMainWindowHooks(MainWindowHooks hooks, const void* owner)
{
    g_hooks = std::move(hooks);
    g_owner = owner;
}

void clearMainWindowHooks(const void* owner)
{
    if (owner != g_owner)
        return;
    // Also drops whatever the callbacks captured, so none of them can run after their owner has
    // gone.
    g_hooks = {};
    g_owner = nullptr;
}

// Calling an empty std::function throws, so each forwarder tests its callback first.
bool mainAgreed() { return g_hooks.agreed && g_hooks.agreed(); }

void setMainAgreed(bool on)
{
    if (g_hooks.setAgreed)
        g_hooks.setAgreed(on);
}

void setMainYesResponse(bool on)
{
    if (g_hooks.setYesResponse)
        g_hooks.setYesResponse(on);
}

QString mainMacroLabel(int index) { return g_hooks.macroLabel ? g_hooks.macroLabel(index) : QString(); }
QString mainMacroCommand(int index) { return g_hooks.macroCommand ? g_hooks.macroCommand(index) : QString(); }

void setMainMacro(int index, const QString& label, const QString& command)
{
    if (g_hooks.setMacro)
        g_hooks.setMacro(index, label, command);
}

bool showMainReleaseNotes() { return g_hooks.showReleaseNotes && g_hooks.showReleaseNotes(); }

QRect mainShownFrame() { return g_hooks.shownFrame ? g_hooks.shownFrame() : QRect(); }

}  // namespace dialogs
