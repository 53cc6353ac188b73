#pragma once

#include <string>

// The diagnostic log. It is off unless the marker file "savelog.ini" is present
// at start; then every message goes to standard error and to "save.log", each
// prefixed by "[hh:mm:ss.mmm] " unless a writer continues the previous line.
// Safe to call from every thread. Returns the number of characters formatted,
// 0 while logging is off.
int LogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
int LogPrint(const wchar_t* format, ...);

// A writer that continues the previous line (frame dumps) switches the time
// stamp off for the continuation and on again after it.
void LogSetTimestamp(bool on);

// Start-up step: when "savelog.ini" is in the current directory, open
// "save.log" there (truncated) and write the four header lines.
void LogStartFromMarker();

// Opens the log on a file, truncating it. False (and logging stays off) when
// the file cannot be opened.
bool LogOpen(const std::string& path);
void LogClose();
bool LogIsOpen();

// The wide form's text as UTF-8, the encoding of the log file on this platform.
std::string WideToUtf8(const std::wstring& text);
