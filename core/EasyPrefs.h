#pragma once

// The preferences store: an ordered list of key and value pairs kept in one
// text file of alternating key and value lines. Keys match without regard to
// letter case and the first of a repeated key wins.

#include <QString>
#include <QStringList>

namespace EasyPrefs {

// The two parallel lists; index 0 is a placeholder that never holds an entry.
inline QStringList prefNames{QString()};
inline QStringList prefItems{QString()};
inline QString prefFile;  // absolute path, empty until InitPrefFile

// Loads the named file from the preferences folder, or creates it empty.
void InitPrefFile(const QString& name);
// The same for a file at an absolute path (tests, and the folder logic above).
void InitPrefFileAt(const QString& path);

QString GetPrefString(const QString& key, const QString& defaultValue);
int GetPrefNumber(const QString& key, int defaultValue);
bool GetPrefBoolean(const QString& key, bool defaultValue);
void SetPrefString(const QString& key, const QString& value);
void SetPrefNumber(const QString& key, int value);
void SetPrefBoolean(const QString& key, bool value);

// Replaces the file with the current list, atomically. False (with the reason
// in lastError()) when it could not be written; the list stays in memory.
bool WritePrefsFile();
QString lastError();

// Empties the store (tests start each case from nothing).
void reset();

}  // namespace EasyPrefs
