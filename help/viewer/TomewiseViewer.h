#pragma once

// The help window.

#include "help/engine/HelpViewer.h"

#include <QMainWindow>

class QTextBrowser;

class TomewiseViewer : public QMainWindow, public HelpViewer {
    Q_OBJECT
public:
    TomewiseViewer();

    // Makes the engine open this window for its help requests.
    static void registerWithEngine();

    void takeSettings(const HelpSettings& settings) override;
    void setTitle(const QString& title) override;
    void CustomizeHelp() override;
    bool StartError() const override { return m_StartError; }
    void Show() override;
    void OpenPage(const QString& page) override;
    void OpenSearch(const QString& text) override;
    void setFrame(int top, int left, int width, int height) override;
    void Close() override;
    QWidget* widget() override { return this; }

private:
    HelpSettings m_settings;
    bool m_StartError = false;
    QTextBrowser* m_view = nullptr;
};
