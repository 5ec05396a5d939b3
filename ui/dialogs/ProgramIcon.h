#pragma once

// The program icon the message, question and about windows show: the picture
// "icon-48.png" with the transparency of "icon-48-mask.png" (black shows the
// icon, white hides it), both in the Resources folder beside the help folder.
// Read once and shared; retried on each use while it is missing.

#include <QPixmap>
#include <QString>

namespace dialogs {

// The program icon, or a null pixmap when its file is missing or unreadable.
QPixmap icon48();
// The mask picture as read from disk, or a null pixmap.
QPixmap icon48mask();

// The Resources folder: the parent of Globals::appHelpFolder.
QString resourcesFolder();

// Forget both cached pictures, so a test can start from an empty cache.
void forgetIconCacheForTests();

}  // namespace dialogs
