// The program's entry: the application object's Open step runs before any
// window exists, fixing the help folder and making the help engine, whose
// construction makes and opens the main window; then the event loop runs.
#include "core/App.h"
#include "ftp/FtpOperations.h"
#include "ftp/core/FTP.h"
#include "help/engine/TomewiseEngine.h"
#include "help/viewer/TomewiseViewer.h"
#include "platform/Quit.h"
#include "ui/main/Window1.h"

#include <QApplication>
#include <QMessageBox>
#include <QStyleFactory>

#include <exception>

namespace {

// An exception that escapes an event handler is reported, then the program ends.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            QMessageBox::critical(nullptr, applicationName(),
                                  QString("An unexpected error ended the program: %1").arg(e.what()));
            std::exit(1);
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    FTP::ignoreFileSizeSignal();
    GuardedApplication app(argc, argv);
    QApplication::setApplicationName("QM27DT Utility");
    QApplication::setApplicationVersion(QM27DT_VERSION);
    QApplication::setStyle(QStyleFactory::create("Fusion"));

    installFtpOperations();
    Window1::wireHelpEngine();
    TomewiseViewer::registerWithEngine();
    App::setEngineMaker([] { TomewiseGlobals::Tomewise = std::make_unique<TomewiseEngine>(); });
    App::instance().Event_Open();
    if (platform::quitRequested())
        return 0;
    // The default-window step: finds the window the engine made.
    Window1::instance();
    return app.exec();
}
