#pragma once

// What the help parts share beyond one object: the one help engine, the
// remembered frame of the help window (in memory only), and the help error
// dialogs through which every help error reaches the user.

#include <QString>

namespace TomewiseGlobals {

// The one help engine, Tomewise, is declared with its class (TomewiseEngine.h).

// The frame of the help window last deactivated or closed, screen points.
inline int TWHelpTop = 0;
inline int TWHelpLeft = 0;
inline int TWHelpWidth = 0;
inline int TWHelpHeight = 0;

inline const QString kTWErrorHeadline = QStringLiteral("The Help System encounted a problem.");
inline const QString kTWViewerErrorHeadline = QStringLiteral("The Help System's HTML Viewer encounted a problem.");

// A beep, then a modal caution dialog with the fixed headline, the
// explanation and one button; returns when it is dismissed.
void TWError(const QString& explanation);
// The same for an error the HTML view reports: "HTMLViewer.Error (code): text".
void TWViewerError(int code, const QString& text);
bool TWViewerStatus(bool available);
void TWClosed();
void TWPrint();

// The modal caution dialog itself; tests install a recorder.
class HelpDialogs {
public:
    virtual ~HelpDialogs() = default;
    virtual void caution(const QString& headline, const QString& explanation) = 0;
};
// nullptr restores the real dialog. The caller keeps ownership.
void setHelpDialogs(HelpDialogs* dialogs);

}  // namespace TomewiseGlobals
