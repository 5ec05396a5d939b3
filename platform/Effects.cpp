#include "platform/Effects.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>

namespace platform {

namespace {

class DesktopEffects : public Effects {
public:
    void msgBox(const QString& text) override
    {
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    }
    void beep() override { QApplication::beep(); }
    bool openWithDesktop(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

Effects* g_effects = nullptr;

}  // namespace

Effects& effects()
{
    static DesktopEffects desktop;
    return g_effects ? *g_effects : desktop;
}

void setEffects(Effects* e) { g_effects = e; }
Effects* installedEffects() { return g_effects; }

}  // namespace platform
