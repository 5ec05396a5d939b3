/*
 * Reports help errors to the user with a beep and a caution, which goes to the installed
 * HelpDialogs or else to a message box.
 */
#include "help/engine/TomewiseGlobals.h"

#include "help/engine/TomewiseEngine.h"
#include "platform/Effects.h"

#include <QApplication>
#include <QMessageBox>

namespace TomewiseGlobals {

namespace {

class BoxDialogs : public HelpDialogs {
public:
    void caution(const QString& headline, const QString& explanation) override
    {
        QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), headline, QMessageBox::Ok);
        box.setInformativeText(explanation);
        box.exec();
    }
};

// Not owned: an installed object must outlive its use here, or be taken out with
// setHelpDialogs(nullptr) first.
HelpDialogs* g_dialogs = nullptr;

// The choice is made at each error, so a newly installed object serves from the next one on.
HelpDialogs& dialogs()
{
    static BoxDialogs real;
    return g_dialogs ? *g_dialogs : real;
}

}  // namespace

void setHelpDialogs(HelpDialogs* d) { g_dialogs = d; }

void TWError(const QString& explanation)
{
    platform::Beep();
    dialogs().caution(kTWErrorHeadline, explanation);
}

void TWViewerError(int code, const QString& text)
{
    platform::Beep();
    dialogs().caution(kTWViewerErrorHeadline, "HTMLViewer.Error (" + QString::number(code) + "): " + text);
}

bool TWViewerStatus(bool available) { return available; }
void TWClosed() {}
void TWPrint() {}

}  // namespace TomewiseGlobals
