#pragma once

// What the three tree walks share: the walk's own state, the rows that open
// a data channel, check where the server is and read a directory's listing,
// the step down and the climb's checks, the count of skipped items, and the
// frames the machines are built in.

#include "ftp/core/FTPMachine.h"
#include "ftp/core/FTPRowBuilders.h"
#include "ftp/core/NameClashes.h"
#include "ftp/tree_ops/LocalFolderHelpers.h"
#include "ftp/tree_ops/TreeMachines.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

class FTPSessionClass;

namespace ftp {

// What a walk keeps besides the session's members.
struct TreeWalk {
    TreeLimits limits;
    int depth = 0;     // folders entered below the top
    int entries = 0;   // listing entries taken so far
    int skipped = 0;   // items left out, each with its log line
    QString expected;  // the directory the next 257 reply must name
    std::vector<ftp::UploadEntry> plan;
    // Upload: names of one folder that differ only in letter case, sent to a
    // server not known to fold case; each group is checked against the
    // folder's listing before the walk leaves it, keyed by the plan index of
    // that folder's Up.
    std::map<size_t, std::vector<ftp::CaseTwins>> caseChecks;
    // The listing being read: the line of its final reply that says the
    // server cut it short ("226 Output truncated to 10000 matches"), or "".
    QString cutReply;
    // The names a plain listing of the folder showed, so its name list
    // (NLST) adds only the others.
    std::set<QString> listedNames;
    // The local names the folder's entries taken so far have.
    std::set<QString> localNames;
    // Paths of items only the name list showed: whether each is a file is
    // not known until the server is asked for it.
    std::set<QString> nameOnly;
    // Paths of files whose listing line was followed by one that holds no
    // entry: on a server that ends a name's own line feed as a line (ASCII
    // mode), the entry may be the first part of that name.
    std::set<QString> maybeCut;
    // The path of the item the walk asked for last (RETR, DELE).
    QString current;
    // Deletion: folders not to remove, as the walk could not empty them
    // (a listing cut short, an item it could not delete), with every
    // folder above them.
    std::set<QString> keep;
    // The walk listed plainly, and has said so in the log.
    bool plainNoted = false;
};

TreeWalk& walk(FTPSessionClass& s);
// A fresh walk: its bounds, and no listing text left from before (each
// listing arrives in DirectoryFileList, as a plain one does, for the step
// after the data channel has finished).
void beginWalk(FTPSessionClass& s);

// A status line (verbose log only).
void note(FTPSessionClass& s, const QString& text);
// An item the walk leaves out: counted, and written to the log whatever its
// mode.
void skip(FTPSessionClass& s, const QString& text);
Next fail(const QString& text);

// How a walk ends once its work is done: on the open connection a success
// that leaves the connection as it is, in a session of its own the QUIT.
using Finish = std::function<Next(FTPSessionClass&)>;
Finish succeedWith(const QString& text);
Next sendQuit(FTPSessionClass& s);
// The walk's end: `done`, unless it skipped items; then an error naming
// their count takes the place of the success text (`what` names the walk:
// "transfer", "deletion").
Next finishWalk(FTPSessionClass& s, const QString& what, const Finish& done);

extern const QString kDirectoryTransferComplete;
extern const QString kDirectoryDeleted;
// The line in the log of a walk that had to list plainly.
extern const QString kListedPlainly;

// The 257 reply must name the directory the walk meant to be in.
std::optional<Next> checkWhere(FTPSessionClass& s, const Reply& reply);
// A server directory the caller gave as a tree's top: absolute, without a
// trailing "/", not the root, and fit for a command.
std::optional<Next> checkTop(FTPSessionClass& s, const QString& dir);

// The first PWD of a directory, its listing, and what follows once the
// listing is read (`linksAsFiles`: a link counts as a file, never entered;
// `localNames`: names must also fit the local file system). A server that
// refuses "LIST -a" is listed plainly, and then asked by NLST for the names
// a plain listing hides (taken as files). A listing whose final reply says
// the server cut it short is a skipped item (and, in a deletion, a folder
// kept).
Rows listingRows(bool linksAsFiles, bool localNames, const std::function<Next(FTPSessionClass&)>& afterListing);

// An item only the name list showed, or one whose name the listing may have
// cut at a line end, refused by the server: left out with a line in the
// log. Whether `path` is one; other refusals are the walk's end as ever.
bool skipNameOnly(FTPSessionClass& s, const QString& path, const Reply& reply);
// Deletion: the folder `path` and those above it are not to be removed.
void keepFolder(FTPSessionClass& s, const QString& path);

// Before a step down into `sub`: with no subfolder left the walk climbs back
// up; one past the depth limit ends it.
std::optional<Next> noDeeper(FTPSessionClass& s, const QString& sub);
// The step down: CWD into `sub`, whose 257 must then name it.
Next enterSubdirectory(FTPSessionClass& s, const QString& sub);

// The logon of a tree walk in a session of its own; once logged on (and the
// encoding settled) it leads on to `afterLogon`.
Rows treeLogon(RowAction afterLogon, Codes connectCodes = Codes::of({220, 530}));
Next typeAscii(FTPSessionClass& s, const Reply& reply);

// The frame the walks on the open connection share; the own-session forms
// get theirs from ftp::ownSession.
Machine openConnectionTree(const QString& type, DataRole role, const QString& startStatus);

}  // namespace ftp
