#pragma once

// The help window's 29 pictures, each read from "<name>.bmp" in the
// resources folder (<folder of the executable>/../Resources). A picture that
// was read is kept and shared for the rest of the run; one that is missing
// or unreadable comes back null and is looked for again at the next call.

#include <QImage>
#include <QString>
#include <QStringList>

namespace help {

QImage bookblue();
QImage bookblueopen();
QImage contentsmask();
QImage docwhite();
QImage grabber();
QImage navback();
QImage navbackcr();
QImage navbackmask();
QImage navfind();
QImage navhistory();
QImage navhistorycr();
QImage navhistorymask();
QImage navhome();
QImage navhomemask();
QImage navindex();
QImage navindexmask();
QImage navlstcoll();
QImage navlstdown();
QImage navlstexp();
QImage navlstup();
QImage navnext();
QImage navnextcr();
QImage navnextmask();
QImage navprint();
QImage navprintmask();
QImage navsearch();
QImage navsearchmask();
QImage navtslarge();
QImage navtssmall();

// Every picture's name, in the order above.
const QStringList& names();
// The picture of that name (one of names()), read as its accessor does.
QImage byName(const QString& name);

// The folder the pictures are read from; tests point it elsewhere. Setting
// it forgets nothing already read.
QString folder();
void setFolder(const QString& folder);
// Drops every held picture, so tests can start from none.
void forget();
// Counts the files read so far (tests check that a held picture is not read again).
int readCount();

}  // namespace help
