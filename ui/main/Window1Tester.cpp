// Stubs until this area is built.
#include "ui/main/Window1.h"

#include <QTabWidget>

void Window1::TabPanel1_Change() { Globals::m_TabPanel = TabPanel1->currentIndex(); }
bool Window1::TesterField_KeyDown(QKeyEvent*) { return false; }
void Window1::EditMacrosButton_Action() {}
void Window1::ClearTextButton_Action() {}
void Window1::CommandMacroButton_Action(int) {}
void Window1::Serial1_DataAvailable() {}
void Window1::ProcessCommandMacro(int) {}
