#pragma once
// Small helpers of the application layer: the document header of workspace files, environment
// names in texts, parts of string resources, and text for XML.
#include "platform/mfc/archive.h"
#include "platform/mfc/cstring.h"

class CDocument;
class CCommandLineInfo;

// The template's file-type id (string field 5) as code-page-1252 bytes, 0x1D, the 32-bit version.
void WriteArchiveHeader(CArchive& ar, const CDocument* doc, DWORD version);
// Reads that header; another id or a newer version throws the bad-index archive exception; an
// older version is accepted after warning 1043 and returned.
DWORD ReadArchiveHeader(CArchive& ar, const CDocument* doc, DWORD expectedVersion);

// Every process environment variable's name written in the pattern ("%%%s%%": between percent
// signs) is replaced by its value.
void ExpandEnvironmentPattern(CString& text, LPCTSTR pattern = u"%%%s%%");
// The index-th part of a string resource split at the separator; empty when there are fewer.
CString LoadSubString(UINT id, int index, char16_t separator = u'\n');
// "&", "<" and ">" as entities; every other character, quotes included, unchanged.
CString XmlEscapeText(const CString& text);

// The framework's shell command: a new document, or the file opened; true when it succeeded.
bool ProcessShellCommand(const CCommandLineInfo& info);
