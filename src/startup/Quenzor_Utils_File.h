// Path routines of the portal's low-level units: relative paths, joining, and path macros
// ("%NAME|OTHER%rest") expanded from environment variables and the registry stand-in.
#pragma once

#include <QString>
#include <QStringList>

// target relative to base when both are absolute on the same drive (or both '/'-rooted);
// otherwise target unchanged. Uses the separator base uses first.
QString RelativePath(const QString& base, const QString& target);
void StripLeadingSlashes(QString& path);
void StripTrailingSlashes(QString& path);
// 1-based position of the first / last "\" or "/", -1 when none.
int FirstSlashPos(const QString& path);
int LastSlashPos(const QString& path);
// Drops the last component (and the slashes around it).
void RemoveLastPathPart(QString& path);
// base joined with relative, resolving leading ".." components; '' when either is empty.
QString JoinRelativePath(const QString& base, const QString& relative);
// Longer than 2 characters with a drive colon, or a "\\" share; also a '/'-rooted path here.
bool IsAbsolutePath(const QString& path);
// "%names%rest": true with the names (still joined by "|") and the rest.
bool SplitMacro(const QString& text, QString& names, QString& rest);
// "ROOT\key\path@value": true with its parts when ROOT names a registry root.
bool ParseRegPath(const QString& text, QString& root, QString& key, QString& valueName);
// Replaces the macro at the start of path by the first of its names that yields a value: an
// environment variable, a shell folder of the user's or the machine's registry, or a registry
// reference; true when one did. The registry is only read.
bool ExpandPathMacro(QString& path);
