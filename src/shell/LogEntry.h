// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace fendrake {

// Importance of a log line, 0..3; higher is more important. The LogLevel setting shows
// the entries whose level is at least the setting.
enum LogLevel : qint32 {
    kLogLevelDetail = 0,
    kLogLevelInfo = 1,
    kLogLevelNotice = 2,
    kLogLevelSearch = 3,  // search started / ended: shown even at "Level 3 (nothing)"
};
constexpr qint32 kLogLevelCount = 4;

// Icon index of a log line in the log pane's 11-image list.
enum LogImage : qint32 {
    kLogImageSearchStarted = 0,
    kLogImageSearchEnded = 1,
    kLogImageCheckingHost = 2,
    kLogImageHostOnline = 3,
    kLogImageHostOffline = 4,
    kLogImageShareCount = 5,
    kLogImageWorking = 6,        // connecting, "Searching in", a file copied/moved/deleted
    kLogImageConnected = 7,      // connected to a host; start of an after-search action
    kLogImageResultsSaved = 8,
    kLogImageActionsEnded = 9,
    kLogImageFailure = 10,
};
constexpr qint32 kLogImageCount = 11;

// Line colours as 0x00BBGGRR values. The log list draws every line in its default text
// colour; the colour travels with the line all the same.
constexpr quint32 RgbColour(quint32 r, quint32 g, quint32 b) { return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16; }
constexpr quint32 kLogColourDefault = 0x000000;
constexpr quint32 kLogColourGreen = 0x009600;     // host online
constexpr quint32 kLogColourDarkRed = 0x00007F;   // host offline, share enumeration failed
constexpr quint32 kLogColourRed = 0x0000FF;       // connect failed
constexpr quint32 kLogColourNavy = 0x7F0000;      // connected; scheduled search start/end
constexpr quint32 kLogColourBlue = 0xFF0000;      // search start/end

// One log line in flight from its poster to the log pane. Copied by value; the receiver's
// copy is the only one left once the line has been handed over.
struct LogEntry {
    qint32 level = kLogLevelDetail;
    QString text;             // already formatted by the poster
    qint32 image = kLogImageSearchStarted;  // any value; outside 0..10 the line has no icon
    quint32 colour = kLogColourDefault;     // 0x00BBGGRR

    LogEntry() = default;
    LogEntry(qint32 level, QString text, qint32 image, quint32 colour);

    bool hasIcon() const { return image >= 0 && image < kLogImageCount; }
    // Whether the log pane shows this entry under the LogLevel setting (signed comparison).
    bool isShownAt(qint32 logLevelSetting) const { return level >= logLevelSetting; }
};

// The entries of the "Logging level" list, index = level.
QStringList LogLevelNames();

// The colour as 0xAARRGGBB with full opacity, for painting code that wants Qt's order.
constexpr quint32 ColourToArgb(quint32 bgr)
{
    return 0xFF000000u | (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
}

}  // namespace fendrake
