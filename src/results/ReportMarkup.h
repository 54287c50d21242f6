// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace fendrake {

// Field and link forms of the report writers, kept apart so that each rule can be tested.

// "&", "<", ">" and '"' as HTML entities; everything else unchanged.
QString HtmlEscaped(const QString& text);
// A CSV field by RFC 4180: enclosed in quotes, with inner quotes doubled, when it holds a
// comma, a quote, a carriage return or a line feed; otherwise unchanged.
QString CsvField(const QString& text);
// A field of the tab-separated text report: every tab, carriage return and line feed becomes
// one blank, so a field can never split a line or a column.
QString TextField(const QString& text);
// The link target of a path: "smb://HOST/share/dir/name" for a UNC path and
// "file:///dir/name" for a local one, every component UTF-8 percent-encoded. Empty when
// the path is neither (a UNC path with a bad component, a relative path).
QString PathUrl(const QString& path);
// The link target of the entry name in the folder whose PathUrl is folderUrl; empty when
// folderUrl is empty or name is not a single path component.
QString ChildUrl(const QString& folderUrl, const QString& name);

}  // namespace fendrake
