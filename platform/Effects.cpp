/*
 * Sends message boxes, the beep and desktop opening to one replaceable object: the installed one,
 * else a desktop one built on first use. OpenWithDesktop reports a refusal through that same
 * route, so an installed recorder sees both the attempt and the message.
 */
#include "platform/Effects.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>

namespace platform {

namespace {

class DesktopEffects : public Effects {
public:
    void msgBox(const QString& text) override { show(QMessageBox::NoIcon, text); }
    void questionBox(const QString& text) override { show(QMessageBox::Question, text); }
    void beep() override { QApplication::beep(); }
    bool openWithDesktop(const QUrl& url) override { return QDesktopServices::openUrl(url); }

private:
    static void show(QMessageBox::Icon icon, const QString& text)
    {
        QMessageBox box(icon, QApplication::applicationName(), text, QMessageBox::Ok, QApplication::activeWindow());
        // Runs a nested event loop, so timers and other events are still handled before this
        // returns.
        box.exec();
    }
};

Effects* g_effects = nullptr;

}  // namespace

Effects& effects()
{
    static DesktopEffects desktop;
    return g_effects ? *g_effects : desktop;
}

QString notOpenedText(const QUrl& url)
{
    // A local file is named by its plain path, without the file: scheme.
    const QString what = url.isLocalFile() ? "the file " + url.toLocalFile() : url.toString();
    return "Could not open " + what + ": no application on this computer is set to open it.";
}

bool OpenWithDesktop(const QUrl& url)
{
    if (effects().openWithDesktop(url))
        return true;
    MsgBox(notOpenedText(url));
    return false;
}

void setEffects(Effects* e) { g_effects = e; }
Effects* installedEffects() { return g_effects; }

}  // namespace platform
