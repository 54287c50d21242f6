// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <map>
#include <memory>

#include "engine/run/SearchEngine.h"
#include "filetypes/FileTypeCatalogue.h"
#include "options/SearchOptions.h"
#include "settings/IniSettingsStore.h"
#include "settings/ProgramSettings.h"
#include "ui/common/DesktopContext.h"

namespace fendrake::test {

// The texts of the message boxes open now; closes them.
QStringList TakeMessages();

// Answers the folder and file prompts from queues (empty answer = cancelled) and records the
// titles asked.
struct PromptAnswers {
    PromptAnswers();
    ~PromptAnswers();
    std::deque<QString> folders;
    std::deque<QString> files;
    QStringList folderTitles;
};

// What the main window would own: settings over a private file, a small file type catalogue,
// both engines and both records, and a config folder. Build panes after it.
struct Desk {
    explicit Desk(const QString& folder = QString());
    QTemporaryDir dir;
    QString folder;
    std::unique_ptr<IniSettingsStore> store;
    std::unique_ptr<ProgramSettings> settings;
    FileTypeCatalogue catalogue;
    SearchOptions formOptions;
    SearchOptions scheduledOptions;
    std::unique_ptr<SearchEngine> interactive;
    std::unique_ptr<SearchEngine> scheduled;
    DesktopContext context;
};

// A settings store in memory that records which sections were written.
class RecordingStore : public SettingsStore {
public:
    qint32 readInt(const QString& s, const QString& k, qint32 d) override;
    void writeInt(const QString& s, const QString& k, qint32 v) override;
    QString readString(const QString& s, const QString& k, const QString& d) override;
    void writeString(const QString& s, const QString& k, const QString& v) override;
    QByteArray readBinary(const QString& s, const QString& k, const QByteArray& d) override;
    void writeBinary(const QString& s, const QString& k, const QByteArray& v) override;
    bool sync() override { return true; }

    std::map<QString, QVariant> values;  // "Section/Key"
    QStringList writtenSections;         // each section once, in first-write order
};

}  // namespace fendrake::test
