#pragma once

#include <QString>

namespace platform {

// The user's preferences folder (~/.config), created when missing. Ends without "/".
QString preferencesFolder();
// The user's application-data folder (~/.local/share). Ends without "/".
QString applicationDataFolder();
// A private folder for temporary items, created on first use.
QString temporaryFolder();

}  // namespace platform
