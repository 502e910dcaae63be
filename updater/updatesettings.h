#ifndef UPDATESETTINGS_H
#define UPDATESETTINGS_H

#include <QString>

// The settings file of the updater, relative to the working directory.
extern const char *const kSettingsFile;

// Reads the URL under `key` of section GENERAL. False when the file is
// missing or cannot be read, or the key is missing, with *problem telling
// which, in a few French words.
bool readUpdateUrl(const char *key, QString *url, QString *problem);

#endif
