#pragma once

// The end of a single-file download on the open connection, shared by the
// plain and the resumed form.

#include "ftp/core/FTPMachine.h"

namespace ftp {

// RETR's answers, then the drain: the file replaces its target only once it
// is whole, and the operation succeeds after that.
Rows retrieveSteps(const QString& status);

}  // namespace ftp
