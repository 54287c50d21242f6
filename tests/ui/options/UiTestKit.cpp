// SPDX-License-Identifier: MIT
#include "UiTestKit.h"

#include <QApplication>
#include <QMessageBox>

#include "ui/options/Prompts.h"

namespace fendrake::test {

// Walks every top-level widget and keeps only visible QMessageBox instances, so a box closed
// earlier but not yet deleted is neither reported nor closed again; each collected box is closed
// right after its text is read.
QStringList TakeMessages()
{
    QStringList texts;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible()) continue;
        texts << box->text();
        box->close();
    }
    return texts;
}

PromptAnswers::PromptAnswers()
{
    // Records the title of every folder prompt, even once the queue is empty, and then answers
    // with the next queued folder; an empty queue yields an empty QString, which callers treat as
    // a cancelled prompt. The lambda captures this, so the object must outlive every prompt it
    // answers.
    Prompts::chooseFolder = [this](QWidget*, const QString& title, const QString&) {
        folderTitles << title;
        if (folders.empty()) return QString();
        const QString answer = folders.front();
        folders.pop_front();
        return answer;
    };
    // One lambda serves both file prompts, so open and save draw from the same queue in call
    // order: with files {"a", "b"}, an open prompt gets "a" and a following save prompt gets "b".
    auto file = [this](QWidget*, const QString&, const QString&) {
        if (files.empty()) return QString();
        const QString answer = files.front();
        files.pop_front();
        return answer;
    };
    Prompts::openFile = file;
    Prompts::saveFile = file;
}

PromptAnswers::~PromptAnswers()
{
    // Every hook is replaced with one that returns an empty string, so no hook still points at the
    // destroyed object and later prompts behave as cancelled.
    auto none = [](QWidget*, const QString&, const QString&) { return QString(); };
    Prompts::chooseFolder = none;
    Prompts::openFile = none;
    Prompts::saveFile = none;
}

namespace {

class FixedTypes : public RegisteredTypeSource {
public:
    QList<RegisteredType> registeredTypes() const override
    {
        return {{QStringLiteral("txt"), QStringLiteral("Plain text document"), QStringLiteral("text-plain"),
                 QStringLiteral("text-x-generic")},
                {QStringLiteral("text"), QStringLiteral("Plain text document"), QStringLiteral("text-plain"),
                 QStringLiteral("text-x-generic")},
                {QStringLiteral("png"), QStringLiteral("PNG image"), QStringLiteral("image-png"),
                 QStringLiteral("image-x-generic")}};
    }
};

}  // namespace

// An empty argument selects the temporary directory. This relies on dir being declared before
// folder, since members are built in declaration order and dir.path() must already exist here.
Desk::Desk(const QString& given) : folder(given.isEmpty() ? dir.path() : given)
{
    // The settings are loaded from the ini file before either engine receives a pointer to them.
    store = std::make_unique<IniSettingsStore>(QDir(folder).filePath(QStringLiteral("Fendrake.ini")));
    settings = std::make_unique<ProgramSettings>(*store);
    settings->loadAll();
    // The catalogue gets three fixed types; "txt" and "text" share one description and one icon
    // pair.
    catalogue.build(FixedTypes());
    // The two engines differ only in the second argument, which is false for the interactive one
    // and true for the scheduled one.
    interactive = std::make_unique<SearchEngine>(nullptr, false, settings.get());
    scheduled = std::make_unique<SearchEngine>(nullptr, true, settings.get());
    // The context holds raw pointers into this Desk, so it is valid only while the Desk lives.
    context.settings = settings.get();
    context.catalogue = &catalogue;
    context.interactiveEngine = interactive.get();
    context.scheduledEngine = scheduled.get();
    context.formOptions = &formOptions;
    context.scheduledOptions = &scheduledOptions;
    context.configFolder = folder;
}

// Joins section and key with a slash, so section "Window" and key "Width" map to "Window/Width".
static QString Key(const QString& s, const QString& k) { return s + QLatin1Char('/') + k; }

// An absent key returns the default. A stored value is converted by QVariant::toInt, so a
// non-numeric string reads back as 0.
qint32 RecordingStore::readInt(const QString& s, const QString& k, qint32 d)
{
    auto it = values.find(Key(s, k));
    return it == values.end() ? d : it->second.toInt();
}
void RecordingStore::writeInt(const QString& s, const QString& k, qint32 v)
{
    // Overwrites any earlier value. The section is appended only on its first write, which keeps
    // writtenSections free of duplicates and in first-write order; the string and binary writers
    // follow the same rule.
    values[Key(s, k)] = v;
    if (!writtenSections.contains(s)) writtenSections << s;
}
QString RecordingStore::readString(const QString& s, const QString& k, const QString& d)
{
    auto it = values.find(Key(s, k));
    return it == values.end() ? d : it->second.toString();
}
void RecordingStore::writeString(const QString& s, const QString& k, const QString& v)
{
    values[Key(s, k)] = v;
    if (!writtenSections.contains(s)) writtenSections << s;
}
// Like the other readers, this returns the default only when the key was never written in any
// type.
QByteArray RecordingStore::readBinary(const QString& s, const QString& k, const QByteArray& d)
{
    auto it = values.find(Key(s, k));
    return it == values.end() ? d : it->second.toByteArray();
}
void RecordingStore::writeBinary(const QString& s, const QString& k, const QByteArray& v)
{
    values[Key(s, k)] = v;
    if (!writtenSections.contains(s)) writtenSections << s;
}

}  // namespace fendrake::test
